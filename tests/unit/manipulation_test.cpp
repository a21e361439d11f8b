/*
 * Tests the staging tools by which a user places a model, a photo and the lighting. The plain
 * functions for fit distance, quarter turns, framing and pinching are checked directly against
 * worked values. The components run in small JSON scenes loaded by OneScene, where a test changes
 * input or a field, runs a frame and reads the objects back. Touches are queued first and take
 * effect at the next frame, so the order of queueing, frame and check matters throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_types.hpp"
#include "app/staging/camera_image_helpers.hpp"
#include "app/staging/light_adjustments.hpp"
#include "app/staging/move_touch_y.hpp"
#include "app/staging/photo_background.hpp"
#include "app/staging/touch_frames.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/light.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// Two rotations are the same when their quaternions are equal up to sign.
bool sameRotation(const Quat& a, const Quat& b) {
  // A quaternion and its negative describe one rotation, hence the absolute value. Both must have
  // unit length, as the dot product is then the cosine of half the angle between them; the
  // tolerance lets through about half a degree.
  const float d = std::fabs(glm::dot(a, b));
  return std::fabs(d - 1.0f) < 1e-5f;
}

// ---------------------------------------------------------------- the photo fit

struct FitCase {
  float largest, fov, expected;
};

// Carries no state; it gives the table of cases below a suite to run under.
class PhotoFit : public ::testing::TestWithParam<FitCase> {};

// The distance is half the largest dimension over the tangent of half the view angle: for 8 and 60
// degrees, 4 / 0.57735 = 6.9282.
TEST_P(PhotoFit, PutsTheLargestDimensionAcrossTheVerticalView) {
  const FitCase& c = GetParam();
  EXPECT_FLOAT_EQ(photoFitDistance(c.largest, c.fov), c.expected);
  // In single precision as the fit does it, the distance times the view's half-height ratio is
  // half the photo.
  const float t = std::tan(c.fov * 0.5f * 0.017453292f);
  // Turns the result back into a size, so the formula is checked as well as the table. The literal
  // above is pi / 180, degrees to radians.
  EXPECT_FLOAT_EQ(photoFitDistance(c.largest, c.fov) * 2.0f * t, c.largest);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotoFit,
                         ::testing::Values(FitCase{2.0f, 90.0f, 1.0f},        // tan 45° is 1
                                           FitCase{8.0f, 60.0f, 6.9282031f},  // 4 / tan 30°
                                           FitCase{1.0f, 53.130102f, 1.0f},   // tan 26.57° is 1/2
                                           FitCase{0.0f, 60.0f, 0.0f}));      // no size, no distance

TEST(PhotoFit, QuarterTurnsFollowTheirTableAndComeRoundInFour) {
  const Vec3 table[4] = {{0, 90, -90}, {90, 180, 0}, {180, 90, -90}, {270, 180, -180}};
  std::int32_t level = 0;
  // Eight presses go round the table twice, which shows that level 3 leads back to 0.
  for (int press = 0; press < 8; ++press) {
    Vec3 rotation;
    // Starts outside the valid levels, so a call that left it unset would be noticed.
    std::int32_t next = -1;
    ASSERT_TRUE(quarterTurn(level, rotation, next));
    EXPECT_EQ(rotation, table[press % 4]) << "press " << press;
    EXPECT_EQ(next, (press + 1) % 4);
    level = next;
  }
  // Each step leaves the photo facing the background camera (its normal, +y, towards -z).
  for (const Vec3& r : table) {
    const Vec3 normal = math::euler(r) * Vec3(0, 1, 0);
    EXPECT_NEAR(normal.z, -1.0f, 1e-6f) << r.x << "," << r.y << "," << r.z;
  }
  // Successive steps are quarter turns of one another.
  for (int i = 0; i < 4; ++i) {
    // The index wraps, so the step from the last entry back to the first is measured too.
    EXPECT_NEAR(math::angle(math::euler(table[i]), math::euler(table[(i + 1) % 4])), 90.0f, 1e-3f);
  }
  Vec3 rotation;
  std::int32_t next = 0;
  // Levels outside 0 to 3 are refused with false, on which PivoterPhoto relies in a later test to
  // leave the photo alone.
  EXPECT_FALSE(quarterTurn(4, rotation, next));
  EXPECT_FALSE(quarterTurn(-1, rotation, next));
  // A full turn added to y changes nothing, although a quaternion works with half angles and may
  // come out negated. This is the case that sameRotation takes the absolute value for.
  EXPECT_TRUE(sameRotation(math::euler(table[0]), math::euler(table[0] + Vec3(0, 360, 0))));
}

// ---------------------------------------------------------------- the framing distance

TEST(FieldOfView, KeepsTwiceTheOffsetFramed) {
  // The distance is offset / tan(fov / 2). The view there is 2 * distance * tan(fov / 2) high,
  // which is twice the offset: for 1 and 50 degrees, 1 / 0.4663 = 2.1445.
  EXPECT_FLOAT_EQ(framingDistance(1.0f, 50.0f), 1.0f / std::tan(25.0f * 0.017453292f));
  EXPECT_NEAR(framingDistance(1.0f, 50.0f), 2.1445f, 1e-4f);
  EXPECT_FLOAT_EQ(framingDistance(1.0f, 90.0f), 1.0f);
  EXPECT_FLOAT_EQ(framingDistance(2.0f, 90.0f), 2.0f);
}

// ---------------------------------------------------------------- the pinch rule

struct PinchCase {
  const char* what;
  float scale, spread, expected;
};

class PinchRule : public ::testing::TestWithParam<PinchCase> {};

TEST_P(PinchRule, OfThePlacedModel) {
  const PinchCase& c = GetParam();
  // The spread times 0.002 is added to each axis, so -100 pixels turn 5 into 4.8. The limits 5 and
  // 40 are compared with the length of the scale vector, which is 1.732 times one axis, and before
  // the step: 2.89 is just long enough to shrink, though the result of 2.87 is only 4.97 long.
  const Vec3 out = pinchScale(Vec3(c.scale), c.spread, 0.002f, 5.0f, 40.0f);
  EXPECT_FLOAT_EQ(out.x, c.expected) << c.what;
  EXPECT_EQ(out.x, out.y);
  EXPECT_EQ(out.x, out.z);
}

// Above the ceiling the two slow spreads, of 1 and 0.5 pixels, still grow the model while the one
// of 100 does not, so the ceiling holds back fast spreads alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinchRule,
    ::testing::Values(PinchCase{"closing above the floor shrinks", 5.0f, -100.0f, 4.8f},
                      PinchCase{"closing at the floor (2.89 is 5.005 long) still shrinks once", 2.89f, -10.0f, 2.87f},
                      PinchCase{"closing below the floor does nothing", 2.88f, -10.0f, 2.88f},
                      PinchCase{"a fast spread below the ceiling grows", 23.0f, 100.0f, 23.2f},
                      PinchCase{"a fast spread at the ceiling (23.1 is 40.01 long) does nothing", 23.1f, 100.0f, 23.1f},
                      PinchCase{"a one-pixel spread grows past the ceiling", 30.0f, 1.0f, 30.002f},
                      PinchCase{"a half-pixel spread grows past it by half as much", 30.0f, 0.5f, 30.001f},
                      PinchCase{"no spread changes nothing", 10.0f, 0.0f, 10.0f}));

TEST(TouchFrame, SpreadIsTheDistanceNowLessOneFrameBefore) {
  Input input;
  input.queueTouch(0, TouchPhase::Began, {100, 100});
  input.queueTouch(1, TouchPhase::Began, {100, 400});
  input.beginFrame();
  input.queueTouch(1, TouchPhase::Moved, {500, 100});
  // The second frame makes the first positions the previous ones. Finger 0 has no event in it and
  // so counts as resting, yet its place still enters both distances.
  input.beginFrame();
  const TouchFrame f = readTouchFrame(input);
  EXPECT_EQ(f.count, 2);
  EXPECT_TRUE(f.secondMoved());
  EXPECT_FALSE(f.firstMoved());
  EXPECT_FLOAT_EQ(f.spreadDelta, 100.0f);  // 300 apart, then 400
}

// ---------------------------------------------------------------- MoveTouchY

class OneScene {
 public:
  // With the asset files the scene needs, by path under the asset folder.
  explicit OneScene(const std::string& sceneJson, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    // The types come first because the scene names its components by type, and the files are
    // written before the platform is built on their folder. After the constructor the scene has
    // already run one frame.
    registerAllTypes(reg_);
    for (const auto& [path, content] : files) assets_.write(path, content);
    assets_.write("scenes/build.json", R"({"scenes": ["Scene"]})");
    assets_.write("scenes/Scene.json", sceneJson);
    HeadlessPlatform::Options o;
    o.assetsDir = assets_.path();
    o.dataDir = assets_.path() / "data";
    platform_ = std::make_unique<HeadlessPlatform>(reg_, o);
    engine().loadScene("Scene");
    platform_->frame();
  }
  Engine& engine() { return platform_->engine(); }
  void frame() { platform_->frame(); }

 private:
  TypeRegistry reg_;
  test::TempDir assets_;
  // Declared last so that it is destroyed first, while the registry and the asset folder it was
  // built from still exist.
  std::unique_ptr<HeadlessPlatform> platform_;
};

// A camera 5 m in front of a box that carries the component.
constexpr const char* kLiftScene = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -5], "components": [{"type": "Camera"}]},
  {"name": "Wall", "components": [{"type": "BoxCollider", "fields": {"size": [4, 4, 0.1]}},
                                  {"type": "MoveTouchY", "fields": {"speed": 0.01}}]}
]})";

TEST(MoveTouchY, TwoFingersOverACollider) {
  OneScene app(kLiftScene);
  Engine& e = app.engine();
  SceneObject* wall = e.find("Wall");
  ASSERT_NE(wall, nullptr);
  // The scene sets no camera on the component, so it must have found the one tagged MainCamera by
  // itself.
  ASSERT_NE(wall->getComponent<MoveTouchY>()->CameraTransform.get(), nullptr);
  Input& in = e.input();
  in.queueTouch(0, TouchPhase::Began, {540, 960});
  in.queueTouch(1, TouchPhase::Began, {600, 960});
  // This frame only puts both fingers down. The moves that follow are measured from here.
  app.frame();
  in.queueTouch(0, TouchPhase::Moved, {540, 990});
  app.frame();
  // Finger 0 rose by 30 pixels, and 30 * 0.01, the speed in the scene, is 0.3.
  EXPECT_FLOAT_EQ(wall->localPosition().y, 0.3f);
  // The second finger moving alone lifts nothing.
  in.queueTouch(1, TouchPhase::Moved, {600, 1200});
  app.frame();
  EXPECT_FLOAT_EQ(wall->localPosition().y, 0.3f);
  // Nor does the first finger off the collider (the sky above it).
  in.queueTouch(0, TouchPhase::Moved, {540, 1900});
  app.frame();
  // Had this move counted, its 910 pixels would have lifted the wall by another 9.1.
  EXPECT_FLOAT_EQ(wall->localPosition().y, 0.3f);
}

TEST(MoveTouchY, OneFingerOnlyOnTheDragEvent) {
  OneScene app(kLiftScene);
  Engine& e = app.engine();
  SceneObject* wall = e.find("Wall");
  Input& in = e.input();
  in.queueTouch(0, TouchPhase::Began, {540, 960});
  app.frame();
  in.queueTouch(0, TouchPhase::Moved, {540, 940});
  app.frame();
  // With one finger down, running frames does not move the wall; the component waits for the
  // message.
  EXPECT_FLOAT_EQ(wall->localPosition().y, 0.0f);
  // Returns how many components answered. The handler uses the finger's move from the frame just
  // run, -20 pixels * 0.01 = -0.2, so no further frame may come between.
  EXPECT_EQ(e.sendMessage(*wall, "OnDragY"), 1);
  EXPECT_FLOAT_EQ(wall->localPosition().y, -0.2f);
  ASSERT_FALSE(e.log().lines().empty());
  EXPECT_EQ(e.log().lines().back(), "OnDragY");
}

}  // namespace
}  // namespace dolvik::app

namespace dolvik::app {
namespace {

// ---------------------------------------------------------------- scene-bound helpers

TEST(LightOrientation1, GivesTheSecondMapToTheNamedProbeAndTheFirstToItsOwn) {
  OneScene app(R"({"objects": [
    {"name": "Probe", "components": [{"type": "ReflectionProbe", "fields": {"mode": "custom"}}]},
    {"name": "Reflection Probe", "components": [{"type": "ReflectionProbe", "fields": {"mode": "custom"}}]},
    {"name": "Sky", "components": [{"type": "LightOrientation1", "fields": {
      "probe": {"ref": "Probe:ReflectionProbe"},
      "cubeMap01": {"asset": "Cubemaps/A"}, "cubeMap02": {"asset": "Cubemaps/B"},
      "cubeMap03": {"asset": "Cubemaps/C"}, "cubeMap04": {"asset": "Cubemaps/D"},
      "cubeMapNet01": {"asset": "Cubemaps/NetA"}, "cubeMapNet02": {"asset": "Cubemaps/NetB"},
      "cubeMapNet03": {"asset": "Cubemaps/NetC"}, "cubeMapNet04": {"asset": "Cubemaps/NetD"}}}]}
  ]})",
               {{"Cubemaps/A.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/B.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/C.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/D.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/NetA.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/NetB.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/NetC.cubemap.json", R"({"size": 16})"},
                {"Cubemaps/NetD.cubemap.json", R"({"size": 16})"}});
  Engine& e = app.engine();
  auto* sky = e.find("Sky")->getComponent<LightOrientation1>();
  auto* own = e.find("Probe")->getComponent<ReflectionProbe>();
  auto* chrome = e.find("Reflection Probe")->getComponent<ReflectionProbe>();
  // Indexed by level from 0, so level 1 stands for cubeMap02 and cubeMapNet02.
  const std::shared_ptr<Cubemap> maps[4] = {sky->cubeMap01, sky->cubeMap02, sky->cubeMap03, sky->cubeMap04};
  const std::shared_ptr<Cubemap> nets[4] = {sky->cubeMapNet01, sky->cubeMapNet02, sky->cubeMapNet03, sky->cubeMapNet04};
  // The level goes up before the maps are applied: the first call gives level 1, the fourth
  // returns to 0 and the fifth shows that the round starts again.
  for (int call = 1; call <= 5; ++call) {
    sky->ChangeHDRISky();
    const int level = call % 4;
    EXPECT_EQ(sky->level, level);
    EXPECT_EQ(e.graphics().settings().customReflection, maps[level]) << "call " << call;
    EXPECT_EQ(own->customBakedTexture, maps[level]);
    // The probe found by name gets the map from the second set at the same level, while the
    // scene's reflection and the component's own probe share the one from the first.
    EXPECT_EQ(chrome->customBakedTexture, nets[level]);
  }
  // The scene sets no reference for this field, so the component filled it in by finding the
  // object called "Reflection Probe".
  EXPECT_EQ(sky->probeChome.get(), chrome);
}

TEST(ChangeLight, TheSecondProbeFollowsTheReflectionSliderWhileItIsThere) {
  OneScene app(R"({"objects": [
    {"name": "Slider", "components": [{"type": "UIRect"}, {"type": "Slider", "fields": {"value": 0.7}}]},
    {"name": "Panel", "components": [{"type": "ChangeLight", "fields": {"slide": {"ref": "Slider:Slider"}}}]},
    {"name": "Reflection Probe2", "active": false, "components": [{"type": "ReflectionProbe"}]}
  ]})");
  Engine& e = app.engine();
  // findAny is used because the object starts inactive. The pointer is kept to switch the object
  // on and later destroy it.
  SceneObject* second = e.findAny("Reflection Probe2");
  auto* probe = second->getComponent<ReflectionProbe>();
  app.frame();
  EXPECT_FLOAT_EQ(probe->intensity, 1.0f);  // inactive: not found, not changed
  second->setActive(true);
  // The probe became active after the scene had started, so the component has to look for it while
  // running and not just once at the start.
  app.frame();
  EXPECT_FLOAT_EQ(probe->intensity, 0.7f);
  e.find("Slider")->getComponent<Slider>()->setValue(0.2f);
  app.frame();
  EXPECT_FLOAT_EQ(probe->intensity, 0.2f);
  // The probe is not read again after this; the check that follows looks at the diagnostics alone.
  e.destroy(second);
  app.frame();
  app.frame();  // and with it gone nothing goes wrong
  EXPECT_TRUE(e.diagnostics().lines().empty());
}

TEST(AdjustPhotoBackground, TurnsAndMirrorsWithoutRefitting) {
  OneScene app(R"({"objects": [
    {"name": "Slider", "components": [{"type": "UIRect"}, {"type": "Slider", "fields": {"minValue": 0.5, "maxValue": 3, "value": 2}}]},
    {"name": "Pivot", "children": [{"name": "Plane", "scale": [1.6, 1, 0.9]}]},
    {"name": "Panel", "active": false, "components": [{"type": "AdjustPhotoBackground", "fields": {
      "slideScale": {"ref": "Slider:Slider"}, "planePhoto": {"ref": "Pivot/Plane"}, "planePhotoPivot": {"ref": "Pivot"}}}]}
  ]})");
  Engine& e = app.engine();
  SceneObject* panel = e.findAny("Panel");
  auto* adjust = panel->getComponent<AdjustPhotoBackground>();
  auto* slider = e.find("Slider")->getComponent<Slider>();
  SceneObject* plane = e.find("Pivot/Plane");
  // The panel is inactive in the scene, so this call is the moment of opening, and its effect on
  // the slider is checked before any frame runs.
  panel->setActive(true);
  // Opened, the slider is emptied: value and range 0.
  EXPECT_FLOAT_EQ(slider->value(), 0.0f);
  EXPECT_FLOAT_EQ(slider->minValue(), 0.0f);
  EXPECT_FLOAT_EQ(slider->maxValue(), 0.0f);
  app.frame();
  // The maximum has to be raised first, since opening left the range at 0 to 0 and 1.5 would lie
  // outside it.
  slider->setMaxValue(3.0f);
  slider->setValue(1.5f);
  // No frame runs in between, so the pivot is scaled during setValue itself.
  EXPECT_EQ(e.find("Pivot")->localScale(), Vec3(1.5f));
  adjust->PivoterPhoto();
  EXPECT_TRUE(sameRotation(plane->rotation(), math::euler(0, 90, -90)));
  EXPECT_EQ(adjust->levelState, 1);
  // 9 is outside the four levels, so the next press must change neither the level nor the
  // rotation.
  adjust->levelState = 9;
  adjust->PivoterPhoto();
  EXPECT_EQ(adjust->levelState, 9);
  EXPECT_TRUE(sameRotation(plane->rotation(), math::euler(0, 90, -90)));
  adjust->MiroirPhoto();
  // Mirroring flips the sign of z and keeps the size, so a second press restores the scale
  // exactly. The pivot's 1.5 does not show here because the scale is local.
  EXPECT_EQ(plane->localScale(), Vec3(1.6f, 1, -0.9f));
  adjust->MiroirPhoto();
  EXPECT_EQ(plane->localScale(), Vec3(1.6f, 1, 0.9f));
}

TEST(GetVideoAR, TheSpheresShowTheLiveImageOnlyWhileAskedTo) {
  OneScene app(R"({"objects": [
    {"name": "ARCamera", "components": [{"type": "Camera"}, {"type": "ArCameraEngine"}, {"type": "CameraImageBackground"}]},
    {"name": "Ball", "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere", "sharedMaterials": [{"asset": "Ball"}]}}]},
    {"name": "Video", "components": [{"type": "GetVideoAR", "fields": {
      "sphere": {"ref": "Ball:MeshRenderer"}, "background": {"ref": "ARCamera:CameraImageBackground"}}}]}
  ]})",
               {{"Ball.mat.json", R"({"shader": "Standard"})"}});
  Engine& e = app.engine();
  auto* sdk = requiredService<TrackingSdk>(e);
  ASSERT_NE(sdk, nullptr);
  // The camera is started by the test, so there are frames to show once the component asks for
  // them.
  ASSERT_TRUE(sdk->camera().start());
  app.frame();
  auto* video = e.find("Video")->getComponent<GetVideoAR>();
  auto* ball = e.find("Ball")->getComponent<MeshRenderer>();
  ASSERT_NE(video->tex, nullptr);
  EXPECT_EQ(video->tex->width, 512);
  // The camera is running, but updateScript is still unset, so the ball must have no texture yet.
  EXPECT_EQ(ball->sharedMaterial()->mainTexture(), nullptr);
  video->updateScript = true;
  app.frame();
  // Without this the next comparison could pass with both sides null.
  ASSERT_NE(sdk->camera().image(), nullptr);
  EXPECT_EQ(ball->sharedMaterial()->mainTexture(), sdk->camera().image());
  // The shared ball material itself is left alone: the sphere has its own copy.
  EXPECT_TRUE(ball->ownsMaterial(0));
}

}  // namespace
}  // namespace dolvik::app

namespace dolvik::app {
namespace {

TEST(ControlObject, ChangeAxeAnswersTrueThenFalse) {
  OneScene app(R"({"objects": [
    {"name": "Floor", "components": [{"type": "BoxCollider"}]},
    {"name": "Model", "components": [{"type": "DragToMove"}, {"type": "ControlObject", "fields": {
      "dragToMoveScript": {"ref": "Model:DragToMove"}, "dragColDown": {"ref": "Floor:BoxCollider"}}}]}
  ]})");
  // The component is looked up by its registered type name, so the test needs no ControlObject
  // class; its method is called by name through the type information too.
  Component* control = app.engine().find("Model")->getComponent(*app.engine().registry().find("ControlObject"));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->type().invoke(control, "ChangeAxe", {}).asBool(), true);
  EXPECT_EQ(control->type().invoke(control, "ChangeAxe", {}).asBool(), false);
  // The third call shows that the answer alternates rather than staying false after the first.
  EXPECT_EQ(control->type().invoke(control, "ChangeAxe", {}).asBool(), true);
}

}  // namespace
}  // namespace dolvik::app
