/*
 * Checks the orbit camera's angle rule as a plain function, then drives the app's main scene
 * without a display. The scene tests share a fixture that copies the app's assets, puts small
 * marker files over the copy and builds a headless platform on it. A test calls open() first,
 * because hub() looks up the controller that the loaded scene brings. After that the tests run
 * frames, and read the results from the controller, its cameras and the engine.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/tracking_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// ---------------------------------------------------------------- the camera moves' angles

struct AngleCase {
  const char* what;
  float angle;
  bool clamp;
  // The range has no effect when clamp is false.
  float min, max;
  float expected;
};

class OrbitAngleRule : public ::testing::TestWithParam<AngleCase> {};

// At most one turn is added or taken off, and this comes before clamping: 440 becomes 80 and is
// then held at 60. Exactly 360 or -360 is not wrapped. With the clamp off the angle comes back
// untouched, so even -370 stays.
TEST_P(OrbitAngleRule, WrapsOneTurnThenClampsOnlyWithTheClampOn) {
  const AngleCase& c = GetParam();
  EXPECT_FLOAT_EQ(clampOrbitAngle(c.angle, c.clamp, c.min, c.max), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, OrbitAngleRule,
                         ::testing::Values(AngleCase{"below -360 gets a turn added", -370, true, -90, 90, -10},
                                           AngleCase{"above 360 gets a turn taken off", 370, true, -90, 90, 10},
                                           AngleCase{"exactly -360 is kept, then clamped", -360, true, -400, 400, -360},
                                           AngleCase{"exactly 360 is kept, then clamped", 360, true, -90, 90, 90},
                                           AngleCase{"a wrapped angle is still clamped", 440, true, -10, 60, 60},
                                           AngleCase{"below the range", -25, true, -20, 20, -20},
                                           AngleCase{"above the range", 25, true, -20, 20, 20},
                                           AngleCase{"within the range", 10, true, -10, 80, 10},
                                           AngleCase{"clamp off leaves -370", -370, false, -90, 90, -370},
                                           AngleCase{"clamp off leaves 370", 370, false, -90, 90, 370},
                                           AngleCase{"clamp off leaves an angle past the range", 25, false, -20, 20,
                                                     25}));

// ---------------------------------------------------------------- the main scene

// The main scene on a copy of the app's assets whose marker dataset is the small test fixture.
class MainScene : public ::testing::Test {
 protected:
  MainScene() {
    registerAllTypes(reg);
    const std::filesystem::path src(DOLVIK_SOURCE_DIR);
    // Works on a copy so that the marker files written next replace the copied ones and leave the
    // source tree alone. They have to be written after the copy, which would otherwise collide
    // with them.
    std::filesystem::copy(src / "assets", assets.path(), std::filesystem::copy_options::recursive);
    const auto fixtures = src / "tests/scenarios/engine/assets/StreamingAssets";
    assets.write("StreamingAssets/Markers/Dolvik.xml", test::readFile(fixtures / "Dolvik.xml"));
    assets.write("StreamingAssets/Markers/Dolvik.dat", test::readFile(fixtures / "Dolvik.dat"));
    HeadlessPlatform::Options o;
    o.assetsDir = assets.path();
    o.dataDir = assets.path() / "data";
    platform = std::make_unique<HeadlessPlatform>(reg, o);
  }

  Engine& engine() { return platform->engine(); }
  void open() {
    engine().loadScene(SceneManagerCatalogueAR::kMainScene);
    platform->frame();
    // Ends only this helper when it fails; the calling test goes on. front() is evaluated only on
    // failure, so an empty list is never asked for its first line.
    ASSERT_TRUE(engine().diagnostics().lines().empty()) << engine().diagnostics().lines().front();
  }
  SceneManagerCatalogueAR& hub() {
    auto* h = singletonOf<SceneManagerCatalogueAR>(engine());
    // The ASSERT form cannot be used here, because it returns without a value and this function
    // returns a reference.
    EXPECT_NE(h, nullptr);
    return *h;
  }
  // Frames until the clock reads at least t.
  void runUntil(double t) {
    while (engine().time().time() < t - 1e-9) platform->frame();
  }

  // Registry and assets are declared ahead of the platform so that they outlive it when the
  // fixture is destroyed.
  TypeRegistry reg;
  test::TempDir assets;
  std::unique_ptr<HeadlessPlatform> platform;
};

TEST_F(MainScene, StartUpStopsTheBusyIndicatorThenTheArEngine) {
  engine().app().activityIndicator = true;  // as the scene loader leaves it
  open();
  struct Step {
    double time;
    bool indicator, blackScreen, arEngine;
  };
  // The times lie just before and just after the two changes, near 0.5 s and 1 s, so the rounding
  // of the clock to whole frames does not matter. They must ascend, since runUntil() can only move
  // forward.
  const std::vector<Step> steps = {
      {0.0, true, true, true},   {0.45, true, true, true},    {0.55, false, true, true},
      {0.95, false, true, true}, {1.05, false, false, false}, {2.0, false, false, false},
  };
  for (const Step& s : steps) {
    runUntil(s.time);
    SCOPED_TRACE("t = " + std::to_string(s.time));
    EXPECT_EQ(engine().app().activityIndicator, s.indicator);
    EXPECT_EQ(hub().canvasFondBlack->activeSelf(), s.blackScreen);
    SceneObject& ar = hub().cameraAR->object();
    // The engine and its error reporter are switched off together, in the same step that hides the
    // black screen.
    EXPECT_EQ(ar.getComponent<ArCameraEngine>()->enabled(), s.arEngine);
    EXPECT_EQ(ar.getComponent<ArInitErrorReporter>()->enabled(), s.arEngine);
    EXPECT_EQ(engine().app().targetFrameRate, 60);
  }
}

TEST_F(MainScene, ASecondControllerRemovesItsOwnObject) {
  open();
  SceneManagerCatalogueAR* first = &hub();
  SceneObject* extra = engine().createObject("Second Controller");
  extra->addComponent<SceneManagerCatalogueAR>();
  // The extra controller finds that one already exists and removes its whole object, not just
  // itself. The first stays the singleton, and nothing is reported.
  platform->frame();
  EXPECT_EQ(engine().findAny("Second Controller"), nullptr);
  EXPECT_EQ(singletonOf<SceneManagerCatalogueAR>(engine()), first);
  EXPECT_TRUE(engine().diagnostics().lines().empty());
}

TEST_F(MainScene, TheHouseIsAddedOnceAndRemoved) {
  open();
  auto housesLoaded = [this] {
    int n = 0;
    for (Scene* s : engine().loadedScenes()) n += s->name() == SceneManagerCatalogueAR::kHouseScene ? 1 : 0;
    return n;
  };
  hub().GoToHouseMode3D();
  platform->frame();
  // The second request, one frame after the first, must not load another copy: the count stays at
  // 1. The main scene also stays loaded, so the house is added to it and does not replace it.
  hub().GoToHouseMode3D();
  platform->frames(2);
  EXPECT_EQ(housesLoaded(), 1);
  EXPECT_NE(engine().sceneByName(SceneManagerCatalogueAR::kMainScene), nullptr);
  hub().BackEditMode();
  platform->frames(2);
  EXPECT_EQ(housesLoaded(), 0);
}

// The orbit camera of the 3D view frames a placed model with its own field of view.
struct FitCase {
  const char* what;
  float fieldOfView;
  float offsetFit;
  Vec3 modelPosition;
  std::vector<Bounds> pieces;  // local boxes, each on a child at the model's origin
  // The expected centre includes the model's position, while the boxes in pieces are relative to
  // it.
  Vec3 centre;
  float largestSide;
};

// Printed by its name, so that the listed test names stay the same from run to run.
[[maybe_unused]] void PrintTo(const FitCase& c, std::ostream* os) { *os << c.what; }

// Uses WithParamInterface because MainScene is already a test fixture; TestWithParam would bring
// in a second Test base.
class MainSceneFraming : public MainScene, public ::testing::WithParamInterface<FitCase> {};

TEST_P(MainSceneFraming, DistanceFitsTheLargestSideOfTheBox) {
  const FitCase& c = GetParam();
  open();
  SceneManagerCatalogueAR& h = hub();
  // The orbit script has to sit on the 3D camera's object, since the test sets the field of view
  // on that camera and expects the script to fit with it.
  ASSERT_EQ(&h.orbitScript->object(), &h.camera3D->object());
  h.camera3D->fieldOfView = c.fieldOfView;
  h.orbitScript->offsetFit = c.offsetFit;

  SceneObject* model = engine().createObject("Model", h.spawnProduct.get());
  model->setPosition(c.modelPosition);
  for (const Bounds& b : c.pieces) {
    engine().createObject("Piece", model)->addComponent<MeshRenderer>()->localBounds = b;
  }
  h.orbitScript->FitPhoto(model);

  // Half the side over the tangent of half the view angle, times the margin; 0.017453292 turns
  // degrees into radians. The tall stove gives 1.2 * 2 / (2 * tan 30°), about 2.08.
  const float expected = c.offsetFit * c.largestSide / (2.0f * std::tan(c.fieldOfView * 0.5f * 0.017453292f));
  EXPECT_NEAR(h.orbitScript->targetDistance, expected, 1e-4f) << c.what;
  EXPECT_EQ(h.orbitScript->goFit.get(), model);
  // Clears the panning, both current and target, so that pivot() gives the centre of the fitted
  // box alone.
  h.orbitScript->targetPanOffset = h.orbitScript->panOffset = Vec3(0);
  const Vec3 pivot = h.orbitScript->pivot();
  EXPECT_NEAR(pivot.x, c.centre.x, 1e-4f) << c.what;
  EXPECT_NEAR(pivot.y, c.centre.y, 1e-4f) << c.what;
  EXPECT_NEAR(pivot.z, c.centre.z, 1e-4f) << c.what;
}

// Boxes are given as centre and size. The piece at x = 3 with width 1 ends at 3.5, and the box
// starts at the model's 0, so its side is 3.5 and its centre 1.75. The hood ends at 2 + 0.3 = 2.3,
// which beats its width of 1.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainSceneFraming,
    ::testing::Values(
        // A 1 m cube standing on the floor at 50°: the classic 1 / (2 tan 25°).
        FitCase{"unit cube", 50, 1.0f, {0, 0, 0}, {Bounds({0, 0.5f, 0}, {1, 1, 1})}, {0, 0.5f, 0}, 1.0f},
        // The tallest side decides, with the margin.
        FitCase{"tall stove", 60, 1.2f, {0, 0, 0}, {Bounds({0, 1, 0}, {0.8f, 2, 0.5f})}, {0, 1, 0}, 2.0f},
        // The box starts at the model's own position, so a piece off to the side stretches it.
        FitCase{
            "piece beside the origin", 50, 1.0f, {0, 0, 0}, {Bounds({3, 0.5f, 0}, {1, 1, 1})}, {1.75f, 0.5f, 0}, 3.5f},
        // Several pieces: the box holds them all; a wider field of view comes closer.
        FitCase{"stove and hood",
                80,
                1.5f,
                {1, 0, 0},
                {Bounds({0, 0.5f, 0}, {1, 1, 1}), Bounds({0, 2, 0}, {1.4f, 0.6f, 0.8f})},
                {1, 1.15f, 0},
                2.3f}),
    // Named by their case.
    [](const ::testing::TestParamInfo<FitCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name) {
        // GoogleTest allows only letters, digits and underscores in these names, so "unit cube"
        // becomes "unit_cube". The cast is needed because isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace dolvik::app
