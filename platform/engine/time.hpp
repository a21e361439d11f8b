#pragma once
// Simulated or real frame time, as components read it.

#include <cstdint>

namespace dolvik {

class Time {
 public:
  // Scaled seconds at the start of the current frame (0 in the first frame).
  [[nodiscard]] double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  [[nodiscard]] double unscaledTime() const { return unscaledTime_; }
  // Seconds covered by this frame; on a physics step, the fixed step.
  [[nodiscard]] float deltaTime() const { return static_cast<float>(inFixedStep_ ? fixedDeltaTime_ : deltaTime_); }
  [[nodiscard]] float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
  [[nodiscard]] float fixedDeltaTime() const { return static_cast<float>(fixedDeltaTime_); }
  [[nodiscard]] double fixedTime() const { return fixedTime_; }
  [[nodiscard]] std::uint64_t frameCount() const { return frameCount_; }
  [[nodiscard]] float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  [[nodiscard]] bool inFixedStep() const { return inFixedStep_; }

 private:
  friend class Engine;
  double time_ = 0;
  double unscaledTime_ = 0;
  double deltaTime_ = 0;
  double unscaledDeltaTime_ = 0;
  double fixedDeltaTime_ = 0.02;
  double fixedTime_ = 0;
  double nextFixedTime_ = 0;
  std::uint64_t frameCount_ = 0;
  float timeScale_ = 1.0f;
  bool inFixedStep_ = false;
};

}  // namespace dolvik
