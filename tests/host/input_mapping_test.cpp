/*
 * Feeds made-up SDL events through the input mapper and checks the touches, keys, tilt and text
 * that the app's input then shows. Events are handed over as they come and take effect at the next
 * flush, which has to come before the input begins its frame; a press and a release that arrive
 * together are spread over two frames. Mouse, wheel, F3 and touch screen all end up as numbered
 * fingers, in pixels counted from the bottom left. Most tests use a bare input and a fake text
 * field, while the last runs a whole engine with a real one.
 */
#include "host/input_mapping.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik::host {
namespace {

// ---------------------------------------------------------------- made-up SDL events

SDL_Event button(bool down, Uint8 which, int x, int y) {
  // Zeroed first, so that fields a test does not set have a known value; the mouse id, for one, is
  // then not the one SDL keeps for touch screens.
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = which;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Carries the position and the movement separately: a left drag is tested through x and y alone,
// turning the phone through dx and dy.
SDL_Event motion(int x, int y, int dx = 0, int dy = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

SDL_Event wheel(float steps) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  // SDL gives whole steps and the precise amount side by side; the cast drops any fraction from
  // the former.
  e.wheel.y = static_cast<Sint32>(steps);
  e.wheel.preciseY = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

// Takes the key code and the scan code separately, so a caller has to pass a pair that belongs
// together. mod holds the modifiers in force at the time of the event.
SDL_Event key(bool down, SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  return e;
}

// x and y are fractions of the window from its top left, as SDL reports them, not pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event typed(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies one byte less than the array holds; the event was zeroed, so the text stays terminated
  // even when it is cut.
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

// A text field that keeps what it is given.
class FakeField : public TextTarget {
 public:
  bool isFocused = true;
  std::string text;
  int submits = 0;
  [[nodiscard]] bool focused() const override { return isFocused; }
  void insert(std::string_view s) override { text += s; }
  void eraseLast() override {
    // Takes one byte, which is enough for the plain letters used with this field; removing a whole
    // accented letter is checked with the real one.
    if (!text.empty()) text.pop_back();
  }
  void submit() override { ++submits; }
};

// The mapping over a 540 x 960 window with an input of its own, one frame at a time.
struct Rig {
  Input input;
  InputMapper mapper;
  // Null means that no field exists, so keys and clicks go to the app. A test sets it before
  // sending events.
  TextTarget* text = nullptr;

  Rig() { mapper.setWindow(540, 960, 540, 960); }
  HostAction send(const SDL_Event& e) { return mapper.handle(e, input, text); }
  // One turn of the host's loop: flush() puts what was sent into the input, then beginFrame()
  // starts the frame that the checks look at.
  void frame() {
    mapper.flush(input, text);
    input.beginFrame();
  }
  // The phases in the order of the touches, so that one comparison covers the number of fingers as
  // well.
  [[nodiscard]] std::vector<TouchPhase> phases() const {
    std::vector<TouchPhase> p;
    for (const Touch& t : input.touches()) p.push_back(t.phase);
    return p;
  }
};

void expectNear(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
}

void expectNear(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

using P = TouchPhase;

// ---------------------------------------------------------------- the mouse as finger 0

TEST(InputMapping, MouseDragIsFingerZeroWithItsPhasesAndTravel) {
  Rig r;
  // Pixel (100, 200) has its centre at 100.5 across and 200.5 down, which is 960 - 200.5 = 759.5
  // from the bottom.
  r.send(button(true, SDL_BUTTON_LEFT, 100, 200));
  r.frame();
  ASSERT_EQ(r.input.touchCount(), 1);
  EXPECT_EQ(r.input.touch(0).fingerId, 0);
  EXPECT_EQ(r.input.touch(0).phase, P::Began);
  // Pixel centres, counted from the bottom left.
  expectNear(r.input.touch(0).position, {100.5f, 759.5f});
  EXPECT_TRUE(r.input.mouseButtonDown(0));

  // Two movements between frames: one Moved with the whole travel.
  r.send(motion(110, 195));
  r.send(motion(130, 180));
  r.frame();
  EXPECT_EQ(r.input.touch(0).phase, P::Moved);
  // Measured from the last frame and not the last event: 130 - 100 across, and 200 - 180 = 20
  // upwards, as y grows towards the top here.
  expectNear(r.input.touch(0).deltaPosition, {30.0f, 20.0f});

  r.frame();
  EXPECT_EQ(r.input.touch(0).phase, P::Stationary);
  expectNear(r.input.touch(0).deltaPosition, {0.0f, 0.0f});

  r.send(button(false, SDL_BUTTON_LEFT, 130, 180));
  r.frame();
  // A lifted finger is still listed for one frame, so that the app can see it end; the frame after
  // has none.
  ASSERT_EQ(r.input.touchCount(), 1);
  EXPECT_EQ(r.input.touch(0).phase, P::Ended);
  EXPECT_TRUE(r.input.mouseButtonUp(0));
  r.frame();
  EXPECT_EQ(r.input.touchCount(), 0);
}

TEST(InputMapping, AClickBetweenTwoFramesIsSeenAsAPressThenARelease) {
  Rig r;
  r.send(button(true, SDL_BUTTON_LEFT, 10, 10));
  r.send(button(false, SDL_BUTTON_LEFT, 10, 10));
  r.frame();
  // Both events came before the frame, yet only the press may show. With both in one frame the app
  // would miss the click.
  EXPECT_EQ(r.phases(), std::vector<P>{P::Began});
  r.frame();
  EXPECT_EQ(r.phases(), std::vector<P>{P::Ended});
}

TEST(InputMapping, MouseEventsMadeUpFromATouchScreenAreLeftOut) {
  Rig r;
  SDL_Event e = button(true, SDL_BUTTON_LEFT, 10, 10);
  // SDL marks the mouse events it derives from touches with this id. The touches arrive as finger
  // events too, so taking both would count each finger twice.
  e.button.which = SDL_TOUCH_MOUSEID;
  r.send(e);
  r.frame();
  EXPECT_EQ(r.input.touchCount(), 0);
}

// ---------------------------------------------------------------- pinches

TEST(InputMapping, CtrlDragMirrorsASecondFingerAroundThePressPoint) {
  Rig r;
  r.send(key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
  r.send(button(true, SDL_BUTTON_LEFT, 270, 480));
  r.frame();
  // Both fingers start on the press point, (270.5, 479.5), which stays the middle of the pinch.
  ASSERT_EQ(r.phases(), (std::vector<P>{P::Began, P::Began}));

  r.send(motion(320, 470));
  r.frame();
  ASSERT_EQ(r.phases(), (std::vector<P>{P::Moved, P::Moved}));
  // The pointer went 50 right and 10 up from the middle, so the second finger goes 50 left and 10
  // down: 270.5 - 50 = 220.5 and 479.5 - 10 = 469.5.
  expectNear(r.input.touch(0).position, {320.5f, 489.5f});
  expectNear(r.input.touch(1).position, {220.5f, 469.5f});
  expectNear(r.input.touch(1).deltaPosition, {-50.0f, -10.0f});
  // The fingers spread: a pinch outwards.
  EXPECT_NEAR(glm::distance(r.input.touch(0).position, r.input.touch(1).position), 2.0f * std::sqrt(2600.0f), 1e-3f);

  r.send(button(false, SDL_BUTTON_LEFT, 320, 470));
  r.frame();
  EXPECT_EQ(r.phases(), (std::vector<P>{P::Ended, P::Ended}));
}

TEST(InputMapping, CtrlDuringADragAddsTheSecondFingerWhereTheFirstIsAndReleasingItLiftsIt) {
  Rig r;
  r.send(button(true, SDL_BUTTON_LEFT, 100, 100));
  r.frame();
  r.send(motion(150, 100));
  r.send(key(true, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL));
  r.frame();
  ASSERT_EQ(r.phases(), (std::vector<P>{P::Moved, P::Began}));
  // The middle is the pointer's place when Ctrl went down, not where the drag began. From there 10
  // to the right sends the second finger 10 to the left, to 140.5.
  expectNear(r.input.touch(1).position, {150.5f, 859.5f});
  r.send(motion(160, 100));
  r.frame();
  expectNear(r.input.touch(1).position, {140.5f, 859.5f});
  r.send(key(false, SDLK_RCTRL, SDL_SCANCODE_RCTRL));
  r.frame();
  // Letting go of Ctrl lifts only the mirrored finger; the drag itself goes on with the button
  // still held.
  EXPECT_EQ(r.phases(), (std::vector<P>{P::Stationary, P::Ended}));
  r.frame();
  EXPECT_EQ(r.phases(), std::vector<P>{P::Stationary});
}

TEST(InputMapping, TheWheelGivesItsStepsAndAPinchAroundThePointer) {
  // The mapper in the rig is built with its defaults, so a default set of options gives the same
  // radius, factor and frame counts.
  InputMapper::Options o;
  Rig r;
  // The wheel event carries no place in these tests; the pinch is put around the last known
  // pointer position.
  r.send(motion(270, 480));
  r.send(wheel(1));
  r.frame();
  EXPECT_FLOAT_EQ(r.input.mouseScroll(), 1.0f);
  ASSERT_EQ(r.phases(), (std::vector<P>{P::Began, P::Began}));
  expectNear(r.input.touch(0).position, {270.5f - o.wheelPinchRadius, 479.5f});
  expectNear(r.input.touch(1).position, {270.5f + o.wheelPinchRadius, 479.5f});

  // The step spreads the fingers in the frame after they went down.
  r.frame();
  EXPECT_FLOAT_EQ(r.input.mouseScroll(), 0.0f);
  ASSERT_EQ(r.phases(), (std::vector<P>{P::Moved, P::Moved}));
  const float spread = glm::distance(r.input.touch(0).position, r.input.touch(1).position);
  // A step multiplies the radius by the factor, and the distance between the fingers is twice the
  // radius. The middle, checked next, must not move.
  EXPECT_NEAR(spread, 2.0f * o.wheelPinchRadius * o.wheelPinchFactor, 1e-3f);
  expectNear((r.input.touch(0).position + r.input.touch(1).position) * 0.5f, {270.5f, 479.5f});

  // Backwards closes them again.
  r.send(wheel(-2));
  r.frame();
  EXPECT_FLOAT_EQ(r.input.mouseScroll(), -2.0f);
  // Two steps back divide by the factor twice, which leaves the fingers closer than they began.
  EXPECT_NEAR(glm::distance(r.input.touch(0).position, r.input.touch(1).position),
              spread / (o.wheelPinchFactor * o.wheelPinchFactor), 1e-3f);

  // Once the wheel rests the fingers are cancelled, so that nothing under them is clicked.
  for (int i = 0; i < o.wheelPinchIdleFrames; ++i) r.frame();
  EXPECT_EQ(r.phases(), (std::vector<P>{P::Canceled, P::Canceled}));
  r.frame();
  EXPECT_EQ(r.input.touchCount(), 0);
}

TEST(InputMapping, APressDuringAWheelPinchWaitsForItsFingersToGo) {
  Rig r;
  r.send(motion(270, 480));
  r.send(wheel(1));
  r.frame();
  // Comes while the two wheel fingers are still down. They are cancelled in the next frame and the
  // press is held back until the one after; sharing a frame with them would make it a third finger
  // instead of the first.
  r.send(button(true, SDL_BUTTON_LEFT, 50, 60));
  r.frame();
  EXPECT_EQ(r.phases(), (std::vector<P>{P::Canceled, P::Canceled}));
  r.frame();
  // The press is the only finger, and the first: the pointer the interface follows.
  ASSERT_EQ(r.phases(), std::vector<P>{P::Began});
  EXPECT_EQ(r.input.touch(0).fingerId, 0);
  expectNear(r.input.touch(0).position, {50.5f, 899.5f});
}

// ---------------------------------------------------------------- three fingers

// The frames in which three or more fingers touch and the first one has just lifted.
int resetLifts(Rig& r, int frames) {
  int n = 0;
  for (int i = 0; i < frames; ++i) {
    r.frame();
    // A finger that has just ended still counts among the touches, so three of them with the first
    // one ended is exactly the moment looked for.
    if (r.input.touchCount() >= 3 && r.input.touch(0).phase == P::Ended) ++n;
  }
  return n;
}

TEST(InputMapping, F3PutsThreeFingersDownThenLiftsTheFirst) {
  InputMapper::Options o;
  Rig r;
  r.send(motion(270, 480));
  r.send(key(true, SDLK_F3, SDL_SCANCODE_F3));
  // The key is released at once to show that the gesture runs its course without the key being
  // held.
  r.send(key(false, SDLK_F3, SDL_SCANCODE_F3));
  r.frame();
  ASSERT_EQ(r.phases(), (std::vector<P>{P::Began, P::Began, P::Began}));
  expectNear(r.input.touch(0).position, {270.5f, 479.5f});
  // Four times the hold time is ample for the whole gesture, and the count must be exactly 1: a
  // second lift would set off the reset again.
  EXPECT_EQ(resetLifts(r, 4 * o.resetGestureHoldFrames), 1);
  EXPECT_EQ(r.input.touchCount(), 0);
  EXPECT_EQ(r.mapper.fingerCount(), 0u);
}

TEST(InputMapping, TouchScreenFingersArePixelsFromTheBottomLeftAndLiftOneByOne) {
  Rig r;
  r.send(finger(SDL_FINGERDOWN, 11, 0.25f, 0.25f));
  r.send(finger(SDL_FINGERDOWN, 12, 0.5f, 0.5f));
  r.send(finger(SDL_FINGERDOWN, 13, 0.75f, 0.75f));
  r.frame();
  ASSERT_EQ(r.input.touchCount(), 3);
  // SDL's own ids, 11 to 13, are replaced by the lowest free numbers in the order of touching.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.input.touch(i).fingerId, i);
  // 0.25 * 540 = 135 across; 0.25 down is 0.75 * 960 = 720 from the bottom.
  expectNear(r.input.touch(0).position, {135.0f, 720.0f});
  expectNear(r.input.touch(2).position, {405.0f, 240.0f});

  r.send(finger(SDL_FINGERMOTION, 12, 0.6f, 0.5f));
  r.send(finger(SDL_FINGERUP, 11, 0.25f, 0.25f));
  r.frame();
  // The finger that ended keeps its place in the list for this frame, so the others have not moved
  // up yet.
  EXPECT_EQ(r.phases(), (std::vector<P>{P::Ended, P::Moved, P::Stationary}));
  // From 0.5 to 0.6 of the width is 0.1 * 540 = 54 pixels.
  expectNear(r.input.touch(1).deltaPosition, {54.0f, 0.0f});

  r.send(finger(SDL_FINGERUP, 12, 0.6f, 0.5f));
  r.send(finger(SDL_FINGERUP, 13, 0.75f, 0.75f));
  r.frame();
  EXPECT_EQ(r.phases(), (std::vector<P>{P::Ended, P::Ended}));
  r.frame();
  EXPECT_EQ(r.input.touchCount(), 0);
  // A new finger takes the first free number again.
  r.send(finger(SDL_FINGERDOWN, 14, 0.1f, 0.1f));
  r.frame();
  ASSERT_EQ(r.input.touchCount(), 1);
  EXPECT_EQ(r.input.touch(0).fingerId, 0);
}

// ---------------------------------------------------------------- keys

TEST(InputMapping, EscapeAndBackspaceOutsideAFieldAreTheBackKey) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode code;
    bool escape;  // the Escape key is down too
  };
  for (const Case& c :
       {Case{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true}, Case{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false}}) {
    // Names the key in the message when a check in this loop fails.
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    Rig r;
    r.send(key(true, c.sym, c.code));
    r.frame();
    EXPECT_TRUE(r.input.keyDown(Key::Back));
    // Escape is reported as itself and as Back, while Backspace counts only as Back.
    EXPECT_EQ(r.input.key(Key::Escape), c.escape);
    r.send(key(true, c.sym, c.code, KMOD_NONE, true));  // held: the key repeats
    r.frame();
    EXPECT_TRUE(r.input.key(Key::Back));
    // A repeat from the keyboard keeps the key down but must not look like a new press, or holding
    // it would go back again and again.
    EXPECT_FALSE(r.input.keyDown(Key::Back));
    r.send(key(false, c.sym, c.code));
    r.frame();
    EXPECT_TRUE(r.input.keyUp(Key::Back));
  }
}

TEST(InputMapping, AKeyTappedBetweenTwoFramesIsDownForOneFrame) {
  Rig r;
  r.send(key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
  r.send(key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
  r.frame();
  // As with the click, the release waits for the next frame, so the tap is not lost.
  EXPECT_TRUE(r.input.keyDown(Key::Back));
  r.frame();
  EXPECT_TRUE(r.input.keyUp(Key::Back));
}

TEST(InputMapping, ArrowsAndJAreKeysAndShiftArrowsTurnThePhone) {
  Rig r;
  r.send(key(true, SDLK_LEFT, SDL_SCANCODE_LEFT));
  r.send(key(true, SDLK_j, SDL_SCANCODE_J));
  r.frame();
  EXPECT_TRUE(r.input.key(Key::Left));
  EXPECT_TRUE(r.input.keyDown(Key::J));
  EXPECT_FALSE(r.input.key(Key::Right));

  // A rig of its own, since the first one still holds the plain arrow down.
  Rig turned;
  turned.send(key(true, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LSHIFT));
  // The repeat counts here, unlike for Back: each event turns the phone by 5 degrees, so two downs
  // make a pitch of 10 and one right a yaw of 5.
  turned.send(key(true, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LSHIFT, true));
  turned.send(key(true, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT));
  turned.frame();
  // With Shift held, the arrow must not reach the app as a key as well.
  EXPECT_FALSE(turned.input.key(Key::Down));
  EXPECT_FLOAT_EQ(turned.mapper.pitch(), 10.0f);
  EXPECT_FLOAT_EQ(turned.mapper.yaw(), 5.0f);
  EXPECT_EQ(turned.input.gyro.attitude, phoneAttitude(5.0f, 10.0f));
}

TEST(InputMapping, F2AsksTheHostToTurnThePhoneAndClosingTheWindowToQuit) {
  Rig r;
  EXPECT_EQ(r.send(key(true, SDLK_F2, SDL_SCANCODE_F2)), HostAction::Rotate);
  // A held F2 asks only once; otherwise the phone would keep turning with each repeat.
  EXPECT_EQ(r.send(key(true, SDLK_F2, SDL_SCANCODE_F2, KMOD_NONE, true)), HostAction::None);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(r.send(quit), HostAction::Quit);
}

// ---------------------------------------------------------------- the simulated phone

TEST(InputMapping, TheSimulatedPhoneFeelsGravityAsItsAttitudeSays) {
  // Upright: down the screen; looking at the floor: lying face up.
  expectNear(phoneAcceleration(phoneAttitude(0, 0)), {0, -1, 0});
  expectNear(phoneAcceleration(phoneAttitude(0, 90)), {0, 0, -1});
  // The yaw of 70 does not enter the expected value: turning about the vertical leaves gravity
  // alone. A pitch of 30 gives about (0, -0.87, -0.5).
  expectNear(phoneAcceleration(phoneAttitude(70, 30)),
             {0, -std::cos(glm::radians(30.0f)), -std::sin(glm::radians(30.0f))});
  // Turned back through the gyroscope rig's conversion, the attitude looks where it was turned.
  const Quat toCamera(0.5f, 0.5f, 0.5f, -0.5f);
  const Quat flip(0.0f, 0.0f, 0.0f, 1.0f);
  const Vec3 forward = toCamera * phoneAttitude(90, 0) * flip * math::kForward;
  // A yaw of 90 looks along +x, so positive yaw turns to the right. In the next check a pitch of
  // 45 looks halfway down, so positive pitch tips the view towards the floor.
  expectNear(forward, {1, 0, 0});
  const Vec3 down = toCamera * phoneAttitude(0, 45) * flip * math::kForward;
  expectNear(down, {0, -std::sqrt(0.5f), std::sqrt(0.5f)});
}

TEST(InputMapping, RightDragTurnsThePhoneAndHomeLevelsIt) {
  InputMapper::Options o;
  Rig r;
  r.send(button(true, SDL_BUTTON_RIGHT, 100, 100));
  // Only the relative part should turn the phone: 40 to the right raises the yaw, 20 upwards
  // lowers the pitch.
  r.send(motion(140, 80, 40, -20));
  r.frame();
  // The right button must not become a finger, or looking around would press whatever lies under
  // the pointer. It still shows as mouse button 1.
  EXPECT_EQ(r.input.touchCount(), 0);
  EXPECT_TRUE(r.input.mouseButton(1));
  EXPECT_FLOAT_EQ(r.mapper.yaw(), 40 * o.gyroDegreesPerPixel);
  EXPECT_FLOAT_EQ(r.mapper.pitch(), -20 * o.gyroDegreesPerPixel);
  EXPECT_EQ(r.input.gyro.attitude, phoneAttitude(r.mapper.yaw(), r.mapper.pitch()));
  // Gravity has to follow the same attitude, so that the two sensors do not contradict each other.
  expectNear(r.input.acceleration(), phoneAcceleration(r.input.gyro.attitude));
  r.send(key(true, SDLK_HOME, SDL_SCANCODE_HOME));
  r.frame();
  EXPECT_EQ(r.input.gyro.attitude, phoneAttitude(0, 0));
}

// ---------------------------------------------------------------- typing

TEST(InputMapping, TypedTextGoesToTheFocusedFieldWithTheKeyboardUp) {
  Rig r;
  FakeField field;
  r.text = &field;
  r.send(typed("t4"));
  r.send(typed("80"));
  r.send(key(true, SDLK_j, SDL_SCANCODE_J));  // a letter typed, not the J key
  r.send(typed("j"));
  // Takes back the j just typed, so "t480j" becomes "t480"; with a field focused it is not the
  // Back key.
  r.send(key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));
  r.send(key(true, SDLK_RETURN, SDL_SCANCODE_RETURN));
  r.frame();
  EXPECT_EQ(field.text, "t480");
  EXPECT_EQ(field.submits, 1);
  // The press of J is held back while a field is focused, because the letter already comes as
  // text.
  EXPECT_FALSE(r.input.key(Key::J));
  EXPECT_FALSE(r.input.key(Key::Back));
  EXPECT_TRUE(r.input.keyboardVisible());

  field.isFocused = false;
  // With the focus gone the text is dropped, not kept for the next field.
  r.send(typed("x"));
  r.frame();
  EXPECT_EQ(field.text, "t480");
  EXPECT_FALSE(r.input.keyboardVisible());
}

// An engine with one input field filling the bottom left of a 1080 x 1920 screen.
struct FieldApp {
  // Declared before the engine and so destroyed after it: the engine was built from this registry.
  TypeRegistry reg;
  std::unique_ptr<Engine> engine;
  // Belongs to the scene in the engine; this is only a pointer for the checks.
  InputField* field = nullptr;
  std::vector<std::string> ended;

  FieldApp() {
    registerPlatformTypes(reg);
    engine = std::make_unique<Engine>(reg, EngineConfig{});
    SceneObject* canvas = engine->createObject("Canvas");
    canvas->addComponent<Canvas>();
    SceneObject* o = engine->createObject("Field", canvas);
    auto* rect = o->addComponent<UIRect>();
    // Anchors and pivot at zero put the rectangle's own corner on the bottom left of the canvas,
    // so it covers 0 to 500 across and 0 to 100 up.
    rect->anchorMin = rect->anchorMax = rect->pivot = Vec2(0);
    rect->sizeDelta = {500, 100};
    o->addComponent<Image>();
    field = o->addComponent<InputField>();
    // The listener keeps this pointer, so a FieldApp has to stay where it was built.
    field->onEndEdit.addListener([this](const std::string& s) { ended.push_back(s); });
  }
};

TEST(InputMapping, AClickFocusesARealFieldWhichThenTakesTheTypedText) {
  FieldApp app;
  Engine& e = *app.engine;
  FocusedFieldTarget target(e);
  InputMapper mapper;
  mapper.setWindow(1080, 1920, 1080, 1920);
  auto frame = [&] {
    // The mapper goes first, so that the engine frame already works with the events sent before
    // it.
    mapper.flush(e.input(), &target);
    e.frame(1.0 / 60.0);
  };
  frame();
  // 1870 from the top is 1920 - 1870.5 = 49.5 from the bottom, half-way up the field.
  mapper.handle(button(true, SDL_BUTTON_LEFT, 100, 1870), e.input(), &target);
  mapper.handle(button(false, SDL_BUTTON_LEFT, 100, 1870), e.input(), &target);
  frame();
  // The second frame is needed because the press and the release are seen in separate ones, and it
  // takes both to make a click.
  frame();
  ASSERT_TRUE(app.field->isFocused());

  mapper.handle(typed("Olé"), e.input(), &target);
  frame();
  EXPECT_EQ(app.field->text(), "Olé");
  EXPECT_TRUE(e.input().keyboardVisible());
  // Backspace takes the whole "é" (two bytes), and is no back key meanwhile.
  mapper.handle(key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), e.input(), &target);
  frame();
  EXPECT_EQ(app.field->text(), "Ol");
  EXPECT_FALSE(e.input().key(Key::Back));

  mapper.handle(key(true, SDLK_RETURN, SDL_SCANCODE_RETURN), e.input(), &target);
  frame();
  // Return ends the editing: the focus goes, the listener gets the final text once, and the
  // keyboard is put away.
  EXPECT_FALSE(app.field->isFocused());
  EXPECT_EQ(app.ended, std::vector<std::string>{"Ol"});
  EXPECT_FALSE(e.input().keyboardVisible());
}

}  // namespace
}  // namespace dolvik::host
