#pragma once
// Base of every component. The engine calls, for a component whose scene object is active:
//   awake        when it is created (or when its object first becomes active)
//   onEnable     when it becomes enabled and active; onDisable on the way back
//   start        once, before its first physics step, update or after-update
//   fixedUpdate  on each physics step (fixed 0.02 s)
//   update       every frame
//   lateUpdate   every frame, after all updates and resumed tasks
//   pointer, collider and trigger events; onApplicationPause(true/false)
//   onDestroy    when it is destroyed (at the end of the frame, or when its scene unloads)
// A component whose object is inactive gets no calls; a disabled one gets no frame calls.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/object.hpp"
#include "platform/core/value.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {

class Collider;
struct TypeInfo;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  [[nodiscard]] SceneObject& object() const { return *object_; }
  [[nodiscard]] Engine& engine() const { return object_->engine(); }
  [[nodiscard]] const TypeInfo& type() const { return *type_; }
  [[nodiscard]] const std::string& name() const { return object_->name(); }

  [[nodiscard]] bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled, on an active object, and neither of them being destroyed.
  [[nodiscard]] bool isActiveAndEnabled() const {
    return enabled_ && !destroying_ && object_->activeInHierarchy() && !object_->destroying();
  }
  [[nodiscard]] bool destroying() const { return destroying_ || object_->destroying(); }

  // Lifecycle, called by the engine.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void fixedUpdate() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void onDestroy() {}
  virtual void onApplicationPause(bool /*paused*/) {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  // Pointer over this object's collider, as seen through the main camera.
  virtual void onPointerEnter() {}
  virtual void onPointerOver() {}
  virtual void onPointerExit() {}
  virtual void onPointerDown() {}
  virtual void onPointerUp() {}
  virtual void onPointerClick() {}  // released over the collider it was pressed on

  // Delayed tasks (see tasks/task.hpp). Starting fails, with a log line, while the object
  // is inactive. Returns 0 when the task did not start or finished at once.
  std::uint64_t startTask(std::string name, Task task);
  // Starts the registered operation of that name, which must be a task.
  std::uint64_t startTask(std::string_view opName);
  void stopTask(std::string_view name);
  void stopAllTasks();
  [[nodiscard]] bool isTaskRunning(std::string_view name) const;
  // Calls the registered operation of that name after a delay, or repeatedly.
  void invoke(std::string opName, double delay);
  void invokeRepeating(std::string opName, double delay, double period);
  void cancelInvoke(std::string_view opName);
  void cancelInvoke();
  [[nodiscard]] bool isInvoking(std::string_view opName) const;

  template <class T>
  [[nodiscard]] T* getComponent() const {
    return object_->getComponent<T>();
  }

  void destroy();  // this component alone, at the end of the frame

 private:
  friend class SceneObject;
  friend class Engine;

  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // onEnable ran without a matching onDisable
  bool destroying_ = false;
  std::uint8_t scheduled_ = 0;  // the engine's run lists it is on
  std::size_t slot_ = 0;        // index in the engine's component list
  std::uint64_t serial_ = 0;    // creation order, the order of every run list
};

}  // namespace dolvik

#include "platform/scene/scene_object_impl.hpp"
