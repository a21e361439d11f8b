#pragma once
// The gyroscope rig of the gyroscope view: every frame it turns its object (the parent of the
// AR camera, 1.5 m above the floor) to the device attitude, with the compass heading as the
// yaw and a pitch correction that makes a phone held pitchOffset below the horizon look
// straight ahead. Without a gyroscope the accelerometer gives tilt and roll. The view-mode
// controller enables it in the gyroscope view while the image is not frozen.
//
// The sensor arithmetic is free functions, in single precision as the rig computes it.

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

namespace gyro {

// The constants of the pitch correction, as single-precision values.
inline constexpr float kPi = 3.1415927f;
inline constexpr float kPiOver180 = 0.017453292f;
inline constexpr float kPiOver90 = 0.034906585f;
inline constexpr float kPiSquaredOver180 = 0.054831136f;

// The phase θ of the correction for a view A degrees from straight up: π/2 at A = 90 − p,
// 0 straight up, π straight down.
[[nodiscard]] float pitchCorrectionPhase(float A, float pitchOffset);
// The correction in degrees, pitchOffset × sin²θ.
[[nodiscard]] float pitchCorrectionDegrees(float A, float pitchOffset);
// The compass yaw and the pitch correction applied to a sensor orientation.
[[nodiscard]] Quat withYawAndPitch(const Quat& q, float yawOffset, float pitchOffset);
// The view orientation for a device attitude.
[[nodiscard]] Quat gyroscopeRotation(const Quat& attitude, float yawOffset, float pitchOffset);
// The view orientation for an accelerometer reading.
[[nodiscard]] Quat accelerometerRotation(Vec3 acceleration, float yawOffset, float pitchOffset);
// The signed angle in degrees from v1 to v2 about n, both projected across n.
[[nodiscard]] float relativeAngleAroundAxis(Vec3 v1, Vec3 v2, Vec3 n);

}  // namespace gyro

class FPV_GyroAccelScript : public Component {
 public:
  static constexpr float kEyeHeight = 1.5f;
  static constexpr float kGyroUpdateInterval = 0.0001f;

  float pitchOffset = -30;
  float yawOffset = 0;
  float gyroSmoothFactor = 0.5f;
  float accelerometerSmoothFactor = 0.2f;
  bool pauseGame = false;

  void start() override;
  void update() override;
  void onApplicationPause(bool paused) override;

  [[nodiscard]] Quat ReadGyroscopeRotation() const;
  [[nodiscard]] Quat ReadAccelerometerRotation() const;
  [[nodiscard]] static float relativeAngleAroundAxis(Vec3 v1, Vec3 v2, Vec3 n) {
    return gyro::relativeAngleAroundAxis(v1, v2, n);
  }
  void AddYawOffsetToGyroscope(float yawToAdd) { yawOffset += yawToAdd; }
  void AddPitchOffsetToGyroscope(float PitchToAdd) { pitchOffset += PitchToAdd; }
  void SetForwardLookingDirection(Vec3 dir);

  static void reflect(TypeBuilder<FPV_GyroAccelScript>& t);
};

}  // namespace dolvik::app
