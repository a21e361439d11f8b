#pragma once
// A camera that orbits a point: one finger turns it, two fingers pinch to zoom and drag to
// pan, and FitPhoto frames an object.
//
// Input (update): a one-finger drag adds its travel in pixels times the sensitivities to
// targetYaw (x) and targetPitch (y; dragging up lowers the pitch), each clamped to its range
// when its clamp is on. With two fingers, the change in their spacing scales targetDistance
// (spreading them to twice the spacing halves it), clamped to [minDistance, maxDistance], and
// the travel of their midpoint moves targetPanOffset in the camera's right/up plane by
// panningSensitivity metres per pixel, against the fingers, so the scene follows them (when
// allowPanning). Fingers that come down over the interface are ignored.
//
// Placement (lateUpdate): yaw, pitch and distance move towards their targets when smoothMotion
// is on, panOffset when smoothPanning is on, each frame covering the fraction
// 1 - exp(-smoothing * deltaTime) of what is left (about smoothing * deltaTime for short
// frames, never overshooting); with the switch off they take the target at once. The camera
// then sits at pivot + euler(pitch, yaw, 0) * (0, 0, -distance), looking at the pivot.
//
// The clamps apply to finger input only: targets set by scripts or by FitPhoto are kept as
// given.

#include "platform/core/math.hpp"
#include "platform/gestures/gesture_touches.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class OrbitController : public Component {
 public:
  Ref<SceneObject> target;  // orbited; empty: the world origin
  float distance = 5.0f;
  float targetDistance = 5.0f;
  float minDistance = 0.5f;
  float maxDistance = 20.0f;
  float yaw = 0.0f;  // degrees
  float pitch = 20.0f;
  float targetYaw = 0.0f;
  float targetPitch = 20.0f;
  bool clampPitchAngle = true;
  float minPitch = -10.0f;
  float maxPitch = 80.0f;
  bool clampYawAngle = false;
  float minYaw = -180.0f;
  float maxYaw = 180.0f;
  Vec3 panOffset{0};
  Vec3 targetPanOffset{0};
  bool smoothMotion = true;
  bool smoothPanning = true;
  float smoothing = 8.0f;
  float yawSensitivity = 0.2f;        // degrees per pixel
  float pitchSensitivity = 0.2f;      // degrees per pixel
  float panningSensitivity = 0.005f;  // metres per pixel
  bool allowPanning = true;
  float offsetFit = 1.2f;  // margin when framing: 1 fits the largest side of the box exactly
  Ref<SceneObject> goFit;  // the last object framed

  // The point orbited: the framed point while the target is the one it was framed with,
  // otherwise the target's position; plus the current pan offset.
  [[nodiscard]] Vec3 pivot() const;

  // Frames an object and everything active beneath it: the box starts as a point at the
  // object's position and grows over the bounds of every renderer of the object and its active
  // descendants. The orbit point moves to the box's centre, the pan target returns to zero,
  // and targetDistance becomes offsetFit * (largest side) / (2 * tan(fieldOfView / 2)) with
  // the field of view of the Camera on this object (60 degrees without one), unclamped.
  void FitPhoto(SceneObject* go);

  void update() override;
  void lateUpdate() override;
  void onDisable() override { touches_.clear(); }

  static void reflect(TypeBuilder<OrbitController>& t);

 private:
  void turn(Vec2 pixels);
  void pinchAndPan(const GestureTouch& a, const GestureTouch& b);

  GestureTouches touches_;
  bool framed_ = false;
  Vec3 framedPoint_{0};
  Ref<SceneObject> framedWith_;  // the target when framing happened
};

}  // namespace dolvik
