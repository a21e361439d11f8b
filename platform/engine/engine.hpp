#pragma once
// The running app: its scenes, objects, components and engine services, driven frame by frame.
//
// One frame, in order:
//   1. scene changes requested earlier (loads, activations, unloads); then the platform
//      services deliver their replies and events (HTTP replies, dialog buttons, tracker status)
//   2. input: touches, keys and sensors of this frame; pointer events on colliders; UI events
//   3. the physics steps due (fixed 0.02 s): fixedUpdate, then trigger enter and exit
//   4. per-frame updates, then tweens and audio
//   5. resumed delayed tasks
//   6. the after-update pass (lateUpdate)
//   7. rendering
//   8. end-of-frame tasks
//   9. deferred destruction
// Components whose first run is due get start() at the beginning of phases 3, 4 and 6.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/value.hpp"
#include "platform/engine/time.hpp"
#include "platform/scene/scene.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/scene/statics.hpp"
#include "platform/tasks/scheduler.hpp"

namespace dolvik {

class TypeRegistry;
struct TypeInfo;
class AssetDatabase;
class SceneTemplate;
class Input;
class Physics;
class Graphics;
class Audio;
class UISystem;
class Tweens;
class Services;
class SceneLoader;

struct EngineConfig {
  std::filesystem::path assetsDir;  // scenes, templates, textures, sounds
  std::filesystem::path dataDir;    // the persistent data folder
  double fixedDeltaTime = 0.02;
  // Frames a background scene load takes to reach 0.9 progress on the headless platform.
  int sceneLoadFrames = 10;
};

// A background scene load or unload, polled by its caller.
class AsyncOperation {
 public:
  [[nodiscard]] float progress() const { return progress_; }
  [[nodiscard]] bool isDone() const { return done_; }
  [[nodiscard]] bool allowSceneActivation() const { return allow_; }
  void setAllowSceneActivation(bool a) { allow_ = a; }
  [[nodiscard]] const std::string& sceneName() const { return scene_; }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  friend class Engine;
  std::string scene_;
  float progress_ = 0;
  bool done_ = false;
  bool allow_ = true;
  bool failed_ = false;
  bool additive_ = false;
  bool unload_ = false;
  int frames_ = 0;
};

// App-wide settings that components change.
struct AppState {
  int targetFrameRate = -1;
  int qualityLevel = 2;
  bool activityIndicator = false;  // the platform's busy indicator
  bool quitRequested = false;
  bool paused = false;
};

class Engine {
 public:
  Engine(const TypeRegistry& registry, EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  [[nodiscard]] const TypeRegistry& registry() const { return registry_; }
  [[nodiscard]] const EngineConfig& config() const { return config_; }
  Time& time() { return time_; }
  Input& input() { return *input_; }
  Physics& physics() { return *physics_; }
  Graphics& graphics() { return *graphics_; }
  Audio& audio() { return *audio_; }
  UISystem& ui() { return *ui_; }
  [[nodiscard]] const UISystem& ui() const { return *ui_; }
  Tweens& tweens() { return *tweens_; }
  AssetDatabase& assets() { return *assets_; }
  Services& services() { return *services_; }
  StaticsStore& statics() { return statics_; }
  TaskScheduler& tasks() { return tasks_; }
  AppState& app() { return app_; }
  LineLog& log() { return log_; }                  // the platform log
  LineLog& diagnostics() { return diagnostics_; }  // the engine's own errors and warnings
  void diagnose(std::string message) { diagnostics_.write(std::move(message)); }

  // ---- Frames ----
  void frame(double dt);        // one frame; nothing runs while paused
  void setPaused(bool paused);  // onApplicationPause(true/false) to the live components
  [[nodiscard]] bool paused() const { return app_.paused; }

  // ---- Scenes ----
  // The build list: scene names by number, read from assets/scenes/build.json.
  [[nodiscard]] const std::vector<std::string>& buildList() const { return buildList_; }
  // The screen the app's interface was laid out for (the build list's "referenceResolution");
  // zero when it gave none.
  [[nodiscard]] Vec2 referenceResolution() const { return referenceResolution_; }
  [[nodiscard]] int buildIndexOf(std::string_view sceneName) const;  // -1 when absent
  // Replaces the loaded scenes at the start of the next frame. Throws ValueError for a scene
  // that is not in the build list.
  void loadScene(std::string_view name);
  void loadScene(int buildIndex);
  void loadSceneAdditive(std::string_view name);
  std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name, bool additive = false);
  std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex, bool additive = false);
  // At once: the scene reads as unloaded and its objects are destroyed (freed at frame end).
  bool unloadScene(std::string_view name);
  std::shared_ptr<AsyncOperation> unloadSceneAsync(std::string_view name);
  // Loads a scene now, outside the frame loop (tests, tools); replaces the others unless additive.
  Scene& loadSceneNow(std::string_view name, bool additive = false);
  [[nodiscard]] Scene* sceneByName(std::string_view name) const;
  // Whether a load of that scene, additive or background, was asked for and not made yet; and
  // the same for a background unload.
  [[nodiscard]] bool sceneLoadPending(std::string_view name) const;
  [[nodiscard]] bool sceneUnloadPending(std::string_view name) const;
  // Drops the loads of that scene asked for with loadScene or loadSceneAdditive and not made
  // yet; returns how many. Background loads are left to their callers, who poll them.
  int cancelSceneLoads(std::string_view name);
  [[nodiscard]] Scene* activeScene() const;
  [[nodiscard]] std::vector<Scene*> loadedScenes() const;
  // Frees the assets nothing refers to any more.
  void unloadUnusedAssets();

  // ---- Objects ----
  // A new empty object, a root of the active scene unless a parent is given.
  SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
  // Creates a template's objects under the parent (or as a root of the active scene).
  SceneObject* instantiate(const SceneTemplate& tmpl, SceneObject* parent = nullptr);
  SceneObject* instantiate(std::string_view templatePath, SceneObject* parent = nullptr);
  void destroy(SceneObject* obj);  // at the end of the frame
  void destroy(Component* comp);   // at the end of the frame
  // Now, callbacks included. Only for objects none of whose code is running.
  void destroyImmediate(SceneObject* obj);

  // ---- Queries over the loaded scenes ----
  // An active object by name, or by a path of names from a root.
  [[nodiscard]] SceneObject* find(std::string_view nameOrPath) const;
  // Any live object of that name, active or not.
  [[nodiscard]] SceneObject* findAny(std::string_view name) const;
  [[nodiscard]] SceneObject* findWithTag(std::string_view tag) const;
  [[nodiscard]] std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  // Components of a type on active objects (includeInactive: all live objects).
  [[nodiscard]] std::vector<Component*> findComponents(const TypeInfo& type, bool includeInactive = false) const;
  [[nodiscard]] Component* findComponent(const TypeInfo& type, bool includeInactive = false) const;
  template <class T>
  T* findObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
  // Visits every live object of the loaded scenes, depth first.
  void forEachObject(const std::function<void(SceneObject&)>& f) const;

  // ---- Named messages ----
  // Every component of the (active) object with an operation of that name runs it, with no or
  // one argument. Returns the number of components reached.
  int sendMessage(SceneObject& target, std::string_view message, std::span<const Value> args = {});
  int sendMessage(SceneObject& target, std::string_view message, const Value& arg);

  // ---- Internals used by SceneObject, Component and the loader ----
  Component* attachComponent(SceneObject& obj, const TypeInfo& type, bool runCallbacks = true);
  void activateNew(SceneObject& root);  // awake and onEnable over a freshly built tree
  void hierarchyActivityChanged(SceneObject& obj);
  void componentEnabledChanged(Component& comp);
  void addRoot(Scene& scene, std::unique_ptr<SceneObject> obj);
  void siblingOrderChanged() { ++structureVersion_; }
  [[nodiscard]] const TaskClock& taskClock() const { return clock_; }

  // Changes whenever objects or components come or go, an object changes parent, place among
  // its siblings or activity, or a component is enabled or disabled: what is derived from the
  // hierarchy may be kept while it stays the same.
  [[nodiscard]] std::uint64_t structureVersion() const { return structureVersion_; }

 private:
  struct PendingLoad {
    std::string name;
    bool additive = false;
  };

  void readBuildList();
  void applySceneChanges();
  Scene& createScene(const std::string& name, bool additive);
  void unloadAll();
  void beginDestroy(SceneObject& obj);
  void beginDestroy(Component& comp);
  void runStarts();
  // The index of the first component of a run list made after the one of that serial.
  static std::size_t firstAfter(const std::vector<Component*>& list, std::uint64_t serial);
  template <class Call>
  void runPhase(std::size_t phase, Call call);
  // Puts the component on, or takes it off, the run lists its state calls for.
  void reschedule(Component& c);
  void setScheduled(Component& c, std::uint8_t bit, std::vector<Component*>& list, bool wanted);
  void processDestroyQueue();
  void compactComponents();
  void enableComponent(Component& c);
  void disableComponent(Component& c);

  const TypeRegistry& registry_;
  EngineConfig config_;
  Time time_;
  TaskClock clock_;
  TaskScheduler tasks_;
  StaticsStore statics_;
  AppState app_;
  LineLog log_;
  LineLog diagnostics_;
  std::unique_ptr<AssetDatabase> assets_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<UISystem> ui_;
  std::unique_ptr<Tweens> tweens_;
  std::unique_ptr<SceneLoader> loader_;

  std::vector<std::string> buildList_;
  Vec2 referenceResolution_{0, 0};
  std::vector<std::unique_ptr<Scene>> scenes_;  // loaded, first is the active one
  std::vector<std::unique_ptr<Scene>> unloading_;
  std::vector<PendingLoad> pendingLoads_;
  std::vector<std::shared_ptr<AsyncOperation>> asyncOps_;
  int nextSceneHandle_ = 1;

  std::vector<Component*> components_;  // every live component, in creation order
  // The run lists, each in creation order, so that the frame visits only the components with
  // something to do: those waiting for their first run (awoken, enabled on an active object),
  // and for each frame phase those started, enabled on an active object, whose type has code
  // for it.
  std::vector<Component*> startable_;
  std::array<std::vector<Component*>, 3> phaseLists_;
  std::uint64_t scheduleEdits_ = 0;  // changes to the run lists
  std::uint64_t nextSerial_ = 1;
  std::uint64_t structureVersion_ = 1;
  std::vector<Ref<SceneObject>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;  // destroyed, freed at frame end
  std::vector<std::unique_ptr<Component>> componentGraveyard_;
  bool componentsDirty_ = false;
};

template <class T>
T* Engine::findObjectOfType(bool includeInactive) const {
  T* found = nullptr;
  forEachObject([&](SceneObject& o) {
    if (found || (!includeInactive && !o.activeInHierarchy())) return;
    found = o.getComponent<T>();
  });
  return found;
}

template <class T>
std::vector<T*> Engine::findObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  forEachObject([&](SceneObject& o) {
    if (!includeInactive && !o.activeInHierarchy()) return;
    for (T* t : o.getComponents<T>()) out.push_back(t);
  });
  return out;
}

// The published instance of a scene-wide singleton, or null when it is absent or its scene
// was unloaded. T::Statics holds `Ref<T> singleton`.
template <class T>
T* singletonOf(Engine& engine) {
  T* p = engine.statics().get<typename T::Statics>().singleton.get();
  if (!p || p->object().destroying() || !p->object().scene() || !p->object().scene()->isLoaded()) return nullptr;
  return p;
}

// Called when a singleton is created: publishes it, or, when another live instance is
// already published, destroys this one's scene object and returns false.
template <class T>
bool claimSingleton(T& self) {
  auto& slot = self.engine().statics().template get<typename T::Statics>().singleton;
  T* current = singletonOf<T>(self.engine());
  if (current && current != &self) {
    self.object().destroy();
    return false;
  }
  slot = &self;
  return true;
}

}  // namespace dolvik
