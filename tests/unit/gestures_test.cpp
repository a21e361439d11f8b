/*
 * Simulated fingers drive the orbit camera, the touch picker, the drag recognizer and the drag
 * mover inside a real engine without a window. Touches are only queued; the next engine frame
 * delivers them, and the tests then read the components' public state. Fixtures build on one
 * another: the base owns the registry and engine, and derived ones add a camera with an orbit
 * controller, two cameras for picking, or a floor and a stove for dragging. Expected values are
 * worked out separately from angles, pixel travel or camera rays. Screen positions are in pixels
 * with y growing upwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gestures/drag_recognizer.hpp"
#include "platform/gestures/drag_to_move.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/gestures/touch_picker.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Counts the drag messages it receives and keeps what the recognizer said each time.
class DragReceiver : public Component {
 public:
  std::vector<Vec2> deltas;
  std::vector<DragRecognizer*> senders;
  void OnDrag(DragRecognizer* r) {
    senders.push_back(r);
    // Stored by value on each call, because the recognizer's own figure is overwritten by the next
    // drag frame.
    deltas.push_back(r->deltaMove());
  }
  // The recognizer's message reaches the method by this name, so both must stay the same.
  static void reflect(TypeBuilder<DragReceiver>& t) { t.op("OnDrag", &DragReceiver::OnDrag); }
};

class GestureTest : public ::testing::Test {
 protected:
  // The types are registered before the engine is built from the registry, so tests can add
  // components straight away.
  GestureTest() {
    registerPlatformTypes(reg);
    registerComponent<DragReceiver>(reg, "DragReceiver");
    engine = std::make_unique<Engine>(reg, EngineConfig{});
  }

  void frame(double dt = 1.0 / 60) { engine->frame(dt); }
  // Only queues the event. Several touches queued before one frame() arrive together, which the
  // two-finger tests rely on.
  void touch(int finger, TouchPhase phase, Vec2 at) { engine->input().queueTouch(finger, phase, at); }
  // One finger down, moved through the points (one frame each), then lifted.
  void drag(std::vector<Vec2> path) {
    touch(0, TouchPhase::Began, path.front());
    frame();
    for (std::size_t i = 1; i < path.size(); ++i) {
      touch(0, TouchPhase::Moved, path[i]);
      frame();
    }
    touch(0, TouchPhase::Ended, path.back());
    frame();
  }

  // A strip of interface along the bottom 300 pixels of the screen.
  void addBottomPanel() {
    SceneObject* canvas = engine->createObject("Canvas");
    canvas->addComponent<Canvas>();
    SceneObject* panel = engine->createObject("Panel", canvas);
    auto* rect = panel->addComponent<UIRect>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 0};
    rect->pivot = {0.5f, 0};
    // The anchors span the full width at the bottom edge and the pivot sits on that edge, so a
    // width delta of 0 means full width and the panel covers y from 0 to 300.
    rect->sizeDelta = {0, 300};
    panel->addComponent<Image>();
  }

  // Declared before the engine so that it is destroyed after it.
  TypeRegistry reg;
  std::unique_ptr<Engine> engine;
};

void expectVecNear(Vec3 got, Vec3 want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Where a ray meets the horizontal plane at that height.
Vec3 onPlane(const Ray& r, float height) { return r.point((height - r.origin.y) / r.direction.y); }

// ---------------------------------------------------------------- orbit

class GestureOrbit : public GestureTest {
 protected:
  GestureOrbit() {
    camObj = engine->createObject("Camera");
    cam = camObj->addComponent<Camera>();
    orbit = camObj->addComponent<OrbitController>();
  }
  SceneObject* camObj = nullptr;
  Camera* cam = nullptr;
  OrbitController* orbit = nullptr;
};

TEST_F(GestureOrbit, FitPhotoFramesTheActiveRenderersBeneathTheObject) {
  cam->fieldOfView = 50;
  orbit->offsetFit = 1.5f;
  orbit->maxDistance = 2;  // framing is not clamped
  // With smoothing off, a single frame takes the camera all the way to its targets, so the
  // position can be checked exactly.
  orbit->smoothMotion = false;
  orbit->smoothPanning = false;
  // A leftover pan that framing has to replace: if it stayed, the pivot would end up 0.5 away from
  // the centre of the box.
  orbit->panOffset = orbit->targetPanOffset = {0.5f, 0, 0};

  SceneObject* stove = engine->createObject("Stove");
  stove->setPosition({1, 0, 0});
  // Own box y 0.5 .. 1.5: the object's position is what takes the frame down to y = 0.
  stove->addComponent<MeshRenderer>()->localBounds = Bounds({0, 1, 0}, {1, 1, 1});
  SceneObject* hood = engine->createObject("Hood", stove);
  hood->setLocalPosition({0, 1.5f, 0});
  hood->addComponent<MeshRenderer>()->localBounds = Bounds({0, 0, 0}, {3, 1, 0.5f});  // x -0.5 .. 2.5, y 1 .. 2
  SceneObject* ghost = engine->createObject("Ghost", stove);
  // Neither this inactive child nor the active object outside the stove may count: they would
  // raise the largest side from 3 to 50 or 80.
  ghost->addComponent<MeshRenderer>()->localBounds = Bounds({0, 0, 0}, {50, 50, 50});
  ghost->setActive(false);
  engine->createObject("Elsewhere")->addComponent<MeshRenderer>()->localBounds = Bounds({0, 0, 0}, {80, 80, 80});

  // Sent by name with the object wrapped in a Value, as a scripted caller would do it; the result
  // 1 is the number of receivers.
  EXPECT_EQ(engine->sendMessage(*camObj, "FitPhoto", Value(stove)), 1);
  // Box x -0.5 .. 2.5, y 0 .. 2, z -0.5 .. 0.5: the largest side is 3.
  const float want = 1.5f * 3.0f / (2.0f * std::tan(50.0f * 0.5f * 0.017453292f));
  // 1.5 * 3 / (2 * tan 25°) is about 4.83, well past the maxDistance of 2 set above.
  EXPECT_NEAR(orbit->targetDistance, want, 1e-4f);
  EXPECT_EQ(orbit->goFit.get(), stove);

  frame();
  const Vec3 centre{1, 1, 0};
  expectVecNear(orbit->pivot(), centre);
  EXPECT_NEAR(glm::length(camObj->position() - centre), want, 1e-4f);
  expectVecNear(camObj->forward(), glm::normalize(centre - camObj->position()));
}

TEST_F(GestureOrbit, FitPhotoWithoutAnObjectChangesNothing) {
  orbit->targetDistance = 7;
  // A null object is reported as a diagnostic and leaves the previous framing alone.
  orbit->FitPhoto(nullptr);
  EXPECT_EQ(orbit->targetDistance, 7.0f);
  EXPECT_FALSE(orbit->goFit);
  EXPECT_FALSE(engine->diagnostics().lines().empty());
}

TEST_F(GestureOrbit, CameraSitsBehindThePivotAlongTheOrbitRotation) {
  SceneObject* stove = engine->createObject("Stove");
  stove->setPosition({2, 1, 3});
  orbit->target = stove;
  orbit->smoothMotion = orbit->smoothPanning = false;
  // Only the targets are set; with both kinds of smoothing off, the frame copies them into the
  // current values.
  orbit->targetYaw = 30;
  orbit->targetPitch = 40;
  orbit->targetDistance = 4;
  orbit->targetPanOffset = {0, 0.5f, 0};
  frame();
  const Vec3 pivot{2, 1.5f, 3};
  expectVecNear(orbit->pivot(), pivot);
  // The offset starts 4 units behind the pivot and is then rotated by pitch and yaw. At a pitch of
  // 40 the camera stands 4 * sin 40°, about 2.57, above the pivot.
  expectVecNear(camObj->position(), pivot + math::euler(40, 30, 0) * Vec3(0, 0, -4));
  expectVecNear(camObj->forward(), glm::normalize(pivot - camObj->position()));
  EXPECT_GT(camObj->position().y, pivot.y);  // a positive pitch looks down on it
}

struct SmoothCase {
  const char* label;
  bool smoothMotion;
  bool smoothPanning;
};

class GestureOrbitSmoothing : public GestureOrbit, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(GestureOrbitSmoothing, EasesTowardsTheTargetsOnlyWhenSwitchedOn) {
  const SmoothCase& c = GetParam();
  orbit->smoothMotion = c.smoothMotion;
  orbit->smoothPanning = c.smoothPanning;
  orbit->smoothing = 5;
  orbit->yaw = 0;
  orbit->targetYaw = 40;
  orbit->pitch = 10;
  orbit->targetPitch = 30;
  orbit->distance = 5;
  orbit->targetDistance = 3;
  orbit->panOffset = {0, 0, 0};
  orbit->targetPanOffset = {1, 0, 0};
  frame(0.1);
  const float left = std::exp(-0.5f);  // what remains of the gap after smoothing * dt = 0.5
  // The gap shrinks exponentially, so the result depends on elapsed time and not on the number of
  // frames. With 0.61 of the gap left, yaw goes from 0 to about 15.7 of 40 and distance from 5 to
  // about 4.2; without smoothing each value jumps to its target.
  auto expected = [&](float from, float to, bool smooth) { return smooth ? to + (from - to) * left : to; };
  EXPECT_NEAR(orbit->yaw, expected(0, 40, c.smoothMotion), 1e-4f);
  EXPECT_NEAR(orbit->pitch, expected(10, 30, c.smoothMotion), 1e-4f);
  EXPECT_NEAR(orbit->distance, expected(5, 3, c.smoothMotion), 1e-4f);
  EXPECT_NEAR(orbit->panOffset.x, expected(0, 1, c.smoothPanning), 1e-4f);
  // Another 10 seconds shrink the gap by a further factor of e^-50, so smoothed and unsmoothed
  // cases end at the same values.
  for (int i = 0; i < 100; ++i) frame(0.1);
  EXPECT_NEAR(orbit->yaw, 40, 1e-3f);
  EXPECT_NEAR(orbit->distance, 3, 1e-3f);
  EXPECT_NEAR(orbit->panOffset.x, 1, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Gesture, GestureOrbitSmoothing,
                         ::testing::Values(SmoothCase{"bothOn", true, true}, SmoothCase{"bothOff", false, false},
                                           SmoothCase{"motionOnly", true, false},
                                           SmoothCase{"panningOnly", false, true}),
                         [](const auto& tc) { return std::string(tc.param.label); });

struct TurnCase {
  const char* label;
  bool clampPitch;
  Vec2 travel;
  float wantYaw;
  float wantPitch;
};

class GestureOrbitTurn : public GestureOrbit, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(GestureOrbitTurn, OneFingerTurnsWithinThePitchRange) {
  const TurnCase& c = GetParam();
  orbit->clampPitchAngle = c.clampPitch;
  orbit->minPitch = -10;
  orbit->maxPitch = 80;
  orbit->yaw = orbit->targetYaw = 0;
  orbit->pitch = orbit->targetPitch = 20;
  orbit->yawSensitivity = 0.3f;
  orbit->pitchSensitivity = 0.5f;
  const Vec2 start{540, 960};
  // The travel is split over two frames, so the turn has to add up from frame to frame and not
  // count from touch down each time.
  drag({start, start + c.travel * 0.5f, start + c.travel});
  EXPECT_NEAR(orbit->targetYaw, c.wantYaw, 1e-4f);
  EXPECT_NEAR(orbit->targetPitch, c.wantPitch, 1e-4f);
}

// Yaw is x travel * 0.3, and pitch is 20 - y travel * 0.5, so moving the finger down raises the
// pitch. "within" gives 30 and 20 + 20 = 40. 200 pixels down would give 120, cut to 80, and 200 up
// would give -80, cut to -10; the free cases keep the uncut values.
INSTANTIATE_TEST_SUITE_P(Gesture, GestureOrbitTurn,
                         ::testing::Values(TurnCase{"within", true, {100, -40}, 30, 40},
                                           TurnCase{"downClamped", true, {0, -200}, 0, 80},
                                           TurnCase{"upClamped", true, {-100, 200}, -30, -10},
                                           TurnCase{"downFree", false, {0, -200}, 0, 120},
                                           TurnCase{"upFree", false, {0, 200}, 0, -80}),
                         [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(GestureOrbit, DragThatStartsOverTheInterfaceIsIgnored) {
  addBottomPanel();
  orbit->targetYaw = 0;
  orbit->yawSensitivity = 1;
  drag({{540, 100}, {640, 400}, {740, 800}});  // starts on the panel, leaves it
  EXPECT_EQ(orbit->targetYaw, 0.0f);
  // What counts is where the finger came down. This drag keeps turning over the panel, and its 100
  // pixels of x travel at sensitivity 1 give the full 100 degrees.
  drag({{540, 800}, {640, 200}});  // starts above it, ends on it
  EXPECT_NEAR(orbit->targetYaw, 100.0f, 1e-4f);
}

TEST_F(GestureOrbit, PinchZoomsWithinTheDistanceRange) {
  orbit->minDistance = 2;
  orbit->maxDistance = 10;
  orbit->distance = orbit->targetDistance = 6;
  orbit->allowPanning = false;
  touch(0, TouchPhase::Began, {440, 900});
  touch(1, TouchPhase::Began, {640, 900});
  frame();
  EXPECT_EQ(orbit->targetDistance, 6.0f);
  touch(0, TouchPhase::Moved, {340, 900});
  // The target is multiplied by old spacing / new spacing: 6 * 200 / 400 = 3. Both fingers move
  // before the frame so that the spacing is compared once. Their midpoint stays at x = 540
  // throughout, so this is a pure pinch.
  touch(1, TouchPhase::Moved, {740, 900});  // twice the spacing
  frame();
  EXPECT_NEAR(orbit->targetDistance, 3.0f, 1e-4f);
  touch(0, TouchPhase::Moved, {140, 900});
  touch(1, TouchPhase::Moved, {940, 900});  // twice again: 1.5, below the range
  frame();
  EXPECT_EQ(orbit->targetDistance, 2.0f);
  touch(0, TouchPhase::Moved, {520, 900});
  // The factor 800 / 40 = 20 applies to the clamped 2, not to the 1.5 that was cut off: 2 * 20 =
  // 40, which is then held at 10.
  touch(1, TouchPhase::Moved, {560, 900});  // a twentieth: 40, above it
  frame();
  EXPECT_EQ(orbit->targetDistance, 10.0f);
  EXPECT_EQ(orbit->targetPanOffset, Vec3(0));
}

TEST_F(GestureOrbit, TwoFingerDragPansInTheCameraPlane) {
  orbit->panningSensitivity = 0.01f;
  orbit->smoothPanning = false;
  orbit->yaw = orbit->targetYaw = 90;  // camera right is world -z
  orbit->pitch = orbit->targetPitch = 0;
  // Moves the camera into the new pose first, since the axes read next are the ones that the pan
  // is measured along.
  frame();
  const Vec3 right = camObj->right(), up = camObj->up();
  touch(0, TouchPhase::Began, {400, 900});
  touch(1, TouchPhase::Began, {600, 900});
  frame();
  const float distance = orbit->targetDistance;
  touch(0, TouchPhase::Moved, {500, 850});
  touch(1, TouchPhase::Moved, {700, 850});
  frame();
  // The midpoint moves by (100, -50), so the pan is -1 along right and +0.5 along up, here (0,
  // 0.5, 1) in world space. The minus sign shifts the pivot against the fingers, which makes the
  // scene follow them.
  expectVecNear(orbit->targetPanOffset, -(right * 100.0f + up * -50.0f) * 0.01f);
  EXPECT_EQ(orbit->targetDistance, distance);  // the same spacing: no zoom
  orbit->allowPanning = false;
  touch(0, TouchPhase::Moved, {600, 850});
  touch(1, TouchPhase::Moved, {800, 850});
  frame();
  // The fingers moved another 100 pixels, but with panning switched off the pan keeps its earlier
  // value.
  expectVecNear(orbit->targetPanOffset, -(right * 100.0f + up * -50.0f) * 0.01f);
}

// ---------------------------------------------------------------- picking

class GesturePick : public GestureTest {
 protected:
  GesturePick() {
    stove = engine->createObject("Stove");
    stove->addComponent<BoxCollider>();
    front = engine->createObject("Front");
    front->setPosition({0, 0, -5});
    frontCam = front->addComponent<Camera>();
    SceneObject* side = engine->createObject("Side");
    side->setPosition({10, 0, -5});  // its centre ray passes the stove by
    sideCam = side->addComponent<Camera>();
    SceneObject* p = engine->createObject("Picker");
    picker = p->addComponent<TouchPicker>();
    // The order is the priority: the first usable camera casts the ray, even when it misses and a
    // later one would hit.
    picker->cameras = {frontCam, sideCam};
  }
  SceneObject* stove = nullptr;
  SceneObject* front = nullptr;
  Camera* frontCam = nullptr;
  Camera* sideCam = nullptr;
  TouchPicker* picker = nullptr;
};

TEST_F(GesturePick, UsesTheFirstEnabledCameraAndTheLayerMask) {
  const Vec2 centre{540, 960};
  RaycastHit hit;
  ASSERT_TRUE(picker->pick(centre, hit));
  EXPECT_EQ(hit.object(), stove);
  // The camera is 5 units from the centre of the box and its face is half a unit nearer. The ray
  // starts at the near plane, so that distance is taken off as well.
  EXPECT_NEAR(hit.distance, 4.5f - frontCam->nearClipPlane, 1e-3f);

  stove->setLayer(5);
  // Every layer but 5; the mask holds one bit per layer, and the next assignment sets just that
  // bit.
  picker->layerMask = ~(1 << 5);
  EXPECT_FALSE(picker->pick(centre, hit));
  picker->layerMask = 1 << 5;
  EXPECT_TRUE(picker->pick(centre, hit));

  frontCam->setEnabled(false);
  EXPECT_EQ(picker->camera(), sideCam);
  // The side camera's ray passes the stove, so this miss also shows that the disabled camera is
  // not tried as a fallback.
  EXPECT_FALSE(picker->pick(centre, hit));
  frontCam->setEnabled(true);
  EXPECT_EQ(picker->camera(), frontCam);
  front->setActive(false);  // an inactive object's camera is skipped too
  EXPECT_EQ(picker->camera(), sideCam);

  picker->cameras.clear();
  EXPECT_EQ(picker->camera(), nullptr);
  EXPECT_FALSE(picker->pick(centre, hit));
}

// ---------------------------------------------------------------- drag recognition and moving

// A camera looking down at a floor whose top is y = 0, a stove whose collider is on a child,
// and the picker and recognizer on the camera.
class GestureDrag : public GestureTest {
 protected:
  GestureDrag() {
    camObj = engine->createObject("Camera");
    camObj->setPosition({0, 6, -6});
    camObj->lookAt({0, 0, 0});
    cam = camObj->addComponent<Camera>();
    picker = camObj->addComponent<TouchPicker>();
    picker->cameras = {cam};
    recognizer = camObj->addComponent<DragRecognizer>();

    floor = engine->createObject("Floor");
    floor->setPosition({0, -0.5f, 0});
    floorCollider = floor->addComponent<BoxCollider>();
    floorCollider->size = {40, 1, 40};

    stove = engine->createObject("Stove");
    SceneObject* body = engine->createObject("Body", stove);
    // Lifts the box so that it stands on the floor. Rays hit this child and not the stove itself,
    // so selections name Body, while a mover on the parent must still react.
    body->addComponent<BoxCollider>()->center = {0, 0.5f, 0};
    bodyReceiver = body->addComponent<DragReceiver>();
  }
  // Finds the pixel over a world point, so that tests can aim a finger at the stove or the floor;
  // the depth is dropped.
  Vec2 screenOf(Vec3 world) const { return Vec2(cam->worldToScreenPoint(world)); }
  Ray rayAt(Vec2 screen) const { return cam->screenPointToRay(screen); }

  SceneObject* camObj = nullptr;
  Camera* cam = nullptr;
  TouchPicker* picker = nullptr;
  DragRecognizer* recognizer = nullptr;
  SceneObject* floor = nullptr;
  BoxCollider* floorCollider = nullptr;
  SceneObject* stove = nullptr;
  DragReceiver* bodyReceiver = nullptr;
};

TEST_F(GestureDrag, RecognizesADragOnceThePointerLeavesTheTolerance) {
  const Vec2 s = screenOf({0, 0.5f, 0});
  touch(0, TouchPhase::Began, s);
  frame();
  touch(0, TouchPhase::Moved, s + Vec2(3, 3));  // 4.2 px: still a press
  frame();
  EXPECT_FALSE(recognizer->isDragging());
  EXPECT_TRUE(bodyReceiver->senders.empty());

  touch(0, TouchPhase::Moved, s + Vec2(20, 0));
  frame();
  ASSERT_TRUE(recognizer->isDragging());
  EXPECT_EQ(recognizer->selection(), &bodyReceiver->object());
  EXPECT_EQ(recognizer->deltaMove(), Vec2(20, 0));  // the first frame counts from touch down
  touch(0, TouchPhase::Moved, s + Vec2(20, 600));   // far off the stove: still its drag
  frame();
  EXPECT_EQ(recognizer->deltaMove(), Vec2(0, 600));
  EXPECT_EQ(recognizer->position(), s + Vec2(20, 600));
  frame();  // held still: a drag frame without travel
  EXPECT_EQ(recognizer->deltaMove(), Vec2(0));

  touch(0, TouchPhase::Ended, s + Vec2(20, 600));
  frame();
  EXPECT_FALSE(recognizer->isDragging());
  EXPECT_EQ(recognizer->selection(), nullptr);
  // One message for each frame of dragging, including the one held still; the small move within
  // the tolerance and the lifting frame send none.
  ASSERT_EQ(bodyReceiver->senders.size(), 3u);
  EXPECT_EQ(bodyReceiver->senders[0], recognizer);
  EXPECT_EQ(bodyReceiver->deltas, (std::vector<Vec2>{{20, 0}, {0, 600}, {0, 0}}));
}

TEST_F(GestureDrag, SelectionIsWhatLayUnderTheFingerWhereItCameDown) {
  const Vec2 off = screenOf({6, 0, 0});  // the floor beside the stove
  drag({off, off + Vec2(40, 0), screenOf({0, 0.5f, 0})});
  EXPECT_TRUE(bodyReceiver->senders.empty());
  drag({screenOf({0, 0.5f, 0}), off});  // off the stove before the drag is even recognized
  // The single move both starts the drag and leaves the stove. The message still goes to the
  // stove's body, because the object was chosen at touch down.
  EXPECT_EQ(bodyReceiver->senders.size(), 1u);
  bodyReceiver->senders.clear();

  picker->cameras.clear();  // no camera: drags still happen, with nothing selected
  const Vec2 s = screenOf({0, 0.5f, 0});
  touch(0, TouchPhase::Began, s);
  frame();
  touch(0, TouchPhase::Moved, s + Vec2(50, 0));
  frame();
  EXPECT_TRUE(recognizer->isDragging());
  EXPECT_EQ(recognizer->selection(), nullptr);
  EXPECT_TRUE(bodyReceiver->senders.empty());
}

TEST_F(GestureDrag, SecondFingerEndsTheDragUntilAllFingersLift) {
  const Vec2 s = screenOf({0, 0.5f, 0});
  touch(0, TouchPhase::Began, s);
  frame();
  touch(0, TouchPhase::Moved, s + Vec2(30, 0));
  frame();
  ASSERT_TRUE(recognizer->isDragging());
  touch(1, TouchPhase::Began, {100, 100});
  frame();
  EXPECT_FALSE(recognizer->isDragging());
  touch(1, TouchPhase::Ended, {100, 100});
  frame();
  // Lifting one of two fingers must not hand the drag back to the other, or an object would jump
  // as a pinch ends. The recognizer waits until no finger is left.
  touch(0, TouchPhase::Moved, s + Vec2(90, 0));  // the finger left over does not drag
  frame();
  EXPECT_FALSE(recognizer->isDragging());
  EXPECT_EQ(bodyReceiver->senders.size(), 1u);
  touch(0, TouchPhase::Ended, s + Vec2(90, 0));
  frame();
  drag({s, s + Vec2(30, 0)});  // a fresh finger drags again
  EXPECT_EQ(bodyReceiver->senders.size(), 2u);
}

TEST_F(GestureDrag, TouchThatStartsOverTheInterfaceNeverDrags) {
  addBottomPanel();
  stove->setPosition({0, 0, -4});  // near the camera, low on the screen
  const Vec2 s = screenOf({0, 0.5f, -4});
  // Makes sure that the touch really lands on the panel; otherwise the test would prove nothing
  // about the interface.
  ASSERT_LT(s.y, 300.0f);
  drag({s, s + Vec2(0, 400)});
  EXPECT_TRUE(bodyReceiver->senders.empty());
}

struct PlaneCase {
  const char* label;
  bool floorAsPlane;
  bool floorDisabled;
  float offset;
};

class GestureDragToMove : public GestureDrag, public ::testing::WithParamInterface<PlaneCase> {};

TEST_P(GestureDragToMove, GrabbedPointFollowsTheFinger) {
  const PlaneCase& c = GetParam();
  const Vec3 home{0, 0.3f, 0};  // hovering, so that the two planes differ
  stove->setPosition(home);
  auto* mover = stove->addComponent<DragToMove>();
  mover->dragPlaneOffset = c.offset;
  if (c.floorAsPlane) mover->dragPlaneCollider = floorCollider;
  if (c.floorDisabled) floorCollider->setEnabled(false);
  // The floor's top is at 0, while the stove's own plane runs through its position at 0.3. The
  // floor case with the collider disabled expects the same plane: it only supplies the height and
  // need not be active.
  const float plane = c.floorAsPlane ? 0.0f : home.y;

  const Vec2 s0 = screenOf({0, 0.8f, 0});
  const Vec3 grabbed = onPlane(rayAt(s0), plane);
  Vec3 grab = home - grabbed;
  // Keeps the horizontal gap between the stove and the grabbed point, so the stove does not jump
  // under the finger. Height is left out because it comes from the plane plus the offset: 0 + 0.1
  // for floorLifted, 0.3 + 0.25 = 0.55 for ownPlaneLifted.
  grab.y = 0;
  auto expectedAt = [&](Vec2 s) { return onPlane(rayAt(s), plane) + Vec3(0, c.offset, 0) + grab; };

  touch(0, TouchPhase::Began, s0);
  frame();
  // A press alone, before any drag is recognized, leaves the stove hovering at its start.
  EXPECT_EQ(stove->position(), home);
  const Vec2 s1 = s0 + Vec2(60, -20);
  touch(0, TouchPhase::Moved, s1);
  frame();
  expectVecNear(stove->position(), expectedAt(s1), 1e-3f);
  const Vec2 s2 = screenOf({2, 0, 1});
  touch(0, TouchPhase::Moved, s2);
  frame();
  // The plane is the one from the grab, not one through the moved stove. Otherwise ownPlaneLifted
  // would climb by 0.25 again, from 0.55 to 0.8, on this second move.
  expectVecNear(stove->position(), expectedAt(s2), 1e-3f);
  touch(0, TouchPhase::Ended, s2);
  frame();
  const Vec3 rest = stove->position();

  // A drag that begins on the floor leaves the stove alone.
  const Vec2 f = screenOf({-5, 0, 3});
  // Starts on the floor's collider, so neither the stove nor its child is selected, although the
  // mover is still enabled.
  drag({f, f + Vec2(100, 50)});
  EXPECT_EQ(stove->position(), rest);
}

INSTANTIATE_TEST_SUITE_P(Gesture, GestureDragToMove,
                         ::testing::Values(PlaneCase{"floor", true, false, 0.0f},
                                           PlaneCase{"floorLifted", true, false, 0.1f},
                                           PlaneCase{"disabledFloor", true, true, 0.0f},
                                           PlaneCase{"ownPlane", false, false, 0.0f},
                                           PlaneCase{"ownPlaneLifted", false, false, 0.25f}),
                         [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(GestureDrag, DisabledMoverStaysPut) {
  auto* mover = stove->addComponent<DragToMove>();
  mover->dragPlaneCollider = floorCollider;
  mover->setEnabled(false);
  const Vec2 s = screenOf({0, 0.5f, 0});
  // Three points give two frames of movement, which matches the two messages counted below while
  // the stove stays at the origin.
  drag({s, s + Vec2(80, 0), s + Vec2(160, 40)});
  EXPECT_EQ(stove->position(), Vec3(0));
  EXPECT_EQ(bodyReceiver->senders.size(), 2u);  // the recognizer still saw the drag
}

}  // namespace
}  // namespace dolvik
