/*
 * Orbits its own object around a pivot under touch control. update() turns one finger into yaw and
 * pitch and two into distance and pan, writing only the target values; three or more fingers
 * change nothing. lateUpdate() moves the current values towards those targets, then places and
 * turns the object. FitPhoto() supplies a pivot and a target distance from an object's bounds, and
 * the same easing carries the view there.
 */
#include "platform/gestures/orbit_controller.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"

namespace dolvik {

namespace {
constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kMinPinchSpacing = 1.0f;  // pixels; closer fingers give no usable ratio

float approach(float current, float target, float k) { return current + (target - current) * k; }
}  // namespace

// The framed centre holds only while target is still what it was when FitPhoto ran. Assigning
// another target switches to that object's position; with neither, the pivot is the world origin
// plus the pan.
Vec3 OrbitController::pivot() const {
  Vec3 p{0};
  if (framed_ && target.get() == framedWith_.get()) {
    p = framedPoint_;
  } else if (SceneObject* t = target.get()) {
    p = t->position();
  }
  return p + panOffset;
}

void OrbitController::FitPhoto(SceneObject* go) {
  if (!go) {
    engine().diagnose("OrbitController.FitPhoto on \"" + object().name() + "\": no object to frame");
    return;
  }
  goFit = go;
  // Starts as an empty box at the object's position, so an object without renderers still gives a
  // centre, with size and target distance 0.
  Bounds box(go->position(), Vec3(0));
  for (Renderer* r : go->getComponentsInChildren<Renderer>()) box.encapsulate(r->bounds());
  framed_ = true;
  framedPoint_ = box.center;
  framedWith_ = target;
  targetPanOffset = Vec3(0);

  const Vec3 size = box.size();
  const float largest = std::max({size.x, size.y, size.z});
  const Camera* cam = getComponent<Camera>();
  const float fov = cam ? cam->fieldOfView : kDefaultFieldOfView;
  // Distance at which the largest side just fills the field of view, scaled by offsetFit: side 2,
  // 60 degrees and a factor of 1 give 2 / (2 * 0.577), about 1.73. The distance limits are not
  // applied here.
  targetDistance = offsetFit * largest / (2.0f * std::tan(fov * 0.5f * math::kDeg2Rad));
}

void OrbitController::update() {
  const auto& ts = touches_.update(engine());
  if (ts.size() == 1) {
    turn(ts[0].delta);
  } else if (ts.size() == 2) {
    pinchAndPan(ts[0], ts[1]);
  }
}

void OrbitController::turn(Vec2 pixels) {
  if (pixels == Vec2(0)) return;
  targetYaw += pixels.x * yawSensitivity;
  targetPitch -= pixels.y * pitchSensitivity;
  // std::clamp requires its low bound not to exceed the high one; the std::max keeps that true
  // when the limits are set the wrong way round, and the angle then stays at the minimum.
  if (clampYawAngle) targetYaw = std::clamp(targetYaw, minYaw, std::max(minYaw, maxYaw));
  if (clampPitchAngle) targetPitch = std::clamp(targetPitch, minPitch, std::max(minPitch, maxPitch));
}

void OrbitController::pinchAndPan(const GestureTouch& a, const GestureTouch& b) {
  const float before = glm::length(a.previous() - b.previous());
  const float now = glm::length(a.position - b.position);
  if (before >= kMinPinchSpacing && now >= kMinPinchSpacing && before != now) {
    // Spreading the fingers from 100 to 200 pixels halves the distance, 10 to 5; pinching them
    // together raises it.
    targetDistance = std::clamp(targetDistance * before / now, minDistance, std::max(minDistance, maxDistance));
  }
  if (!allowPanning) return;
  // The average cancels equal and opposite movements, so a symmetric pinch does not pan.
  const Vec2 travel = (a.delta + b.delta) * 0.5f;
  if (travel == Vec2(0)) return;
  const SceneObject& cam = object();
  // Subtracted so that the pivot moves against the fingers and the view appears to be dragged
  // along with them.
  targetPanOffset -= (cam.right() * travel.x + cam.up() * travel.y) * panningSensitivity;
}

void OrbitController::lateUpdate() {
  const float dt = engine().time().deltaTime();
  // Exponential easing makes the result independent of how time is cut into frames: with smoothing
  // 5, one step of 0.1 s covers about 39% of the gap, and two of 0.05 s cover the same. Zero or
  // negative smoothing gives k = 0, so smoothed values stay where they are.
  const float k = 1.0f - std::exp(-std::max(0.0f, smoothing) * dt);
  const float motion = smoothMotion ? k : 1.0f;
  const float panning = smoothPanning ? k : 1.0f;
  yaw = approach(yaw, targetYaw, motion);
  pitch = approach(pitch, targetPitch, motion);
  distance = approach(distance, targetDistance, motion);
  panOffset += (targetPanOffset - panOffset) * panning;

  const Quat rot = math::euler(pitch, yaw, 0.0f);
  // Placed along the view axis, so this rotation is the one that looks at the pivot.
  object().setPosition(pivot() + rot * Vec3(0, 0, -distance));
  object().setRotation(rot);
}

void OrbitController::reflect(TypeBuilder<OrbitController>& t) {
  t.field("target", &OrbitController::target)
      .property("pivot", &OrbitController::pivot)
      .field("distance", &OrbitController::distance)
      .field("targetDistance", &OrbitController::targetDistance)
      .field("minDistance", &OrbitController::minDistance)
      .field("maxDistance", &OrbitController::maxDistance)
      .field("yaw", &OrbitController::yaw)
      .field("pitch", &OrbitController::pitch)
      .field("targetYaw", &OrbitController::targetYaw)
      .field("targetPitch", &OrbitController::targetPitch)
      .field("clampPitchAngle", &OrbitController::clampPitchAngle)
      .field("minPitch", &OrbitController::minPitch)
      .field("maxPitch", &OrbitController::maxPitch)
      .field("clampYawAngle", &OrbitController::clampYawAngle)
      .field("minYaw", &OrbitController::minYaw)
      .field("maxYaw", &OrbitController::maxYaw)
      .field("panOffset", &OrbitController::panOffset)
      .field("targetPanOffset", &OrbitController::targetPanOffset)
      .field("smoothMotion", &OrbitController::smoothMotion)
      .field("smoothPanning", &OrbitController::smoothPanning)
      .field("smoothing", &OrbitController::smoothing)
      .field("yawSensitivity", &OrbitController::yawSensitivity)
      .field("pitchSensitivity", &OrbitController::pitchSensitivity)
      .field("panningSensitivity", &OrbitController::panningSensitivity)
      .field("allowPanning", &OrbitController::allowPanning)
      .field("offsetFit", &OrbitController::offsetFit)
      .field("goFit", &OrbitController::goFit)
      .op("FitPhoto", &OrbitController::FitPhoto);
}

}  // namespace dolvik
