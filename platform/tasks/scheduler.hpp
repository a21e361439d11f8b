#pragma once
// Runs the delayed tasks of every component (see task.hpp for when each wait resumes).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {

class Component;

// The clock the scheduler reads; the engine advances it.
struct TaskClock {
  double time = 0;          // scaled seconds since start, at the start of the current frame
  double realtime = 0;      // unscaled seconds
  std::uint64_t frame = 0;  // number of the current frame
  std::uint64_t endOfFramePasses = 0;
};

struct TaskState {
  std::uint64_t id = 0;
  std::string name;
  Component* owner = nullptr;
  std::shared_ptr<Lifeline> ownerLife;
  Task::Handle handle;
  WaitKind wait = WaitKind::None;
  double deadline = 0;
  std::uint64_t frame = 0;     // frame in which the current wait began
  std::uint64_t eofToken = 0;  // end-of-frame passes when the current wait began
  std::function<bool()> until;
  TaskState* parent = nullptr;
  TaskState* child = nullptr;
  bool done = false;
  bool cancelled = false;
  bool running = false;
  class TaskScheduler* scheduler = nullptr;
};

class TaskScheduler {
 public:
  using ErrorSink = std::function<void(const std::string&)>;

  explicit TaskScheduler(const TaskClock& clock) : clock_(clock) {}
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  void setErrorSink(ErrorSink sink) { errors_ = std::move(sink); }

  // Runs the task at once until its first wait. Returns its id, or 0 when it finished
  // during that first run or could not start.
  std::uint64_t start(Component* owner, std::shared_ptr<Lifeline> ownerLife, std::string name, Task task);
  void stop(const Component* owner, std::string_view name);
  void stopAll(const Component* owner);
  void stopWithPrefix(const Component* owner, std::string_view prefix);
  void stopEverything();
  [[nodiscard]] bool isRunning(const Component* owner, std::string_view name) const;
  [[nodiscard]] std::size_t liveCount() const;

  void runTaskPhase();
  void runEndOfFramePhase();
  void collect();  // forgets finished tasks; called once a frame

  // Used by the awaiters.
  [[nodiscard]] const TaskClock& clock() const { return clock_; }
  bool startChild(TaskState* parent, Task task);
  bool suspend(TaskState* st, WaitAwaiter& w);

 private:
  TaskState* create(Component* owner, std::shared_ptr<Lifeline> ownerLife, std::string name, Task task);
  void resume(TaskState* st);
  void finish(TaskState* st);
  void cancel(TaskState* st);
  void destroyFrame(TaskState* st);

  const TaskClock& clock_;
  std::vector<std::unique_ptr<TaskState>> tasks_;
  std::unordered_map<const Component*, int> perOwner_;
  std::uint64_t nextId_ = 1;
  ErrorSink errors_;
};

}  // namespace dolvik
