#pragma once
// Delayed tasks: resumable steps written as C++20 coroutines.
//
//   Task Component::DelayCanQuit() {
//     co_await wait(2.0f);
//     canQuit = true;
//   }
//   startTask("DelayCanQuit", DelayCanQuit());
//
// When each kind of wait resumes, within the frame order
//   scene changes, input, physics steps, updates, TASKS, after-updates, rendering,
//   END-OF-FRAME TASKS, deferred destruction:
// - A task runs synchronously from its start until its first wait.
// - wait(s): in the task phase of the first later frame whose scaled time has reached the
//   time of the frame in which the wait began plus s. Never in the frame the wait began, so
//   wait(0) is one frame. Scaled time stands still while the time scale is 0.
// - waitRealtime(s): as wait, on unscaled time.
// - nextFrame(): in the task phase of the next frame.
// - endOfFrame(): in the end-of-frame phase of the current frame when that phase has not run
//   yet, otherwise in the next frame's.
// - waitUntil(pred): in the task phase of the first later frame in which pred() holds.
//   Capture only references or raw pointers to the task's locals: GCC 12 may destroy the
//   temporaries of a co_await expression twice, so an owning capture (a shared_ptr) would
//   be released once too often.
// - co_await *request, for a request that completes over frames (an HTTP request, a file
//   read): in the task phase of the first later frame in which it is done, even when it was
//   done already. The request stays the caller's to keep (a local shared_ptr does).
// - co_await someTask: the sub-task starts at once; when it finishes, the caller resumes
//   immediately, in the same phase.
// A task belongs to its component: it ends when the component's scene object is destroyed or
// deactivated (disabling the component alone does not end it). stopTask(name) ends every task
// of that name; a task that stops itself ends at its next wait.

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace dolvik {

struct TaskState;

class Task {
 public:
  struct promise_type {
    TaskState* state = nullptr;
    std::exception_ptr error;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (h_) h_.destroy();
  }

  [[nodiscard]] bool valid() const { return static_cast<bool>(h_); }
  Handle release() { return std::exchange(h_, {}); }

  // Awaiting a task runs it as a sub-task.
  struct Awaiter;
  Awaiter operator co_await() &&;

 private:
  Handle h_;
};

struct Task::Awaiter {
  Task task;
  bool await_ready() const noexcept { return !task.valid(); }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}
};

inline Task::Awaiter Task::operator co_await() && { return Awaiter{std::move(*this)}; }

enum class WaitKind { None, Seconds, Realtime, NextFrame, EndOfFrame, Until, Child };

struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  std::function<bool()> until;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Task::Handle h);
  void await_resume() const noexcept {}
};

inline WaitAwaiter wait(double seconds) { return {WaitKind::Seconds, seconds, {}}; }
inline WaitAwaiter waitRealtime(double seconds) { return {WaitKind::Realtime, seconds, {}}; }
inline WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0, {}}; }
inline WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
inline WaitAwaiter waitUntil(std::function<bool()> pred) { return {WaitKind::Until, 0, std::move(pred)}; }

template <class R>
concept Completing = requires(const R& r) {
  { r.done() } -> std::convertible_to<bool>;
};

// What a request's `operator co_await` returns. The predicate holds a raw pointer to the request
// and nothing it owns, so that a second destruction of the awaiter (above) frees nothing twice.
template <Completing R>
WaitAwaiter untilDone(const R& request) {
  return waitUntil([r = &request] { return r->done(); });
}

}  // namespace dolvik
