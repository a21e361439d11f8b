/*
 * Reduces the input's touches to one record per frame and hands each record to a physics step
 * once. take and keep share takenFrame_: whichever runs first in a frame claims it, and the other
 * then leaves that frame's touches alone.
 */
#include "app/staging/touch_frames.hpp"

#include "platform/engine/engine.hpp"

namespace dolvik::app {

TouchFrame readTouchFrame(const Input& input) {
  TouchFrame f;
  f.count = input.touchCount();
  if (f.count >= 1) {
    const Touch& t0 = input.touch(0);
    f.firstPosition = t0.position;
    f.firstDelta = t0.deltaPosition;
    f.firstPhase = t0.phase;
  }
  if (f.count >= 2) {
    const Touch& t0 = input.touch(0);
    const Touch& t1 = input.touch(1);
    f.secondPhase = t1.phase;
    const float now = glm::length(t0.position - t1.position);
    // Taking each finger's travel off gives its previous position: fingers at x 100 and 300 that
    // moved by -10 and +10 were 180 apart and are now 200, so spreadDelta is 20.
    const float before = glm::length((t0.position - t0.deltaPosition) - (t1.position - t1.deltaPosition));
    f.spreadDelta = now - before;
  }
  return f;
}

std::vector<TouchFrame> TouchFrames::take(Engine& engine) {
  const std::uint64_t frame = engine.time().frameCount();
  if (frame == takenFrame_) return {};
  takenFrame_ = frame;
  std::vector<TouchFrame> out = std::move(kept_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  kept_.clear();
  out.push_back(readTouchFrame(engine.input()));
  return out;
}

void TouchFrames::keep(Engine& engine) {
  const std::uint64_t frame = engine.time().frameCount();
  if (frame == takenFrame_) return;
  // Marked as taken so that a second call in the same frame keeps nothing twice.
  takenFrame_ = frame;
  const Input& input = engine.input();
  if (input.touchCount() == 0) return;
  if (kept_.size() >= kMaxKept) kept_.erase(kept_.begin());
  kept_.push_back(readTouchFrame(input));
}

}  // namespace dolvik::app

namespace dolvik::app {

Vec3 pinchScale(Vec3 scale, float spreadDelta, float factor, float shrinkFloor, float growCeiling) {
  // A closing pinch has a negative spread, so the same addition shrinks the scale.
  const float a = factor * spreadDelta;
  if (spreadDelta <= 1.0f && glm::length(scale) > shrinkFloor) scale += Vec3(a);
  if (spreadDelta > 1.0f && glm::length(scale) < growCeiling) scale += Vec3(a);
  return scale;
}

}  // namespace dolvik::app
