/*
 * Turns the rig to the phone's orientation every frame. update() takes the compass heading as the
 * yaw, gets a target rotation from the gyroscope or, without one, from the accelerometer, and
 * moves the rig towards it. Both sensor paths end in withYawAndPitch, which turns the view about
 * the vertical and then corrects its pitch.
 */
#include "app/staging/fpv_gyro_accel_script.hpp"

#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

namespace gyro {

// Two linear pieces that meet at π/2. With p = -30 they join at A = 120: the first gives 120 / 240
// of π, the second 60 / 120 of π. The offset must lie strictly between -90 and 90, as a divisor
// becomes zero at either end.
float pitchCorrectionPhase(float A, float pitchOffset) {
  const float p = pitchOffset;
  if (A <= 90.0f - p) return (A * kPiOver180 * kPi) / (kPi - kPiOver90 * p);
  return ((A + 2.0f * p) * kPiSquaredOver180) / (kPi + kPiOver90 * p);
}

float pitchCorrectionDegrees(float A, float pitchOffset) {
  // The sine is taken in double and rounded, as the engine's float sine is.
  const auto s = static_cast<float>(std::sin(static_cast<double>(pitchCorrectionPhase(A, pitchOffset))));
  // With an offset of -30 a view at A = 120 is raised by the full 30 degrees to the horizon, while
  // a view straight up or down is not shifted at all.
  return pitchOffset * (s * s);
}

Quat withYawAndPitch(const Quat& sensor, float yawOffset, float pitchOffset) {
  // Multiplied from the left, the yaw turns about the scene's vertical, not the phone's own axis.
  Quat q = math::angleAxis(yawOffset, math::kUp) * sensor;
  const Vec3 f = q * math::kForward;
  // Horizontal and square to the view, so the correction changes pitch only. It vanishes for a
  // vertical view, where the correction angle goes to zero too.
  const Vec3 axis = glm::cross(math::kUp, f);
  const float A = math::angle(math::kUp, f);
  return math::angleAxis(pitchCorrectionDegrees(A, pitchOffset), axis) * q;
}

Quat gyroscopeRotation(const Quat& attitude, float yawOffset, float pitchOffset) {
  // The device's right-handed attitude into the scene's left-handed frame, a camera looking
  // along the back of the phone.
  const Quat toScene(0.5f, 0.5f, 0.5f, -0.5f);  // (x, y, z, w) = (0.5, 0.5, -0.5, 0.5)
  // The constructor takes w first, the notes give it last; this is a half turn about z.
  const Quat flip(0.0f, 0.0f, 0.0f, 1.0f);      // (0, 0, 1, 0)
  return withYawAndPitch(toScene * attitude * flip, yawOffset, pitchOffset);
}

Quat accelerometerRotation(Vec3 a, float yawOffset, float pitchOffset) {
  // A reading of (0, -1, 0) becomes (0, 1, 0), which gives zero tilt and roll. Gravity tells
  // nothing of the heading, hence the 0 between them.
  const Vec3 g(-a.x, -a.y, a.z);
  const float roll = relativeAngleAroundAxis(math::kUp, g, math::kForward);
  const float tilt = relativeAngleAroundAxis(math::kUp, g, math::kRight);
  return withYawAndPitch(math::euler(tilt, 0.0f, roll), yawOffset, pitchOffset);
}

float relativeAngleAroundAxis(Vec3 v1, Vec3 v2, Vec3 n) {
  n = math::normalizeSafe(n);
  const Vec3 a = glm::cross(glm::cross(n, v1), n);
  const Vec3 b = glm::cross(glm::cross(n, v2), n);
  const float unsignedAngle = math::angle(a, b);
  // The cross product tells the side: from (0, 0, 1) to (1, 0, 0) about (0, 1, 0) it points along
  // n, and the result is -90; swapped, it is 90.
  return math::angle(glm::cross(a, b), n) < 90.0f ? -unsignedAngle : unsignedAngle;
}

}  // namespace gyro

void FPV_GyroAccelScript::start() {
  Gyroscope& g = engine().input().gyro;
  if (!g.supported) return;
  g.enabled = true;
  g.updateInterval = kGyroUpdateInterval;
}

void FPV_GyroAccelScript::onApplicationPause(bool paused) {
  pauseGame = paused;
  Gyroscope& g = engine().input().gyro;
  if (g.supported) g.enabled = !paused;
}

Quat FPV_GyroAccelScript::ReadGyroscopeRotation() const {
  return gyro::gyroscopeRotation(engine().input().gyro.attitude, yawOffset, pitchOffset);
}

Quat FPV_GyroAccelScript::ReadAccelerometerRotation() const {
  return gyro::accelerometerRotation(engine().input().acceleration(), yawOffset, pitchOffset);
}

void FPV_GyroAccelScript::update() {
  SceneObject& rig = object();
  rig.setLocalPosition(Vec3(0, kEyeHeight, 0));
  const Input& input = engine().input();
  yawOffset = input.compass.magneticHeading;
  const Quat current = rig.rotation();
  if (input.gyro.supported) {
    const Quat q = ReadGyroscopeRotation();
    // A turn of a degree or more is taken over at once; a smaller one, the jitter of a phone
    // held still, only by its fraction of a degree.
    rig.setRotation(math::slerp(current, q, math::angle(current, q)));
  } else {
    // A fixed share per frame: at 0.2, about half the gap to a steady target is left after three
    // frames.
    rig.setRotation(math::slerp(current, ReadAccelerometerRotation(), accelerometerSmoothFactor));
  }
}

void FPV_GyroAccelScript::SetForwardLookingDirection(Vec3 dir) {
  // A zero vector has no direction, so both offsets stay.
  if (dir == Vec3(0)) return;
  yawOffset = gyro::relativeAngleAroundAxis(dir, math::kForward, math::kUp);
  pitchOffset = math::angle(dir, math::kUp) - 90.0f;
}

void FPV_GyroAccelScript::reflect(TypeBuilder<FPV_GyroAccelScript>& t) {
  using F = FPV_GyroAccelScript;
  t.field("pitchOffset", &F::pitchOffset)
      .field("yawOffset", &F::yawOffset)
      .field("gyroSmoothFactor", &F::gyroSmoothFactor)
      .field("accelerometerSmoothFactor", &F::accelerometerSmoothFactor)
      .field("pauseGame", &F::pauseGame)
      .op("ReadGyroscopeRotation", &F::ReadGyroscopeRotation)
      .op("ReadAccelerometerRotation", &F::ReadAccelerometerRotation)
      .opFn("relativeAngleAroundAxis",
            [](F&, Vec3 v1, Vec3 v2, Vec3 n) { return gyro::relativeAngleAroundAxis(v1, v2, n); })
      .op("AddYawOffsetToGyroscope", &F::AddYawOffsetToGyroscope)
      .op("AddPitchOffsetToGyroscope", &F::AddPitchOffsetToGyroscope)
      .op("SetForwardLookingDirection", &F::SetForwardLookingDirection);
}

}  // namespace dolvik::app
