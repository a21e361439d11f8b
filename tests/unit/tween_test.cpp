/*
 * Runs tweens on a real engine frame by frame and checks where objects stand, which messages
 * arrive and how many tweens remain. A test starts a tween through the engine's tween set,
 * advances time with run() or engine->frame(), then compares the result with a value worked out by
 * hand. Messages are looked up by the names that the helper components register in reflect(), so
 * the fixture registers those components before it builds the engine. Values partway are compared
 * within a tolerance, while end values are mostly compared exactly, since landing on the target is
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/reflection/traits.hpp"
#include "platform/tween/tweens.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Answers the messages tweens send and notes what it saw.
class TweenReceiver : public Component {
 public:
  // Holds one entry per Fade message in arrival order, so an index stands for a step of the tween.
  std::vector<float> values;
  std::vector<Vec3> completedAt;  // the object's position when each completion arrived
  void Done() { completedAt.push_back(object().position()); }
  void Fade(float v) { values.push_back(v); }
  static void reflect(TypeBuilder<TweenReceiver>& t) {
    t.op("Done", &TweenReceiver::Done).op("Fade", &TweenReceiver::Fade);
  }
};

// Starts a move from its own update, to pin down when a tween made there first runs.
class StartsTweenInUpdate : public Component {
 public:
  // Without this flag each update would start another move, and the first one could no longer be
  // timed on its own.
  bool done = false;
  void update() override {
    if (done) return;
    done = true;
    engine().tweens().moveTo(object(), {8, 0, 0}, TweenParams{}.setTime(1));
  }
};

// Sends the object back home when the first move completes.
class ChainsOnComplete : public Component {
 public:
  // The return move names no completion message, so the chain stops after one trip back instead of
  // calling Arrived again.
  void Arrived() { engine().tweens().moveTo(object(), {0, 0, 0}, TweenParams{}.setTime(1)); }
  static void reflect(TypeBuilder<ChainsOnComplete>& t) { t.op("Arrived", &ChainsOnComplete::Arrived); }
};

class TweenTest : public ::testing::Test {
 protected:
  // The engine takes the registry in its constructor, so it is held by pointer and created last,
  // once the platform types and the three helper components are registered.
  TweenTest() {
    registerPlatformTypes(reg);
    registerComponent<TweenReceiver>(reg, "TweenReceiver");
    registerComponent<StartsTweenInUpdate>(reg, "StartsTweenInUpdate");
    registerComponent<ChainsOnComplete>(reg, "ChainsOnComplete");
    engine = std::make_unique<Engine>(reg, EngineConfig{});
  }
  Tweens& tweens() { return engine->tweens(); }
  // The default step of 0.125 s is exact in binary, so frame counts turn into times without
  // rounding: 4 frames are 0.5 s and 8 frames are exactly 1 s.
  void run(int n, double dt = 0.125) {
    for (int i = 0; i < n; ++i) engine->frame(dt);
  }

  // Declared before the engine so that it is destroyed after it; the engine was built from this
  // registry.
  TypeRegistry reg;
  std::unique_ptr<Engine> engine;
};

void expectVecNear(Vec3 got, Vec3 want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// ---------------------------------------------------------------- easing

struct EaseCase {
  Ease ease;
  float t;
  float want;
};

// The wanted values come from the usual formulas. For example, easeOutQuad at 0.25 is 1 - 0.75 *
// 0.75 = 0.4375, and easeInOutExpo at 0.6 is in its second half, (2 - 2^-2) / 2 = 0.875.
TEST(TweenEase, CurvesMatchTheirFormulas) {
  const std::vector<EaseCase> cases = {
      {Ease::linear, 0.3f, 0.3f},
      {Ease::easeInQuad, 0.5f, 0.25f},
      {Ease::easeOutQuad, 0.25f, 0.4375f},
      {Ease::easeInOutQuad, 0.25f, 0.125f},
      {Ease::easeInOutQuad, 0.75f, 0.875f},
      {Ease::easeInExpo, 0.5f, std::exp2(-5.0f)},
      {Ease::easeOutExpo, 0.5f, 1.0f - std::exp2(-5.0f)},
      {Ease::easeInOutExpo, 0.25f, std::exp2(-5.0f) / 2},
      {Ease::easeInOutExpo, 0.5f, 0.5f},
      {Ease::easeInOutExpo, 0.6f, (2.0f - std::exp2(-2.0f)) / 2},
      {Ease::easeInOutExpo, 0.75f, (2.0f - std::exp2(-5.0f)) / 2},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(applyEase(c.ease, c.t), c.want, 1e-6f)
        << EnumNames<Ease>::names[static_cast<int>(c.ease)] << " at " << c.t;
  }
}

// The loop runs over the name table, so a curve added there is covered too. It relies on the enum
// values counting up from zero in the order of the names.
TEST(TweenEase, EveryCurveStartsAtZeroEndsAtOneAndNeverGoesBack) {
  for (std::size_t e = 0; e < EnumNames<Ease>::names.size(); ++e) {
    const auto ease = static_cast<Ease>(e);
    SCOPED_TRACE(EnumNames<Ease>::names[e]);
    // Compared exactly because a bare exponential misses its ends: 2^(10 * (t - 1)) at t = 0 gives
    // about 0.001, which would make a tween jump on its first step.
    EXPECT_EQ(applyEase(ease, 0.0f), 0.0f);
    EXPECT_EQ(applyEase(ease, 1.0f), 1.0f);
    float prev = 0;
    for (int i = 1; i <= 100; ++i) {
      float v = applyEase(ease, static_cast<float>(i) / 100.0f);
      EXPECT_GE(v, prev);
      prev = v;
    }
  }
}

// ---------------------------------------------------------------- moveTo timing

struct MoveCase {
  const char* label;
  Ease ease;
  float time;
  double dt;
  float timeScale;
  // Number of frames until time is used up at dt * timeScale per frame. With half time scale a
  // frame counts 0.0625 s, so one second takes 16 frames.
  int framesToEnd;
};

// WithParamInterface adds GetParam() without bringing in a second Test base, which lets the
// parameterized tests reuse the TweenTest fixture.
class TweenMoveTo : public TweenTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TweenMoveTo, FollowsTheCurveAndLandsExactlyOnTheEndFrame) {
  const MoveCase& c = GetParam();
  engine->time().setTimeScale(c.timeScale);
  SceneObject* o = engine->createObject("Stove");
  const Vec3 start{1, 2, 3}, end{5, -2, 11};
  o->setPosition(start);
  tweens().moveTo(*o, end, TweenParams{}.setTime(c.time).setEase(c.ease));
  // Tweens run on scaled time, so the expected progress after f frames is f * step / time, not f *
  // dt / time.
  const double step = c.dt * c.timeScale;
  for (int f = 1; f < c.framesToEnd; ++f) {
    engine->frame(c.dt);
    const float k = applyEase(c.ease, static_cast<float>(f * step / c.time));
    SCOPED_TRACE(f);
    expectVecNear(o->position(), start + (end - start) * k);
    EXPECT_EQ(tweens().count(), 1);
  }
  // The end frame is kept out of the loop because it must hit the target exactly and remove the
  // tween. The further frame after it shows that nothing writes to the object any more.
  engine->frame(c.dt);
  EXPECT_EQ(o->position(), end);
  EXPECT_EQ(tweens().count(), 0);
  engine->frame(c.dt);
  EXPECT_EQ(o->position(), end);
}

// 0.1 s frames, summed in floating point, fall short of 0.3 s by a few billionths.
INSTANTIATE_TEST_SUITE_P(Tween, TweenMoveTo,
                         ::testing::Values(MoveCase{"linearEighths", Ease::linear, 1, 0.125, 1, 8},
                                           MoveCase{"linearSixtieths", Ease::linear, 1, 1.0 / 60, 1, 60},
                                           MoveCase{"linearTenthsShortOfTheTime", Ease::linear, 0.3f, 0.1, 1, 3},
                                           MoveCase{"expoSixtieths", Ease::easeInOutExpo, 1, 1.0 / 60, 1, 60},
                                           MoveCase{"expoEighths", Ease::easeInOutExpo, 1, 0.125, 1, 8},
                                           MoveCase{"halfTimeScale", Ease::linear, 1, 0.125, 0.5f, 16}),
                         [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(TweenTest, LocalMoveDrivesTheLocalPosition) {
  SceneObject* parent = engine->createObject("Parent");
  parent->setPosition({10, 0, 0});
  SceneObject* o = engine->createObject("Door", parent);
  // The target is meant relative to the parent, which stands at x = 10. As a world position it
  // would have put the child at local x = -10.
  tweens().moveTo(*o, {0, 1, 0}, TweenParams{}.setTime(0.5f).setLocal());
  run(4);
  EXPECT_EQ(o->localPosition(), Vec3(0, 1, 0));
  expectVecNear(o->position(), {10, 1, 0});
}

TEST_F(TweenTest, StartIsReadWhenTheDelayHasElapsed) {
  SceneObject* o = engine->createObject("Stove");
  tweens().moveTo(*o, {8, 0, 0}, TweenParams{}.setTime(1).setDelay(0.5f));
  run(2);  // 0.25 s: still waiting
  EXPECT_EQ(o->position(), Vec3(0));
  o->setPosition({0, 4, 0});  // moved by someone else during the delay
  run(1);
  EXPECT_EQ(o->position(), Vec3(0, 4, 0));  // untouched while waiting
  run(1);                                   // 0.5 s: starts here, from where the object now is
  expectVecNear(o->position(), {0, 4, 0});
  // Half way between (0, 4, 0) and (8, 0, 0) is (4, 2, 0). A start read when the tween was created
  // would give (4, 0, 0) here instead.
  run(4);  // half way
  expectVecNear(o->position(), {4, 2, 0});
  run(3);
  EXPECT_NE(o->position(), Vec3(8, 0, 0));
  run(1);  // 1.5 s
  EXPECT_EQ(o->position(), Vec3(8, 0, 0));
}

// Needs tweens to be stepped after component updates within a frame. One step of 0.125 s over 8
// units gives x = 1; stepping tweens first would leave the object at 0.
TEST_F(TweenTest, TweenStartedInAnUpdateRunsInThatFrame) {
  SceneObject* o = engine->createObject("Stove");
  o->addComponent<StartsTweenInUpdate>();
  run(1);
  expectVecNear(o->position(), {1, 0, 0});
  run(7);
  EXPECT_EQ(o->position(), Vec3(8, 0, 0));
}

// Counterpart to the test above: a tween created while a completion message is being delivered
// must not be stepped in the same pass, or the object would already have left x = 8 when frame 8
// ends.
TEST_F(TweenTest, TweenStartedOnCompletionWaitsForTheNextFrame) {
  SceneObject* o = engine->createObject("Stove");
  o->addComponent<ChainsOnComplete>();
  tweens().moveTo(*o, {8, 0, 0}, TweenParams{}.setTime(1).setOnComplete("Arrived"));
  run(8);
  EXPECT_EQ(o->position(), Vec3(8, 0, 0));
  EXPECT_EQ(tweens().count(), 1);  // the way back, not yet stepped
  run(1);
  expectVecNear(o->position(), {7, 0, 0});
  run(7);
  EXPECT_EQ(o->position(), Vec3(0));
}

// ---------------------------------------------------------------- completion and stopping

TEST_F(TweenTest, OnCompleteArrivesOnceAfterTheEndValueIsSet) {
  SceneObject* o = engine->createObject("Stove");
  auto* self = o->addComponent<TweenReceiver>();
  SceneObject* other = engine->createObject("Listener");
  auto* listener = other->addComponent<TweenReceiver>();
  tweens().moveTo(*o, {2, 0, 0}, TweenParams{}.setTime(0.5f).setOnComplete("Done"));
  // This tween moves the listener but reports to o, and it ends on frame 2, while o's own move
  // ends on frame 4. The first entry in self is therefore recorded with o still on its way.
  tweens().moveTo(*other, {0, 3, 0}, TweenParams{}.setTime(0.25f).setOnComplete("Done", o));
  run(3);
  EXPECT_EQ(self->completedAt.size(), 1u);  // from the second tween, sent to o
  EXPECT_TRUE(listener->completedAt.empty());
  run(1);
  ASSERT_EQ(self->completedAt.size(), 2u);
  // The exact end position shows that the final value is written before the message goes out, so a
  // handler can rely on it.
  EXPECT_EQ(self->completedAt[1], Vec3(2, 0, 0));
  run(10);
  EXPECT_EQ(self->completedAt.size(), 2u);
  EXPECT_TRUE(listener->completedAt.empty());
}

// The shared name sits on a move of one object and a scale of another, so the match cannot depend
// on the object or the kind of tween. Stopping leaves values where they were: the scale is caught
// half way and must not change again.
TEST_F(TweenTest, StopByNameStopsThatNameOnEveryObjectWithoutCompletion) {
  SceneObject* a = engine->createObject("A");
  SceneObject* b = engine->createObject("B");
  auto* ra = a->addComponent<TweenReceiver>();
  auto* rb = b->addComponent<TweenReceiver>();
  tweens().moveTo(*a, {8, 0, 0}, TweenParams{}.setName("slide").setTime(1).setOnComplete("Done"));
  tweens().scaleTo(*b, {3, 3, 3}, TweenParams{}.setName("slide").setTime(1).setOnComplete("Done"));
  tweens().moveTo(*b, {0, 8, 0}, TweenParams{}.setName("lift").setTime(1).setOnComplete("Done"));
  tweens().moveTo(*a, {0, 0, 8}, TweenParams{}.setTime(1).setDelay(0.25f));  // unnamed
  run(4);
  const Vec3 heldScale = b->localScale();
  EXPECT_EQ(tweens().stopByName(""), 0);
  EXPECT_EQ(tweens().stopByName("slide"), 2);
  run(8);
  EXPECT_EQ(b->localScale(), heldScale);
  EXPECT_EQ(b->position(), Vec3(0, 8, 0));
  EXPECT_EQ(a->position(), Vec3(0, 0, 8));  // the unnamed one still ran to its end
  EXPECT_TRUE(ra->completedAt.empty());
  EXPECT_EQ(rb->completedAt.size(), 1u);  // "lift" alone
}

TEST_F(TweenTest, StopOnAnObjectLeavesOtherObjectsRunning) {
  SceneObject* a = engine->createObject("A");
  SceneObject* b = engine->createObject("B");
  tweens().moveTo(*a, {8, 0, 0}, TweenParams{}.setTime(1));
  tweens().scaleTo(*a, {2, 2, 2}, TweenParams{}.setTime(1));
  TweenId idB = tweens().moveTo(*b, {8, 0, 0}, TweenParams{}.setTime(1));
  run(2);
  // Returns how many tweens were stopped, here the move and the scale. Two frames have passed, so
  // the object stays at x = 2.
  EXPECT_EQ(tweens().stop(*a), 2);
  EXPECT_EQ(tweens().count(*a), 0);
  EXPECT_TRUE(tweens().isRunning(idB));
  run(6);
  expectVecNear(a->position(), {2, 0, 0});
  EXPECT_EQ(b->position(), Vec3(8, 0, 0));
  EXPECT_FALSE(tweens().isRunning(idB));
}

// Both messages go to a listener that stays alive, so the silence must come from the tweens ending
// with their object and not from a lost receiver. The 6 further frames run well past the 0.5 s
// both tweens would have needed.
TEST_F(TweenTest, DestroyedObjectEndsSilently) {
  SceneObject* o = engine->createObject("Stove");
  SceneObject* other = engine->createObject("Listener");
  auto* listener = other->addComponent<TweenReceiver>();
  tweens().moveTo(*o, {8, 0, 0}, TweenParams{}.setTime(0.5f).setOnComplete("Done", other));
  tweens().valueTo(*o, 0, 1, TweenParams{}.setTime(0.5f).setOnUpdate("Fade", other).setOnComplete("Done", other));
  run(2);
  const std::size_t valuesBefore = listener->values.size();
  o->destroy();
  run(6);
  EXPECT_TRUE(listener->completedAt.empty());
  EXPECT_EQ(listener->values.size(), valuesBefore);
  EXPECT_EQ(tweens().count(), 0);
}

// Time spent inactive doesn't count towards the tween: 2 frames before and 5 after the pause give
// x = 7, and the eighth active frame finishes the move.
TEST_F(TweenTest, InactiveObjectHoldsItsTween) {
  SceneObject* o = engine->createObject("Stove");
  tweens().moveTo(*o, {8, 0, 0}, TweenParams{}.setTime(1));
  run(2);
  o->setActive(false);
  run(5);
  expectVecNear(o->position(), {2, 0, 0});
  o->setActive(true);
  run(5);
  expectVecNear(o->position(), {7, 0, 0});
  run(1);
  EXPECT_EQ(o->position(), Vec3(8, 0, 0));
}

// ---------------------------------------------------------------- other kinds

TEST_F(TweenTest, ValueToDeliversEachStepAndEndsOnTheTarget) {
  SceneObject* o = engine->createObject("Panel");
  auto* r = o->addComponent<TweenReceiver>();
  tweens().valueTo(*o, 1, 0, TweenParams{}.setTime(0.5f).setOnUpdate("Fade").setOnComplete("Done"));
  run(3);
  EXPECT_TRUE(r->completedAt.empty());
  run(3);
  // Six frames have run but the tween lasts four, so nothing is delivered after its end. The last
  // step also arrives through Fade, with exactly the target value.
  ASSERT_EQ(r->values.size(), 4u);
  EXPECT_NEAR(r->values[0], 0.75f, 1e-6f);
  EXPECT_NEAR(r->values[1], 0.5f, 1e-6f);
  EXPECT_NEAR(r->values[2], 0.25f, 1e-6f);
  EXPECT_EQ(r->values[3], 0.0f);
  EXPECT_EQ(r->completedAt.size(), 1u);
}

TEST_F(TweenTest, ValueToAppliesTheEase) {
  SceneObject* o = engine->createObject("Panel");
  auto* r = o->addComponent<TweenReceiver>();
  tweens().valueTo(*o, 10, 20, TweenParams{}.setTime(1).setEase(Ease::easeInOutExpo).setOnUpdate("Fade"));
  run(8);
  // Entry i belongs to frame i + 1, so entry 1 is t = 0.25, where the curve gives 2^-5 / 2 and the
  // value is 10.15625.
  ASSERT_EQ(r->values.size(), 8u);
  EXPECT_NEAR(r->values[1], 10 + 10 * std::exp2(-5.0f) / 2, 1e-5f);  // t = 0.25
  EXPECT_NEAR(r->values[3], 15, 1e-5f);                              // t = 0.5
  EXPECT_EQ(r->values[7], 20.0f);
}

TEST_F(TweenTest, ScaleRotateAndLookReachTheirEnds) {
  SceneObject* s = engine->createObject("Scaled");
  SceneObject* r = engine->createObject("Turned");
  SceneObject* l = engine->createObject("Looker");
  // Standing away from the origin tells a target point from a direction: (5, 0, 1) taken as a
  // direction would end about 11 degrees off the x axis.
  l->setPosition({1, 0, 1});
  tweens().scaleTo(*s, {3, 1, 0.5f}, TweenParams{}.setTime(1));
  tweens().rotateTo(*r, {0, 90, 0}, TweenParams{}.setTime(1));
  tweens().lookTo(*l, {5, 0, 1}, TweenParams{}.setTime(1));  // +x from where it stands
  run(4);
  expectVecNear(s->localScale(), {2, 1, 0.75f});
  EXPECT_TRUE(math::sameRotation(r->rotation(), math::euler(0, 45, 0), 1e-4f));
  EXPECT_NEAR(math::angle(l->forward(), {1, 0, 0}), 45.0f, 1e-2f);
  run(4);
  EXPECT_EQ(s->localScale(), Vec3(3, 1, 0.5f));
  EXPECT_TRUE(math::sameRotation(r->rotation(), math::euler(0, 90, 0), 1e-6f));
  EXPECT_NEAR(math::angle(l->forward(), {1, 0, 0}), 0.0f, 1e-2f);
}

TEST_F(TweenTest, LocalRotateUnderATurnedParent) {
  SceneObject* parent = engine->createObject("Parent");
  parent->setRotation(math::euler(0, 90, 0));
  SceneObject* o = engine->createObject("Knob", parent);
  tweens().rotateTo(*o, {0, 0, 30}, TweenParams{}.setTime(0.25f).setLocal());
  run(2);
  EXPECT_TRUE(math::sameRotation(o->localRotation(), math::euler(0, 0, 30), 1e-6f));
  // World rotation is the parent's times the local one, in that order; swapping the factors would
  // give a different pose.
  EXPECT_TRUE(math::sameRotation(o->rotation(), math::euler(0, 90, 0) * math::euler(0, 0, 30), 1e-5f));
}

TEST_F(TweenTest, PunchScaleSpringsOutAndSettlesOnTheStart) {
  SceneObject* o = engine->createObject("Button");
  const Vec3 start{2, 2, 2}, amount{1, 0.5f, 0};
  o->setLocalScale(start);
  tweens().punchScale(*o, amount, TweenParams{}.setTime(1));
  float widest = 0;
  for (int f = 1; f < 60; ++f) {
    engine->frame(1.0 / 60);
    Vec3 d = o->localScale() - start;
    EXPECT_LE(std::fabs(d.x), amount.x + 1e-6f);
    EXPECT_LE(std::fabs(d.y), amount.y + 1e-6f);
    EXPECT_EQ(d.z, 0.0f);
    widest = std::max(widest, std::fabs(d.x));
  }
  // The limits in the loop would also hold for a scale that never moved, so this makes sure the
  // punch really swings out.
  EXPECT_GT(widest, 0.4f);
  engine->frame(1.0 / 60);
  EXPECT_EQ(o->localScale(), start);
  EXPECT_EQ(tweens().count(), 0);
}

// Each new punch begins while the scale is still displaced by the one before. If it took that
// displaced scale as its resting value, the button would settle there and grow with repeated taps.
TEST_F(TweenTest, RepeatedPunchesNeverLeaveTheScaleEnlarged) {
  SceneObject* o = engine->createObject("Button");
  for (int tap = 0; tap < 4; ++tap) {
    tweens().punchScale(*o, {0.5f, 0.5f, 0.5f}, TweenParams{}.setTime(0.5f));
    run(1, 1.0 / 60);
    // Confirms the scale is off its resting value when the next tap comes, without which the
    // overlap would not be tested.
    EXPECT_NE(o->localScale(), Vec3(1));
  }
  // A punch lasts 30 frames at this rate, so 40 more are enough for the last one to finish.
  run(40, 1.0 / 60);
  EXPECT_EQ(o->localScale(), Vec3(1));
}

}  // namespace
}  // namespace dolvik
