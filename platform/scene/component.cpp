/*
 * Connects a component to its engine for enabling, tasks, delayed calls and destruction. Tasks are
 * kept by the engine and found again by component and name. Delayed calls are ordinary tasks whose
 * names start with "invoke:", so starting, querying and cancelling them go through the same task
 * functions.
 */
#include "platform/scene/component.hpp"

#include "platform/engine/engine.hpp"
#include "platform/reflection/type_info.hpp"

namespace dolvik {

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  engine().componentEnabledChanged(*this);
}

std::uint64_t Component::startTask(std::string name, Task task) {
  // Only the object's activity and this component's own destruction are tested; a disabled
  // component on an active object can still start tasks.
  if (!object_->activeInHierarchy() || destroying_) {
    engine().diagnose("cannot start task " + name + " on " + type().name + " of \"" + object_->name() +
                      "\": its object is inactive");
    return 0;
  }
  return engine().tasks().start(this, lifeline(), std::move(name), std::move(task));
}

std::uint64_t Component::startTask(std::string_view opName) {
  const OpInfo* op = type().findOp(opName, 0);
  if (!op || !op->startsTask) {
    engine().diagnose("no task " + std::string(opName) + " on " + type().name);
    return 0;
  }
  // The 1 returned below only says that the operation was found and invoked; it is not a task id
  // to keep.
  type().invoke(this, opName, {});
  return 1;
}

void Component::stopTask(std::string_view name) { engine().tasks().stop(this, name); }
void Component::stopAllTasks() { engine().tasks().stopAll(this); }
bool Component::isTaskRunning(std::string_view name) const { return object_->engine().tasks().isRunning(this, name); }

namespace {
const char* kInvokePrefix = "invoke:";

// The operation name is taken by value because the coroutine outlives the caller's string while it
// waits.
Task invokeLater(Component* self, std::string op, double delay, double period, bool repeat) {
  co_await wait(delay);
  for (;;) {
    try {
      self->type().invoke(self, op, {});
    } catch (const ValueError& e) {
      // A ValueError ends the task, so a repeating call that fails once is not tried again.
      self->engine().diagnose("invoke " + op + " on " + self->type().name + ": " + e.what());
      co_return;
    }
    if (!repeat) co_return;
    co_await wait(period);
  }
}
}  // namespace

void Component::invoke(std::string opName, double delay) {
  // The task name must be built before opName is moved into the coroutine on the next line.
  std::string name = kInvokePrefix + opName;
  startTask(std::move(name), invokeLater(this, std::move(opName), delay, 0, false));
}

void Component::invokeRepeating(std::string opName, double delay, double period) {
  std::string name = kInvokePrefix + opName;
  startTask(std::move(name), invokeLater(this, std::move(opName), delay, period, true));
}

void Component::cancelInvoke(std::string_view opName) { stopTask(kInvokePrefix + std::string(opName)); }

// Matching on the prefix stops every pending invoke of this component and leaves tasks with other
// names running.
void Component::cancelInvoke() { engine().tasks().stopWithPrefix(this, kInvokePrefix); }

bool Component::isInvoking(std::string_view opName) const { return isTaskRunning(kInvokePrefix + std::string(opName)); }

void Component::destroy() { engine().destroy(this); }

}  // namespace dolvik
