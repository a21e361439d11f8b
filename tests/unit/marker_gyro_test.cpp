#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/staging/ar_options.hpp"
#include "app/staging/ar_scene_helpers.hpp"
#include "app/staging/fpv_gyro_accel_script.hpp"
#include "app/staging/user_gyro_position.hpp"
#include "platform/core/math.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/tracking_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// Quaternions are compared up to sign: q and -q turn alike.
::testing::AssertionResult sameRotation(const Quat& expected, const Quat& actual, float tolerance = 1e-5f) {
  const float d = std::fabs(glm::dot(expected, actual));
  if (std::fabs(1.0f - d) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                                       << expected.w << "), found (" << actual.x << ", " << actual.y << ", " << actual.z
                                       << ", " << actual.w << ")";
}

// The device attitude that the rig reads as the view `view` before its yaw and pitch.
Quat attitudeFor(const Quat& view) {
  const Quat toScene(0.5f, 0.5f, 0.5f, -0.5f);
  const Quat flip(0.0f, 0.0f, 0.0f, 1.0f);
  return glm::inverse(toScene) * view * glm::inverse(flip);
}

// ---------------------------------------------------------------- the pitch correction

TEST(PitchCorrection, ConstantsAreTheSinglePrecisionValues) {
  constexpr double pi = std::numbers::pi;
  EXPECT_EQ(gyro::kPi, static_cast<float>(pi));
  EXPECT_EQ(gyro::kPiOver180, static_cast<float>(pi / 180));
  EXPECT_EQ(gyro::kPiOver90, static_cast<float>(pi / 90));
  EXPECT_EQ(gyro::kPiSquaredOver180, static_cast<float>(pi * pi / 180));
}

TEST(PitchCorrection, FullAtThirtyBelowTheHorizonAndNoneStraightUpOrDown) {
  // Exact in single precision: straight up the phase is 0, and at 120° from up its sine
  // rounds to 1, so the whole offset applies.
  EXPECT_EQ(gyro::pitchCorrectionPhase(0.0f, -30.0f), 0.0f);
  EXPECT_EQ(gyro::pitchCorrectionDegrees(0.0f, -30.0f), 0.0f);
  EXPECT_EQ(gyro::pitchCorrectionDegrees(120.0f, -30.0f), -30.0f);
  // Straight down the phase is π as the single-precision constants make it, whose sine is
  // not quite 0.
  EXPECT_FLOAT_EQ(gyro::pitchCorrectionPhase(180.0f, -30.0f), gyro::kPi);
  EXPECT_NEAR(gyro::pitchCorrectionDegrees(180.0f, -30.0f), 0.0f, 1e-6f);
}

TEST(PitchCorrection, BothBranchesMeetAtNinetyMinusTheOffset) {
  for (float p : {-30.0f, -10.0f, 0.0f, 20.0f}) {
    const float boundary = 90.0f - p;
    const float above = ((boundary + 2.0f * p) * gyro::kPiSquaredOver180) / (gyro::kPi + gyro::kPiOver90 * p);
    EXPECT_FLOAT_EQ(gyro::pitchCorrectionPhase(boundary, p), gyro::kPi / 2) << p;
    EXPECT_FLOAT_EQ(above, gyro::kPi / 2) << p;
    // Just past the boundary the second branch is taken, and goes on from π/2.
    const float past = std::nextafter(boundary, 200.0f);
    EXPECT_GE(gyro::pitchCorrectionPhase(past, p), gyro::pitchCorrectionPhase(boundary, p) - 1e-6f) << p;
  }
}

TEST(PitchCorrection, SinglePrecisionStaysWithinAFewUlpsOfTheExactPhase) {
  for (float p : {-30.0f, -45.0f, 15.0f}) {
    for (float A = 0; A <= 180.0f; A += 0.5f) {
      const double a = A, q = p;
      const double exact =
          a <= 90 - q ? (std::numbers::pi / 2) * a / (90 - q) : (std::numbers::pi / 2) * (a + 2 * q) / (90 + q);
      const float got = gyro::pitchCorrectionPhase(A, p);
      EXPECT_NEAR(got, exact, 4 * std::numeric_limits<float>::epsilon() * std::max(1.0, exact)) << A << " " << p;
    }
  }
}

struct ViewCase {
  const char* what;
  float pitch;     // degrees below the horizon of the view the phone gives
  float expected;  // degrees below the horizon after the correction
};

class GyroscopeView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(GyroscopeView, PitchCorrectedAsThePhoneIsHeld) {
  const ViewCase& c = GetParam();
  const Quat q = gyro::gyroscopeRotation(attitudeFor(math::euler(c.pitch, 0, 0)), 0.0f, -30.0f);
  EXPECT_TRUE(sameRotation(math::euler(c.expected, 0, 0), q)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, GyroscopeView,
                         ::testing::Values(ViewCase{"straight down", 90, 90}, ViewCase{"straight up", -90, -90},
                                           ViewCase{"30 degrees below: level", 30, 0},
                                           ViewCase{"60 degrees below: half the offset", 60, 45},
                                           ViewCase{"level: lifted by 30 sin^2(3pi/8)", 0, -25.606602f}));

TEST(GyroscopeView, CompassYawTurnsAboutTheVerticalOnly) {
  const Quat q = gyro::gyroscopeRotation(attitudeFor(math::euler(30, 0, 0)), 40.0f, -30.0f);
  EXPECT_TRUE(sameRotation(math::euler(0, 40, 0), q));
}

TEST(RelativeAngleAroundAxis, SignedAboutTheAxis) {
  EXPECT_FLOAT_EQ(gyro::relativeAngleAroundAxis(math::kUp, math::kRight, math::kForward), 90.0f);
  EXPECT_FLOAT_EQ(gyro::relativeAngleAroundAxis(math::kUp, -math::kRight, math::kForward), -90.0f);
  // Only what lies across the axis counts.
  EXPECT_FLOAT_EQ(gyro::relativeAngleAroundAxis(math::kUp, Vec3(1, 0, 5), math::kForward), 90.0f);
  EXPECT_FLOAT_EQ(gyro::relativeAngleAroundAxis(math::kUp, math::kUp, math::kForward * 3.0f), 0.0f);
}

TEST(AccelerometerView, UprightPhoneLooksAheadWithThePitchCorrection) {
  // Held upright, gravity runs down the phone: no tilt, no roll; the level view gets the
  // correction of a level view.
  const Quat q = gyro::accelerometerRotation(Vec3(0, -1, 0), 0.0f, -30.0f);
  EXPECT_TRUE(sameRotation(math::euler(-25.606602f, 0, 0), q));
  // Gravity along the phone's width: a quarter turn of roll, here without a pitch offset.
  const Quat rolled = gyro::accelerometerRotation(Vec3(-1, 0, 0), 0.0f, 0.0f);
  EXPECT_TRUE(sameRotation(math::euler(0, 0, 90), rolled));
}

// ---------------------------------------------------------------- the gaze marker's turn

TEST(GazeMarkerTurn, FacesAwayFromTheCameraAboutTheVerticalOnly) {
  Quat q;
  ASSERT_TRUE(UserGyroPosition::yawTowards(Vec3(0, -1.5f, 2), math::kForward, q));
  EXPECT_TRUE(sameRotation(math::identity(), q));
  ASSERT_TRUE(UserGyroPosition::yawTowards(Vec3(2, -1.5f, 0), math::kRight, q));
  EXPECT_TRUE(sameRotation(math::euler(0, 90, 0), q));
  EXPECT_NEAR(q.x, 0.0f, 1e-7f);
  EXPECT_NEAR(q.z, 0.0f, 1e-7f);
}

// ---------------------------------------------------------------- dataset names

TEST(DatasetName, DropsTheFoldersAndTheExtensionOnly) {
  EXPECT_EQ(datasetNameOfFile("Dolvik.xml"), "Dolvik");
  EXPECT_EQ(datasetNameOfFile("Markers/Dolvik.xml"), "Dolvik");
  // A name ending in letters of ".xml" keeps them.
  EXPECT_EQ(datasetNameOfFile("Portal.xml"), "Portal");
  EXPECT_EQ(datasetNameOfFile("Small.xml"), "Small");
  EXPECT_EQ(datasetNameOfFile(""), "");
}

// ---------------------------------------------------------------- the last word in a pass

struct PassLog {
  std::vector<std::string> order;
};

class LateMover : public Component {
 public:
  PassLog* log = nullptr;
  void lateUpdate() override { log->order.push_back(object().name()); }
};

class LastLateMover : public LateMover {
 public:
  static void reflect(TypeBuilder<LastLateMover>& t) { t.info().runsLast = true; }
};

TEST(RunsLast, ComesAfterComponentsMadeLaterInTheAfterUpdatePass) {
  TypeRegistry reg;
  registerAllTypes(reg);
  registerComponent<LateMover>(reg, "LateMover");
  registerComponent<LastLateMover>(reg, "LastLateMover");
  test::TempDir assets;
  HeadlessPlatform::Options o;
  o.assetsDir = assets.path();
  o.dataDir = assets.path() / "data";
  HeadlessPlatform platform(reg, o);
  Engine& engine = platform.engine();

  PassLog log;
  engine.createObject("last, made first")->addComponent<LastLateMover>()->log = &log;
  engine.createObject("first")->addComponent<LateMover>()->log = &log;
  engine.createObject("last, made second")->addComponent<LastLateMover>()->log = &log;
  engine.createObject("second")->addComponent<LateMover>()->log = &log;
  platform.frame();
  EXPECT_EQ(log.order, (std::vector<std::string>{"first", "second", "last, made first", "last, made second"}));
  // The gaze floor marker is such a type.
  EXPECT_TRUE(reg.find<UserGyroPosition>()->runsLast);
}

// ---------------------------------------------------------------- a scene without AR

TEST(NoARPlease, SwitchesTheMainCamerasArComponentsOffOnItsFirstRun) {
  TypeRegistry reg;
  registerAllTypes(reg);
  test::TempDir assets;
  HeadlessPlatform::Options o;
  o.assetsDir = assets.path();
  o.dataDir = assets.path() / "data";
  HeadlessPlatform platform(reg, o);
  Engine& engine = platform.engine();

  auto arCamera = [&engine](const char* name, bool main) {
    SceneObject* cam = engine.createObject(name);
    cam->setActive(false);
    if (main) cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->addComponent<ArCameraEngine>();
    cam->addComponent<CameraImageBackground>();
    cam->addComponent<ArInitErrorReporter>();
    cam->setActive(true);
    return cam;
  };
  SceneObject* main = arCamera("Main Camera", true);
  SceneObject* other = arCamera("Other Camera", false);
  engine.createObject("NoAR")->addComponent<NoARPlease>();
  platform.frame();

  EXPECT_FALSE(main->getComponent<ArCameraEngine>()->enabled());
  EXPECT_FALSE(main->getComponent<CameraImageBackground>()->enabled());
  EXPECT_FALSE(main->getComponent<ArInitErrorReporter>()->enabled());
  EXPECT_TRUE(other->getComponent<ArCameraEngine>()->enabled());
  EXPECT_TRUE(other->getComponent<CameraImageBackground>()->enabled());
  EXPECT_TRUE(main->getComponent<Camera>()->enabled());
}

}  // namespace
}  // namespace dolvik::app
