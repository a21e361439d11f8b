// The frame visits only the components with something to do; what one component does to
// another during a phase must reach the frame as a walk over every component would see it.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/reflection/traits.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Notes its calls as "<object>.<call>" and runs what a test gives it in its update.
class Actor : public Component {
 public:
  std::function<void()> onStart;
  std::function<void()> onUpdate;
  void note(const std::string& what) { engine().log().write(object().name() + "." + what); }
  void start() override {
    note("start");
    if (auto f = std::exchange(onStart, nullptr)) f();
  }
  void update() override {
    note("update");
    if (auto f = std::exchange(onUpdate, nullptr)) f();
  }
  void lateUpdate() override { note("late"); }
};

// A component with code only for the after-update pass, and one with no frame code.
class LateOnly : public Component {
 public:
  void lateUpdate() override {}
};
class Quiet : public Component {
 public:
  void start() override {}
};
// Inherits its update; overloads the after-update name.
class Heir : public Actor {
 public:
  void lateUpdate(int /*unused*/) {}
  using Actor::lateUpdate;
};

class FrameScheduleTest : public ::testing::Test {
 protected:
  FrameScheduleTest() {
    registerPlatformTypes(reg);
    registerComponent<Actor>(reg, "Actor");
    registerComponent<LateOnly>(reg, "LateOnly");
    registerComponent<Quiet>(reg, "Quiet");
    registerComponent<Heir>(reg, "Heir");
  }
  Actor* actor(const std::string& name) { return engine->createObject(name)->addComponent<Actor>(); }
  // One frame after the first (no physics step), its calls.
  std::vector<std::string> frame() {
    engine->log().clear();
    engine->frame(1.0 / 60);
    return engine->log().lines();
  }
  TypeRegistry reg;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(reg, EngineConfig{});
};

using Lines = std::vector<std::string>;

TEST_F(FrameScheduleTest, RegistrationFindsThePhasesATypeHasCodeFor) {
  EXPECT_EQ(reg.get<Actor>().framePhases, kUpdatePhase | kLateUpdatePhase);
  EXPECT_EQ(reg.get<LateOnly>().framePhases, kLateUpdatePhase);
  EXPECT_EQ(reg.get<Quiet>().framePhases, 0);
  // Inherited code counts; so does a name made ambiguous by an overload.
  EXPECT_EQ(reg.get<Heir>().framePhases, kUpdatePhase | kLateUpdatePhase);
  EXPECT_EQ(reg.get<Button>().framePhases, kLateUpdatePhase);
  EXPECT_EQ(reg.get<Image>().framePhases, 0);
}

TEST_F(FrameScheduleTest, ALaterComponentDisabledDuringThePhaseIsPassedOver) {
  Actor* a = actor("A");
  Actor* b = actor("B");
  engine->frame(1.0 / 60);
  a->onUpdate = [b] { b->setEnabled(false); };
  EXPECT_EQ(frame(), (Lines{"A.update", "A.late"}));
}

TEST_F(FrameScheduleTest, ALaterComponentEnabledDuringThePhaseIsReached) {
  Actor* a = actor("A");
  Actor* b = actor("B");
  engine->frame(1.0 / 60);
  b->setEnabled(false);
  a->onUpdate = [b] { b->setEnabled(true); };
  EXPECT_EQ(frame(), (Lines{"A.update", "B.update", "A.late", "B.late"}));
}

TEST_F(FrameScheduleTest, AnEarlierComponentEnabledDuringThePhaseWaitsForTheNextOne) {
  Actor* a = actor("A");
  Actor* b = actor("B");
  engine->frame(1.0 / 60);
  a->setEnabled(false);
  b->onUpdate = [a] { a->setEnabled(true); };
  EXPECT_EQ(frame(), (Lines{"B.update", "A.late", "B.late"}));
}

TEST_F(FrameScheduleTest, AComponentSwitchedOffAndOnByItselfIsNotCalledTwice) {
  Actor* a = actor("A");
  actor("B");
  engine->frame(1.0 / 60);
  a->onUpdate = [a] {
    a->setEnabled(false);
    a->object().setActive(false);
    a->object().setActive(true);
    a->setEnabled(true);
  };
  EXPECT_EQ(frame(), (Lines{"A.update", "B.update", "A.late", "B.late"}));
}

TEST_F(FrameScheduleTest, DestroyedOrDeactivatedDuringThePhaseGetsNoMoreCalls) {
  Actor* a = actor("A");
  Actor* b = actor("B");
  Actor* c = actor("C");
  engine->frame(1.0 / 60);
  a->onUpdate = [b, c] {
    b->destroy();
    c->object().setActive(false);
  };
  EXPECT_EQ(frame(), (Lines{"A.update", "A.late"}));
  EXPECT_EQ(frame(), (Lines{"A.update", "A.late"}));
  c->object().setActive(true);
  EXPECT_EQ(frame(), (Lines{"A.update", "C.update", "A.late", "C.late"}));  // started once only
}

TEST_F(FrameScheduleTest, AComponentAddedDuringTheUpdatesStartsBeforeTheAfterUpdatePass) {
  Actor* a = actor("A");
  SceneObject* other = engine->createObject("N");
  engine->frame(1.0 / 60);
  a->onUpdate = [other] { other->addComponent<Actor>(); };
  EXPECT_EQ(frame(), (Lines{"A.update", "N.start", "A.late", "N.late"}));
  EXPECT_EQ(frame(), (Lines{"A.update", "N.update", "A.late", "N.late"}));
}

TEST_F(FrameScheduleTest, ComponentsOnInactiveObjectsWaitToStartUntilTheirObjectIsActive) {
  SceneObject* hidden = engine->createObject("H");
  hidden->setActive(false);
  hidden->addComponent<Actor>();
  actor("A");
  engine->frame(1.0 / 60);
  EXPECT_EQ(frame(), (Lines{"A.update", "A.late"}));
  hidden->setActive(true);
  // Made first, it starts and runs first.
  EXPECT_EQ(frame(), (Lines{"H.start", "H.update", "A.update", "H.late", "A.late"}));
}

// As a walk over the waiting components in creation order: one made before the component
// starting waits for the next pass, one made after it starts in the same pass.
TEST_F(FrameScheduleTest, ComponentsReadiedByAStartStartInCreationOrder) {
  Actor* early = actor("E");
  early->setEnabled(false);
  engine->frame(1.0 / 60);
  Actor* starter = actor("S");
  Actor* late = actor("L");
  late->setEnabled(false);
  starter->onStart = [early, late] {
    early->setEnabled(true);
    late->setEnabled(true);
  };
  EXPECT_EQ(frame(), (Lines{"S.start", "L.start", "S.update", "L.update", "E.start", "E.late", "S.late", "L.late"}));
}

}  // namespace
}  // namespace dolvik
