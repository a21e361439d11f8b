/*
 * Drives the application frame by frame and controls the lifetime of scenes, objects and
 * components. frame() applies scene changes, handles input, runs fixed steps, updates, tasks and
 * late updates, renders, and then carries out queued destructions. Components are called from run
 * lists sorted by serial, which reschedule() keeps in line with their flags. Destruction runs the
 * callbacks and marks the thing dead first, while its memory waits in a graveyard so that code
 * still on the stack keeps valid pointers. Scene loads wait for the start of a frame, except
 * through loadSceneNow().
 */
#include "platform/engine/engine.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/assets/asset_database.hpp"
#include "platform/input/input.hpp"
#include "platform/media/audio.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/services/services.hpp"
#include "platform/tween/tweens.hpp"
#include "platform/ui/ui_draw_list.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik {

namespace {
// Tolerance for rounding in the sums of fixed steps: 0.1 added three times gives slightly more
// than 0.3, and without this the step due at 0.3 would slip to the next frame.
constexpr double kEpsilon = 1e-9;
constexpr int kMaxPhysicsStepsPerFrame = 17;  // about a third of a second

constexpr std::uint8_t kStartable = 1 << 3;  // beside the FramePhase bits in scheduled_
// The order must match the list indexes below, because reschedule() uses one index for both the
// bit and the list.
constexpr std::array<std::uint8_t, 3> kPhaseBits{kFixedUpdatePhase, kUpdatePhase, kLateUpdatePhase};
constexpr std::size_t kFixedUpdateList = 0;
constexpr std::size_t kUpdateList = 1;
constexpr std::size_t kLateUpdateList = 2;
}  // namespace

Engine::Engine(const TypeRegistry& registry, EngineConfig config)
    : registry_(registry), config_(std::move(config)), tasks_(clock_) {
  time_.fixedDeltaTime_ = config_.fixedDeltaTime;
  // Set before the subsystems are built, so that task errors have somewhere to go from the start.
  tasks_.setErrorSink([this](const std::string& m) { diagnose(m); });
  assets_ = std::make_unique<AssetDatabase>(*this, config_.assetsDir);
  services_ = std::make_unique<Services>();
  input_ = std::make_unique<Input>();
  physics_ = std::make_unique<Physics>(*this);
  graphics_ = std::make_unique<Graphics>(*this);
  audio_ = std::make_unique<Audio>(*this);
  ui_ = std::make_unique<UISystem>(*this);
  graphics_->setInterfaceSource([this](std::vector<CanvasItems>& out) { collectInterface(*this, out); });
  tweens_ = std::make_unique<Tweens>(*this);
  loader_ = std::make_unique<SceneLoader>(*this);
  readBuildList();
}

Engine::~Engine() {
  // No coroutine may outlive the objects it refers to.
  tasks_.stopEverything();
  // Unloading runs onDisable and onDestroy. It happens in the destructor body because the
  // subsystems, being members, still exist here and the callbacks may use them.
  unloadAll();
  graveyard_.clear();
  componentGraveyard_.clear();
  unloading_.clear();
}

void Engine::readBuildList() {
  auto file = config_.assetsDir / "scenes" / "build.json";
  std::ifstream in(file);
  if (!in) return;  // an app without scene files: objects are made in code
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
    // The position in this list is the scene's build index, so the order in the file matters.
    for (const auto& s : j.at("scenes")) buildList_.push_back(s.get<std::string>());
    if (j.contains("referenceResolution")) {
      const auto& r = j.at("referenceResolution");
      const bool pair = r.is_array() && r.size() == 2 && r[0].is_number() && r[1].is_number();
      // Anything but a pair of numbers becomes 0 by 0 and fails the range test below: [1920, 1080]
      // is accepted, [1920] throws. Without the key, the resolution keeps its earlier value.
      const float w = pair ? r[0].get<float>() : 0, h = pair ? r[1].get<float>() : 0;
      if (!(w > 0 && h > 0 && w < 1e5f && h < 1e5f)) {
        throw SceneError(file.string() + ": referenceResolution needs two positive sizes in pixels");
      }
      referenceResolution_ = Vec2(w, h);
    }
  } catch (const nlohmann::json::exception& e) {
    throw SceneError(file.string() + ": " + e.what());
  }
}

int Engine::buildIndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < buildList_.size(); ++i) {
    // When a name is listed twice, the first position wins.
    if (buildList_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------- run lists

std::size_t Engine::firstAfter(const std::vector<Component*>& list, std::uint64_t serial) {
  // Gives the index of the first component whose serial is greater than the given one. With
  // serials 3, 7, 9, asking after 7 gives 2, and so does asking after 8; asking after 9 gives the
  // list size.
  auto it = std::upper_bound(list.begin(), list.end(), serial,
                             [](std::uint64_t s, const Component* c) { return s < c->serial_; });
  return static_cast<std::size_t>(it - list.begin());
}

// Starts, in creation order, what is waiting: a component that becomes ready during a start()
// is started in the same pass when it was made after that one, otherwise at the next pass.
void Engine::runStarts() {
  std::uint64_t after = 0;
  for (;;) {
    // Searched anew on each turn, since start() may add or remove entries and an index kept across
    // the call could point at another component.
    const std::size_t i = firstAfter(startable_, after);
    if (i >= startable_.size()) break;
    Component* c = startable_[i];
    after = c->serial_;
    // Set before reschedule(), which then moves the component from the startable list to its phase
    // lists. As both come before start(), a call that reschedules the component from inside
    // start() cannot queue it for a second start.
    c->started_ = true;
    reschedule(*c);
    c->start();
  }
}

// Calls, in creation order, every component on the phase's list. One that the calls take off
// the list before it is reached is passed over; one they put on it is reached when it comes
// after the component being called, as a walk over every component would.
template <class Call>
void Engine::runPhase(std::size_t phase, Call call) {
  std::vector<Component*>& list = phaseLists_[phase];
  std::size_t i = 0;
  while (i < list.size()) {
    Component* c = list[i];
    const std::uint64_t serial = c->serial_;
    const std::uint64_t edits = scheduleEdits_;
    call(*c);
    // Without edits the next index is right. After an edit the place is found again by serial: if
    // component 5 in the list 2, 5, 8 removes 2, index 2 would be past the end and 8 would be
    // missed, while searching after 5 gives index 1, which is 8.
    i = scheduleEdits_ == edits ? i + 1 : firstAfter(list, serial);
  }
}

// Works out afresh which lists the component belongs on, so it can be called after any change of
// flags and does nothing when they already agree. A live component is either waiting for start(),
// once it is awake, or on the lists of the phases its type declares, never both.
void Engine::reschedule(Component& c) {
  const bool live = c.alive() && c.isActiveAndEnabled();
  setScheduled(c, kStartable, startable_, live && c.awoken_ && !c.started_);
  for (std::size_t p = 0; p < kPhaseBits.size(); ++p) {
    const std::uint8_t bit = kPhaseBits[p];
    setScheduled(c, bit, phaseLists_[p], live && c.started_ && (c.type_->framePhases & bit) != 0);
  }
}

void Engine::setScheduled(Component& c, std::uint8_t bit, std::vector<Component*>& list, bool wanted) {
  // The bit mirrors membership of the list. This early return ensures that an insert never makes a
  // duplicate and that an erase finds the component itself at its serial. The serial must
  // therefore not change while the component is listed.
  if (wanted == ((c.scheduled_ & bit) != 0)) return;
  auto at = std::lower_bound(list.begin(), list.end(), c.serial_,
                             [](const Component* a, std::uint64_t s) { return a->serial_ < s; });
  if (wanted) {
    list.insert(at, &c);
  } else {
    list.erase(at);
  }
  c.scheduled_ ^= bit;
  // Tells a running runPhase() that its index may no longer be right. The count is shared by all
  // lists, so an edit to another list merely costs it a search.
  ++scheduleEdits_;
}

// ---------------------------------------------------------------- frames

void Engine::frame(double dt) {
  if (app_.paused) return;
  const double scaled = dt * time_.timeScale_;
  // The first frame does not advance the clocks, though it still reports its deltas.
  if (time_.frameCount_ > 0) {
    time_.time_ += scaled;
    time_.unscaledTime_ += dt;
  }
  time_.deltaTime_ = scaled;
  time_.unscaledDeltaTime_ = dt;
  ++time_.frameCount_;
  clock_.time = time_.time_;
  clock_.realtime = time_.unscaledTime_;
  clock_.frame = time_.frameCount_;

  // Scenes change before input and component calls, so these work with the new set of objects for
  // the whole frame.
  applySceneChanges();
  services_->pump();

  input_->beginFrame();
  physics_->processPointerEvents([this](Vec2 p) { return ui_->elementAt(p) != nullptr; });
  ui_->processInput();

  int steps = 0;
  // Runs one step for each fixed interval that has come due, so a frame may have none or several.
  // With a step of 0.02 and a jump of 1 second, 17 steps run and the remaining time is dropped,
  // instead of making the following frames slower still.
  while (time_.nextFixedTime_ <= time_.time_ + kEpsilon) {
    if (++steps > kMaxPhysicsStepsPerFrame) {
      time_.nextFixedTime_ = time_.time_ + time_.fixedDeltaTime_;  // give up catching up
      break;
    }
    // The fixed clock shows the moment the step was due, not the frame's time, so successive steps
    // are evenly spaced.
    time_.fixedTime_ = time_.nextFixedTime_;
    time_.inFixedStep_ = true;
    // Lets components that became ready since the last pass start before their first
    // fixedUpdate().
    runStarts();
    runPhase(kFixedUpdateList, [](Component& c) { c.fixedUpdate(); });
    physics_->step();
    time_.inFixedStep_ = false;
    time_.nextFixedTime_ += time_.fixedDeltaTime_;
  }

  // Covers components made during the fixed steps, and frames in which no step was due.
  runStarts();
  runPhase(kUpdateList, [](Component& c) { c.update(); });
  tweens_->update();
  audio_->update();

  tasks_.runTaskPhase();

  // A component made during the updates or by a task starts here, and so can get a lateUpdate() in
  // this frame before its first update().
  runStarts();
  runPhase(kLateUpdateList, [](Component& c) { c.lateUpdate(); });

  graphics_->render();

  ++clock_.endOfFramePasses;
  tasks_.runEndOfFramePhase();

  // Comes after rendering, so what was destroyed during the frame loses its memory only once the
  // component calls, tasks and drawing are over.
  processDestroyQueue();
  tasks_.collect();
  compactComponents();
  // Scenes go after the graveyards were emptied, because the dead objects in there may still point
  // to their scene.
  unloading_.clear();
}

void Engine::setPaused(bool paused) {
  if (app_.paused == paused) return;
  // The flag is cleared before the callbacks on resume and set after them on pause, so
  // onApplicationPause() runs in both cases while the engine counts as not paused.
  if (!paused) app_.paused = false;
  // The count is taken first, so components added by the callbacks are not notified. Destroyed
  // ones leave a null slot, which is tested below.
  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->awoken_ && c->isActiveAndEnabled()) c->onApplicationPause(paused);
  }
  if (paused) app_.paused = true;
}

void Engine::compactComponents() {
  if (!componentsDirty_) return;
  // Until this point destroyed components leave null slots, so loops by index keep their place.
  // Closing the gaps shifts the rest, which is why each slot_ is written again.
  std::erase(components_, nullptr);
  for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->slot_ = i;
  componentsDirty_ = false;
}

// ---------------------------------------------------------------- activity

void Engine::hierarchyActivityChanged(SceneObject& obj) {
  ++structureVersion_;
  // A root takes its state from its scene: in a scene that is not loaded, nothing counts as
  // active.
  bool parentActive = obj.parent_ ? obj.parent_->activeInHierarchy_ : (obj.scene_ && obj.scene_->loaded_);
  std::vector<SceneObject*> changed;
  struct Walk {
    static void run(SceneObject& o, bool parentActive, std::vector<SceneObject*>& out) {
      // An object is active only if its parent is too. Switching off a parent therefore turns off
      // a child whose own flag stays true, and the child comes back with the parent.
      bool now = parentActive && o.activeSelf_ && !o.destroying_;
      if (now != o.activeInHierarchy_) {
        o.activeInHierarchy_ = now;
        out.push_back(&o);
      }
      for (auto& c : o.children_) run(*c, now, out);
    }
  };
  // The flags of the whole subtree are settled before the first callback, so callbacks never see a
  // tree that is half switched. The changed objects are listed parents first.
  Walk::run(obj, parentActive, changed);
  for (SceneObject* o : changed) {
    if (!o->alive() || o->destroying_) continue;
    // Components may be added by the callbacks: go by index.
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      // Coroutines end when their object goes inactive; nothing here resumes them on reactivation.
      if (!o->activeInHierarchy_) tasks_.stopAll(c);
      if (o->activeInHierarchy_ && !c->awoken_ && !c->destroying_) {
        // Set before the call, so that an activity change made inside awake() cannot cause a
        // second one.
        c->awoken_ = true;
        c->awake();
        if (!o->alive()) break;
      }
      componentEnabledChanged(*c);
      if (!o->alive()) break;
    }
  }
}

// Wakes components attached without callbacks. It reaches only objects whose activity changes, so
// the tree must be complete before its flags first go up.
void Engine::activateNew(SceneObject& root) { hierarchyActivityChanged(root); }

void Engine::componentEnabledChanged(Component& c) {
  ++structureVersion_;
  // Comes before the early return, so a component being destroyed has its run lists corrected as
  // well.
  reschedule(c);
  if (c.destroying_ || !c.alive()) return;
  bool should = c.awoken_ && c.enabled_ && c.object_->activeInHierarchy_ && !c.object_->destroying_;
  if (should && !c.enableCalled_) {
    // The flag remembers which callback came last, so onEnable() and onDisable() strictly
    // alternate. It changes before the call so that a nested change of state sees the new value.
    c.enableCalled_ = true;
    c.onEnable();
  } else if (!should && c.enableCalled_) {
    c.enableCalled_ = false;
    c.onDisable();
  }
}

Component* Engine::attachComponent(SceneObject& obj, const TypeInfo& type, bool runCallbacks) {
  if (type.category != TypeInfo::Category::Component || !type.create) {
    throw ValueError("cannot add a " + type.name + " to an object");
  }
  std::unique_ptr<Component> up = type.create();
  Component* c = up.get();
  c->object_ = &obj;
  c->type_ = &type;
  // Must be read before the push_back below, since it is the index the component is about to take.
  c->slot_ = components_.size();
  // The run lists go by serial: the last-running types take theirs from a range above all others.
  constexpr std::uint64_t kRunsLastSerials = std::uint64_t{1} << 62;
  // Within each range the serials follow creation order. If the counter stands at 5, an ordinary
  // component gets 5 and a last-running one gets 2^62 + 5, which sorts after every ordinary one.
  c->serial_ = (type.runsLast ? kRunsLastSerials : 0) + nextSerial_++;
  components_.push_back(c);
  obj.components_.push_back(std::move(up));
  ++structureVersion_;
  // On an inactive object, or without callbacks, awake() waits for hierarchyActivityChanged().
  // start() is never called here; it comes with the next runStarts().
  if (runCallbacks && obj.activeInHierarchy_) {
    c->awoken_ = true;
    c->awake();
    componentEnabledChanged(*c);
  }
  return c;
}

// ---------------------------------------------------------------- destruction

void Engine::destroy(SceneObject* obj) {
  // A repeated request, or one for a child of a doomed parent, ends here, because the mark covers
  // the whole subtree.
  if (!obj || !obj->alive() || obj->destroying_) return;
  struct Mark {
    static void run(Engine& e, SceneObject& o) {
      o.destroying_ = true;
      for (auto& c : o.components_) e.reschedule(*c);
      for (auto& c : o.children_) run(e, *c);
    }
  };
  Mark::run(*this, *obj);
  ++structureVersion_;
  // Only the top object is queued, since beginDestroy() collects its children. onDisable() and
  // onDestroy() run at the end of the frame.
  destroyObjects_.push_back(obj);
}

void Engine::destroy(Component* comp) {
  if (!comp || !comp->alive() || comp->destroying_) return;
  comp->destroying_ = true;
  reschedule(*comp);
  ++structureVersion_;
  destroyComponents_.push_back(comp);
}

void Engine::destroyImmediate(SceneObject* obj) {
  // Unlike destroy(), this does not test destroying_, so an object already queued can still be
  // taken down at once. Its memory stays until the graveyard is cleared.
  if (!obj || !obj->alive()) return;
  beginDestroy(*obj);
}

void Engine::beginDestroy(SceneObject& obj) {
  std::vector<SceneObject*> all;
  struct Collect {
    static void run(SceneObject& o, std::vector<SceneObject*>& out) {
      out.push_back(&o);
      for (auto& c : o.children_) run(*c, out);
    }
  };
  Collect::run(obj, all);
  // The whole subtree is marked before any callback, so a destroy() on one of these objects from
  // onDisable() or onDestroy() has no effect.
  for (SceneObject* o : all) o->destroying_ = true;
  for (SceneObject* o : all) {
    for (auto& up : o->components_) {
      Component* c = up.get();
      if (!c->alive()) continue;
      if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->onDisable();
      }
      // A component that was never awake gets no onDestroy(), so the two calls stay paired.
      if (c->awoken_) c->onDestroy();
      tasks_.stopAll(c);
      c->destroying_ = true;
      c->markDead();
      // Must follow markDead(), as it is the dead state that takes the component off its run
      // lists.
      reschedule(*c);
      // The slot is emptied, not erased, so that loops over components_ keep their positions.
      if (c->slot_ < components_.size() && components_[c->slot_] == c) components_[c->slot_] = nullptr;
      componentsDirty_ = true;
    }
  }
  ++structureVersion_;
  // Objects are marked dead only after the callbacks of the whole subtree, which can thus still
  // reach parents and siblings.
  for (SceneObject* o : all) {
    o->activeInHierarchy_ = false;
    o->markDead();
  }
  // Detach; the memory goes when the frame ends.
  std::unique_ptr<SceneObject> self;
  if (obj.parent_) {
    // Hands ownership over to self. Only the top object needs detaching, as the children go with
    // it.
    obj.parent_->removeChild(&obj, self);
  } else if (obj.scene_) {
    auto& roots = obj.scene_->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& p) { return p.get() == &obj; });
    if (it != roots.end()) {
      self = std::move(*it);
      roots.erase(it);
    }
  }
  if (self) graveyard_.push_back(std::move(self));
}

void Engine::beginDestroy(Component& c) {
  if (!c.alive()) return;
  if (c.enableCalled_) {
    c.enableCalled_ = false;
    c.onDisable();
  }
  if (c.awoken_) c.onDestroy();
  tasks_.stopAll(&c);
  c.destroying_ = true;
  c.markDead();
  reschedule(c);
  ++structureVersion_;
  if (c.slot_ < components_.size() && components_[c.slot_] == &c) components_[c.slot_] = nullptr;
  componentsDirty_ = true;
  auto& list = c.object_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
  if (it != list.end()) {
    // The component may be executing one of its own methods, so it is kept here until the
    // graveyard is cleared.
    componentGraveyard_.push_back(std::move(*it));
    list.erase(it);
  }
}

void Engine::processDestroyQueue() {
  // Destruction callbacks may destroy more; repeat until nothing is left.
  for (int round = 0; round < 64 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
    // The queue is taken out first, so requests made by callbacks land in a fresh list for the
    // next round.
    auto objs = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto& r : objs) {
      if (SceneObject* o = r.get()) beginDestroy(*o);
    }
    auto comps = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& r : comps) {
      // A component whose object was destroyed in the loop above is already dead and is passed
      // over.
      if (Component* c = r.get()) beginDestroy(*c);
    }
  }
  graveyard_.clear();
  componentGraveyard_.clear();
}

// ---------------------------------------------------------------- scenes

void Engine::loadScene(std::string_view name) {
  if (buildIndexOf(name) < 0) {
    diagnose("scene \"" + std::string(name) + "\" is not in the build list");
    return;
  }
  // The request is only noted; the scene is built by applySceneChanges() at the start of a frame.
  pendingLoads_.push_back({std::string(name), false});
}

void Engine::loadScene(int index) {
  if (index < 0 || index >= static_cast<int>(buildList_.size())) {
    diagnose("no scene number " + std::to_string(index) + " in the build list");
    return;
  }
  pendingLoads_.push_back({buildList_[static_cast<std::size_t>(index)], false});
}

void Engine::loadSceneAdditive(std::string_view name) {
  if (buildIndexOf(name) < 0) {
    diagnose("scene \"" + std::string(name) + "\" is not in the build list");
    return;
  }
  pendingLoads_.push_back({std::string(name), true});
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(std::string_view name, bool additive) {
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = std::string(name);
  op->additive_ = additive;
  if (buildIndexOf(name) < 0) {
    diagnose("scene \"" + std::string(name) + "\" is not in the build list");
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  try {
    // A file that cannot be read is thus reported right away, and the operation comes back both
    // failed and done, so a caller waiting for it does not hang.
    loader_->sceneData(op->scene_);  // read now; building waits for activation
  } catch (const SceneError& e) {
    diagnose(e.what());
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  asyncOps_.push_back(op);
  return op;
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(int index, bool additive) {
  if (index < 0 || index >= static_cast<int>(buildList_.size())) {
    diagnose("no scene number " + std::to_string(index) + " in the build list");
    auto op = std::make_shared<AsyncOperation>();
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  return loadSceneAsync(buildList_[static_cast<std::size_t>(index)], additive);
}

bool Engine::unloadScene(std::string_view name) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s->name() == name; });
  if (it == scenes_.end()) return false;
  std::unique_ptr<Scene> s = std::move(*it);
  // Taken off the list before the callbacks run, so that searches made in them no longer find this
  // scene's objects.
  scenes_.erase(it);
  s->loaded_ = false;
  while (!s->roots_.empty()) beginDestroy(*s->roots_.front());
  // The Scene outlives its objects in the graveyard, which may still point to it.
  unloading_.push_back(std::move(s));
  return true;
}

std::shared_ptr<AsyncOperation> Engine::unloadSceneAsync(std::string_view name) {
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = std::string(name);
  op->unload_ = true;
  if (!sceneByName(name)) {
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  asyncOps_.push_back(op);
  return op;
}

Scene& Engine::createScene(const std::string& name, bool additive) {
  // Read before the scene is registered, so a failure here leaves the list of scenes untouched.
  const nlohmann::json& data = loader_->sceneData(name);
  auto scene = std::make_unique<Scene>(name, buildIndexOf(name), nextSceneHandle_++);
  Scene& ref = *scene;
  // Registered before it is filled, so that code run while populating can find the scene.
  scenes_.push_back(std::move(scene));
  try {
    loader_->populate(ref, data, !additive);
  } catch (...) {
    unloadScene(name);
    throw;
  }
  return ref;
}

void Engine::unloadAll() {
  while (!scenes_.empty()) unloadScene(scenes_.front()->name());
  // Frees the memory at once, not at the end of the frame, so no component code may be on the
  // stack when this is called.
  graveyard_.clear();
  componentGraveyard_.clear();
  unloading_.clear();
}

Scene& Engine::loadSceneNow(std::string_view name, bool additive) {
  // Reports failure by throwing, unlike the queued loads, which go to diagnose().
  if (buildIndexOf(name) < 0) throw SceneError("scene \"" + std::string(name) + "\" is not in the build list");
  if (!additive) unloadAll();
  return createScene(std::string(name), additive);
}

void Engine::applySceneChanges() {
  // Taken out first, so a load requested while these scenes are being built waits for the next
  // frame.
  auto loads = std::move(pendingLoads_);
  pendingLoads_.clear();
  for (const auto& l : loads) {
    try {
      if (!l.additive) unloadAll();
      createScene(l.name, l.additive);
    } catch (const SceneError& e) {
      diagnose(e.what());
    }
  }
  // Goes by index and copies the pointer, because code run by a load may append operations and
  // move the vector's storage. Operations added this way are handled in the same pass.
  for (std::size_t i = 0; i < asyncOps_.size(); ++i) {
    auto op = asyncOps_[i];
    if (op->done_) continue;
    if (op->unload_) {
      if (++op->frames_ >= 1) {
        unloadScene(op->scene_);
        op->progress_ = 1;
        op->done_ = true;
      }
      continue;
    }
    if (op->progress_ < 0.9f) {
      ++op->frames_;
      int total = std::max(1, config_.sceneLoadFrames);
      // Progress climbs to 0.9 over the configured frames: with 2 it reads 0.45, then 0.9. A
      // setting of zero or less counts as 1. It then holds at 0.9 until activation is allowed.
      op->progress_ = std::min(0.9f, 0.9f * static_cast<float>(op->frames_) / static_cast<float>(total));
    }
    if (op->progress_ >= 0.9f && op->allow_) {
      try {
        if (!op->additive_) unloadAll();
        createScene(op->scene_, op->additive_);
      } catch (const SceneError& e) {
        diagnose(e.what());
        op->failed_ = true;
      }
      // A failed load also ends as done with full progress, so only failed_ tells the two apart.
      op->progress_ = 1;
      op->done_ = true;
    }
  }
  std::erase_if(asyncOps_, [](const auto& op) { return op->done_; });
}

Scene* Engine::sceneByName(std::string_view name) const {
  for (const auto& s : scenes_) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

bool Engine::sceneLoadPending(std::string_view name) const {
  if (std::any_of(pendingLoads_.begin(), pendingLoads_.end(), [&](const PendingLoad& l) { return l.name == name; })) {
    return true;
  }
  return std::any_of(asyncOps_.begin(), asyncOps_.end(),
                     [&](const auto& op) { return !op->unload_ && !op->done_ && op->scene_ == name; });
}

bool Engine::sceneUnloadPending(std::string_view name) const {
  return std::any_of(asyncOps_.begin(), asyncOps_.end(),
                     [&](const auto& op) { return op->unload_ && !op->done_ && op->scene_ == name; });
}

int Engine::cancelSceneLoads(std::string_view name) {
  // Removes only queued loads; asynchronous ones go on. Returns how many were dropped.
  return static_cast<int>(std::erase_if(pendingLoads_, [&](const PendingLoad& l) { return l.name == name; }));
}

// The scene that has been loaded longest; when it is unloaded, the next in line takes over.
Scene* Engine::activeScene() const { return scenes_.empty() ? nullptr : scenes_.front().get(); }

std::vector<Scene*> Engine::loadedScenes() const {
  std::vector<Scene*> out;
  for (const auto& s : scenes_) out.push_back(s.get());
  return out;
}

void Engine::unloadUnusedAssets() { assets_->unloadUnused(); }

// ---------------------------------------------------------------- objects

void Engine::addRoot(Scene& scene, std::unique_ptr<SceneObject> obj) {
  // Links the object only. Its activity is not worked out until hierarchyActivityChanged() runs.
  obj->scene_ = &scene;
  obj->parent_ = nullptr;
  scene.roots_.push_back(std::move(obj));
  ++structureVersion_;
}

SceneObject* Engine::createObject(std::string name, SceneObject* parent) {
  auto obj = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject* raw = obj.get();
  if (parent) {
    obj->parent_ = parent;
    obj->scene_ = parent->scene_;
    parent->children_.push_back(std::move(obj));
  } else {
    if (scenes_.empty()) {
      // Objects made in code before any scene file: they live in an untitled scene.
      auto s = std::make_unique<Scene>("", -1, nextSceneHandle_++);
      s->loaded_ = true;
      scenes_.push_back(std::move(s));
    }
    addRoot(*scenes_.front(), std::move(obj));
  }
  // Must follow the linking, since activity derives from the parent or the scene. The returned
  // pointer is not owning.
  hierarchyActivityChanged(*raw);
  return raw;
}

SceneObject* Engine::instantiate(const SceneTemplate& tmpl, SceneObject* parent) {
  Scene* scene = parent ? parent->scene_ : activeScene();
  if (!scene) {
    auto s = std::make_unique<Scene>("", -1, nextSceneHandle_++);
    s->loaded_ = true;
    scene = s.get();
    scenes_.push_back(std::move(s));
  }
  try {
    return loader_->instantiate(tmpl, parent, *scene);
  } catch (const SceneError& e) {
    diagnose(e.what());
    return nullptr;
  }
}

SceneObject* Engine::instantiate(std::string_view path, SceneObject* parent) {
  std::shared_ptr<SceneTemplate> t;
  try {
    t = assets_->load<SceneTemplate>(path);
  } catch (const ValueError& e) {
    diagnose(std::string("template \"") + std::string(path) + "\": " + e.what());
    return nullptr;
  }
  // A template may fail by exception or by a null result; callers see nullptr for both, with a
  // diagnosis.
  if (!t) {
    diagnose("missing template \"" + std::string(path) + "\"");
    return nullptr;
  }
  return instantiate(*t, parent);
}

// ---------------------------------------------------------------- queries

void Engine::forEachObject(const std::function<void(SceneObject&)>& f) const {
  struct Walk {
    static void run(SceneObject& o, const std::function<void(SceneObject&)>& f) {
      // Skips the whole subtree of an object being destroyed. Inactive objects are visited, so
      // callers filter them. Parents come before children, which decides what the searches below
      // find first.
      if (o.destroying()) return;
      f(o);
      for (std::size_t i = 0; i < o.childCount(); ++i) run(*o.child(i), f);
    }
  };
  for (const auto& s : scenes_) {
    for (std::size_t i = 0; i < s->rootCount(); ++i) Walk::run(*s->root(i), f);
  }
}

SceneObject* Engine::find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    for (const auto& s : scenes_) {
      SceneObject* o = s->findPath(nameOrPath);
      // An inactive match does not end the search; the following scenes are still tried.
      if (o && o->activeInHierarchy()) return o;
    }
    return nullptr;
  }
  SceneObject* found = nullptr;
  forEachObject([&](SceneObject& o) {
    // The walk cannot be stopped early, so the test on found keeps the first match.
    if (!found && o.activeInHierarchy() && o.name() == nameOrPath) found = &o;
  });
  return found;
}

SceneObject* Engine::findAny(std::string_view name) const {
  SceneObject* found = nullptr;
  forEachObject([&](SceneObject& o) {
    if (!found && o.name() == name) found = &o;
  });
  return found;
}

SceneObject* Engine::findWithTag(std::string_view tag) const {
  SceneObject* found = nullptr;
  forEachObject([&](SceneObject& o) {
    if (!found && o.activeInHierarchy() && o.tag() == tag) found = &o;
  });
  return found;
}

std::vector<SceneObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  forEachObject([&](SceneObject& o) {
    if (o.activeInHierarchy() && o.tag() == tag) out.push_back(&o);
  });
  return out;
}

std::vector<Component*> Engine::findComponents(const TypeInfo& type, bool includeInactive) const {
  std::vector<Component*> out;
  forEachObject([&](SceneObject& o) {
    // Only the object's activity counts here; a disabled component on an active object is still
    // returned.
    if (!includeInactive && !o.activeInHierarchy()) return;
    for (const auto& c : o.components()) {
      if (c->alive() && !c->destroying_ && c->type().isA(type)) out.push_back(c.get());
    }
  });
  return out;
}

Component* Engine::findComponent(const TypeInfo& type, bool includeInactive) const {
  Component* found = nullptr;
  forEachObject([&](SceneObject& o) {
    if (found || (!includeInactive && !o.activeInHierarchy())) return;
    found = o.getComponent(type);
  });
  return found;
}

// ---------------------------------------------------------------- messages

int Engine::sendMessage(SceneObject& target, std::string_view message, std::span<const Value> args) {
  if (!target.alive() || !target.activeInHierarchy() || target.destroying()) return 0;
  // Receivers are gathered before the first call because a handler may add or destroy components.
  // The references are tested again below, and one that has died is skipped.
  std::vector<Ref<Component>> receivers;
  for (const auto& c : target.components()) {
    // Disabled components receive messages too, as enabled is not tested.
    if (!c->destroying_ && c->type().hasOp(message)) receivers.emplace_back(c.get());
  }
  int n = 0;
  for (auto& r : receivers) {
    Component* c = r.get();
    if (!c) continue;
    try {
      c->type().invoke(c, message, args);
      // Counts only handlers that returned normally. A ValueError is reported and the remaining
      // receivers still get the message.
      ++n;
    } catch (const ValueError& e) {
      diagnose("message " + std::string(message) + " to \"" + target.name() + "\" (" + c->type().name +
               "): " + e.what());
    }
  }
  return n;
}

int Engine::sendMessage(SceneObject& target, std::string_view message, const Value& arg) {
  return sendMessage(target, message, std::span<const Value>(&arg, 1));
}

}  // namespace dolvik
