/*
 * Runs coroutines across frames: a task runs at once to its first wait, then a phase resumes it
 * when that wait is over. The awaiters reach their TaskState through the promise; suspend()
 * records what is awaited there, startChild() runs a sub-task, and finish() hands control back to
 * the parent. Cancelling destroys a suspended frame at once, a running one after it returns.
 * States stay in tasks_ until collect(), which must run outside both phases and outside any task,
 * since these hold raw pointers and indices.
 */
#include "platform/tasks/scheduler.hpp"

#include <algorithm>

namespace dolvik {

namespace {
// Absorbs rounding in a summed clock: ten steps of 0.1 give 0.9999999999999999, which would miss a
// deadline of 1.0 and cost another frame.
constexpr double kTimeEpsilon = 1e-6;
}

bool Task::Awaiter::await_suspend(Handle parent) {
  TaskState* st = parent.promise().state;
  return st->scheduler->startChild(st, std::move(task));
}

bool WaitAwaiter::await_suspend(Task::Handle h) {
  TaskState* st = h.promise().state;
  return st->scheduler->suspend(st, *this);
}

TaskScheduler::~TaskScheduler() {
  for (auto& st : tasks_) destroyFrame(st.get());
}

TaskState* TaskScheduler::create(Component* owner, std::shared_ptr<Lifeline> ownerLife, std::string name, Task task) {
  auto st = std::make_unique<TaskState>();
  st->id = nextId_++;
  st->name = std::move(name);
  st->owner = owner;
  st->ownerLife = std::move(ownerLife);
  st->handle = task.release();
  st->scheduler = this;
  // The awaiters find the scheduler through this pointer, so it is set before the first resume.
  // The state is on the heap, so growth of tasks_ does not move it.
  st->handle.promise().state = st.get();
  TaskState* raw = st.get();
  tasks_.push_back(std::move(st));
  ++perOwner_[owner];
  return raw;
}

std::uint64_t TaskScheduler::start(Component* owner, std::shared_ptr<Lifeline> ownerLife, std::string name, Task task) {
  if (!task.valid()) return 0;
  TaskState* st = create(owner, std::move(ownerLife), std::move(name), std::move(task));
  std::uint64_t id = st->id;
  resume(st);
  return st->done || st->cancelled ? 0 : id;
}

bool TaskScheduler::startChild(TaskState* parent, Task task) {
  TaskState* st = create(parent->owner, parent->ownerLife, parent->name, std::move(task));
  st->parent = parent;
  parent->child = st;
  // Set before the child runs: if the child suspends, both phases pass over the parent until
  // finish() resumes it.
  parent->wait = WaitKind::Child;
  resume(st);
  if (st->done) {
    // Finished synchronously: the caller goes on without suspending.
    parent->child = nullptr;
    parent->wait = WaitKind::None;
    return false;
  }
  return true;
}

bool TaskScheduler::suspend(TaskState* st, WaitAwaiter& w) {
  st->wait = w.kind;
  st->frame = clock_.frame;
  st->eofToken = clock_.endOfFramePasses;
  switch (w.kind) {
    case WaitKind::Seconds:
      // Counted from the start of the current frame: wait(2) in a frame at time 5.0 gives a
      // deadline of 7.0.
      st->deadline = clock_.time + w.seconds;
      break;
    case WaitKind::Realtime:
      st->deadline = clock_.realtime + w.seconds;
      break;
    case WaitKind::Until:
      st->until = std::move(w.until);
      break;
    default:
      break;
  }
  return true;
}

void TaskScheduler::resume(TaskState* st) {
  if (st->ownerLife && !st->ownerLife->alive) st->cancelled = true;
  if (st->cancelled) {
    destroyFrame(st);
    return;
  }
  st->running = true;
  st->handle.resume();
  st->running = false;
  if (st->handle.done()) {
    finish(st);
  } else if (st->cancelled) {
    // Stopped during its own run, when cancel() could set no more than the flag; now that it has
    // suspended, its frame can go.
    destroyFrame(st);
  }
}

void TaskScheduler::finish(TaskState* st) {
  // The promise lives in the frame, so the exception is taken out first. It is reported, not
  // rethrown into the parent, which goes on as after a normal end.
  std::exception_ptr err = st->handle.promise().error;
  st->done = true;
  destroyFrame(st);
  if (err && errors_) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      errors_("task " + st->name + " failed: " + e.what());
    } catch (...) {
      errors_("task " + st->name + " failed");
    }
  }
  TaskState* parent = st->parent;
  if (parent && parent->child == st && !parent->done && !parent->cancelled) {
    parent->child = nullptr;
    parent->wait = WaitKind::None;
    // A parent that is running started this child synchronously and goes on by itself.
    if (!parent->running) resume(parent);
  }
}

void TaskScheduler::cancel(TaskState* st) {
  if (st->done || st->cancelled) return;
  st->cancelled = true;
  if (st->child) cancel(st->child);
  if (!st->running) destroyFrame(st);
}

void TaskScheduler::destroyFrame(TaskState* st) {
  if (st->handle) {
    st->handle.destroy();
    st->handle = {};
    // Sub-tasks are counted too. The entry goes at zero, which lets the stop functions and
    // isRunning() return without a scan.
    auto it = perOwner_.find(st->owner);
    if (it != perOwner_.end() && --it->second <= 0) perOwner_.erase(it);
  }
  st->until = nullptr;
}

void TaskScheduler::stop(const Component* owner, std::string_view name) {
  if (!perOwner_.count(owner)) return;
  // Indexed because destroying a frame runs its locals' destructors; a task started from one would
  // grow tasks_ and invalidate iterators.
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    TaskState* st = tasks_[i].get();
    // Sub-tasks share their parent's name, so the outermost task is matched and cancel() works
    // down from it.
    if (st->owner == owner && st->name == name && !st->parent) cancel(st);
  }
}

void TaskScheduler::stopAll(const Component* owner) {
  if (!perOwner_.count(owner)) return;
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    TaskState* st = tasks_[i].get();
    if (st->owner == owner) cancel(st);
  }
}

void TaskScheduler::stopWithPrefix(const Component* owner, std::string_view prefix) {
  if (!perOwner_.count(owner)) return;
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    TaskState* st = tasks_[i].get();
    if (st->owner == owner && !st->parent && std::string_view(st->name).substr(0, prefix.size()) == prefix) cancel(st);
  }
}

void TaskScheduler::stopEverything() {
  for (std::size_t i = 0; i < tasks_.size(); ++i) cancel(tasks_[i].get());
}

bool TaskScheduler::isRunning(const Component* owner, std::string_view name) const {
  if (!perOwner_.count(owner)) return false;
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& st) {
    return st->owner == owner && st->name == name && !st->done && !st->cancelled;
  });
}

std::size_t TaskScheduler::liveCount() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& st) { return !st->done && !st->cancelled; }));
}

void TaskScheduler::runTaskPhase() {
  // Tasks started during the phase land beyond n and wait for a later one.
  const std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    TaskState* st = tasks_[i].get();
    if (st->done || st->cancelled || st->running) continue;
    if (st->ownerLife && !st->ownerLife->alive) {
      cancel(st);
      continue;
    }
    // A wait begun in frame 10 can end in frame 11 at the earliest, even with zero seconds.
    bool later = clock_.frame > st->frame;
    bool ready = false;
    switch (st->wait) {
      case WaitKind::Seconds:
        ready = later && clock_.time + kTimeEpsilon >= st->deadline;
        break;
      case WaitKind::Realtime:
        ready = later && clock_.realtime + kTimeEpsilon >= st->deadline;
        break;
      case WaitKind::NextFrame:
        ready = later;
        break;
      case WaitKind::Until:
        ready = later && st->until && st->until();
        break;
      default:
        break;
    }
    if (ready) {
      st->wait = WaitKind::None;
      // The predicate may refer to the task's locals: release it while they still live.
      st->until = nullptr;
      resume(st);
    }
  }
}

void TaskScheduler::runEndOfFramePhase() {
  const std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    TaskState* st = tasks_[i].get();
    if (st->done || st->cancelled || st->running || st->wait != WaitKind::EndOfFrame) continue;
    // Relies on the count advancing before each pass: a wait begun at 7 ends at 8; one begun
    // during that pass holds 8 and ends at 9.
    if (st->eofToken >= clock_.endOfFramePasses) continue;  // began waiting during this pass
    st->wait = WaitKind::None;
    resume(st);
  }
}

void TaskScheduler::collect() {
  std::erase_if(tasks_, [](const auto& st) { return (st->done || st->cancelled) && !st->running && !st->handle; });
}

}  // namespace dolvik
