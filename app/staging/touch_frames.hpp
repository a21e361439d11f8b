#pragma once
// The touches of each frame handed to a physics step exactly once. The placed model's
// gestures run on the physics step, but at 60 frames a second with a 0.02 s step some frames
// have no step and others two: read straight from the input, a finger lifted in a frame
// without a step would never be seen, and a frame with two steps would apply the same finger
// travel twice. Each step takes what no step has taken yet: the frames kept since the last
// step, in order, then its own frame's touches, which the frame's later steps no longer get.
//
//   void fixedUpdate() override {
//     for (const TouchFrame& f : touchFrames_.take(engine())) apply(f);
//   }
//   void update() override { touchFrames_.keep(engine()); }

#include <cstdint>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/input/input.hpp"

namespace dolvik {
class Engine;
}

namespace dolvik::app {

// What the manipulation gestures read of one frame's touches.
struct TouchFrame {
  int count = 0;  // fingers on the screen, a lifted one included in the frame it lifts
  Vec2 firstPosition{0};
  Vec2 firstDelta{0};
  TouchPhase firstPhase = TouchPhase::Began;
  TouchPhase secondPhase = TouchPhase::Began;
  // The two first fingers' distance now minus their distance one frame before, pixels.
  float spreadDelta = 0;

  [[nodiscard]] bool firstMoved() const { return count >= 1 && firstPhase == TouchPhase::Moved; }
  [[nodiscard]] bool firstEnded() const { return count >= 1 && firstPhase == TouchPhase::Ended; }
  [[nodiscard]] bool secondMoved() const { return count >= 2 && secondPhase == TouchPhase::Moved; }
};

[[nodiscard]] TouchFrame readTouchFrame(const Input& input);

class TouchFrames {
 public:
  // On a physics step: the frames not yet taken, oldest first; empty on a frame's later steps.
  std::vector<TouchFrame> take(Engine& engine);
  // Once per frame, after the steps: a frame with touches that no step took is kept for the
  // next step, so that a lift is never missed.
  void keep(Engine& engine);
  // Forgets what was kept (the gestures were suspended).
  void clear() { kept_.clear(); }

 private:
  // A paused physics clock must not pile frames up: beyond this many the oldest go.
  static constexpr std::size_t kMaxKept = 8;
  std::uint64_t takenFrame_ = 0;  // the last frame whose touches a step took
  std::vector<TouchFrame> kept_;
};

}  // namespace dolvik::app

namespace dolvik::app {

// The pinch rule of the placed model and of the photo: with d the spread since the last
// reading and a = factor × d, a closing or slow pinch (d ≤ 1 pixel) adds a while the scale
// vector is longer than `shrinkFloor`; then, with the length read again, a fast spread (d > 1)
// adds a while it is shorter than `growCeiling`. A slow spread therefore still grows past the
// ceiling, by at most `factor` a reading.
[[nodiscard]] Vec3 pinchScale(Vec3 scale, float spreadDelta, float factor, float shrinkFloor, float growCeiling);

}  // namespace dolvik::app
