#include <gtest/gtest.h>

#include "platform/core/math.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class TransformTest : public ::testing::Test {
 protected:
  TransformTest() { registerPlatformTypes(reg); }
  TypeRegistry reg;
  Engine engine{reg, {}};
};

TEST_F(TransformTest, ReparentingKeepsWorldPoseUnlessAskedOtherwise) {
  SceneObject* a = engine.createObject("A");
  a->setLocalPose({1, 2, 3}, math::euler(0, 90, 0), Vec3(2));
  SceneObject* b = engine.createObject("B");
  b->setLocalPose({-4, 0, 1}, math::euler(30, 0, 45), Vec3(0.5f));
  SceneObject* child = engine.createObject("Child", a);
  child->setLocalPose({0.5f, 0, 1}, math::euler(0, 0, 10), Vec3(1));

  const Vec3 pos = child->position();
  const Quat rot = child->rotation();
  const Vec3 scale = child->lossyScale();
  child->setParent(b);
  EXPECT_EQ(child->parent(), b);
  expectNear(child->position(), pos);
  EXPECT_TRUE(math::sameRotation(child->rotation(), rot, 1e-4f));
  expectNear(child->lossyScale(), scale);

  // Back to the scene root: the world pose becomes the local pose.
  child->setParent(nullptr);
  expectNear(child->localPosition(), pos);
  expectNear(child->localScale(), scale);

  // Asked not to keep it: the local pose is kept instead.
  child->setParent(a, false);
  expectNear(child->localPosition(), pos);
  expectNear(child->position(), a->transformPoint(pos));
}

TEST_F(TransformTest, ParentingUnderOwnDescendantIsRefused) {
  SceneObject* a = engine.createObject("A");
  SceneObject* b = engine.createObject("B", a);
  EXPECT_THROW(a->setParent(b), ValueError);
  EXPECT_EQ(b->parent(), a);
}

TEST_F(TransformTest, WorldWritesThroughRotatedAndScaledParents) {
  SceneObject* p = engine.createObject("P");
  p->setLocalPose({0, 1, 0}, math::euler(0, 90, 0), Vec3(2));
  SceneObject* c = engine.createObject("C", p);
  c->setPosition({3, 1, 0});
  expectNear(c->position(), {3, 1, 0});
  // After a quarter turn about y the parent's z axis points along world x; its scale halves it.
  expectNear(c->localPosition(), {0, 0, 1.5f});
  c->setRotation(math::identity());
  EXPECT_TRUE(math::sameRotation(c->rotation(), math::identity(), 1e-5f));
  expectNear(c->forward(), math::kForward);
}

struct EulerCase {
  Vec3 euler;
  Vec3 input;
  Vec3 expected;
};

TEST(MathTest, EulerAnglesTurnAboutZThenXThenY) {
  const EulerCase cases[] = {
      {{0, 90, 0}, math::kForward, math::kRight},  // a right turn about up
      {{90, 0, 0}, math::kForward, {0, -1, 0}},    // pitching down
      {{0, 0, 90}, math::kRight, math::kUp},       // rolling about forward
      // z first: the roll moves right to up, the pitch then takes up to forward, the yaw
      // finally takes forward to right. Up goes to left, stays under the pitch, then
      // turns to forward.
      {{90, 90, 90}, math::kRight, math::kRight},
      {{90, 90, 90}, math::kUp, math::kForward},
  };
  for (const auto& c : cases) {
    Vec3 got = math::euler(c.euler) * c.input;
    EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << math::toString(c.euler);
    EXPECT_NEAR(got.y, c.expected.y, 1e-5f) << math::toString(c.euler);
    EXPECT_NEAR(got.z, c.expected.z, 1e-5f) << math::toString(c.euler);
  }
}

TEST(MathTest, EulerAnglesReadBackWithinZeroTo360) {
  const std::pair<Vec3, Vec3> cases[] = {
      {{-90, 0, 0}, {270, 0, 0}},     {{0, 370, 0}, {0, 10, 0}}, {{0, 0, -10}, {0, 0, 350}},
      {{10, -20, 30}, {10, 340, 30}}, {{0, 360, 0}, {0, 0, 0}},  {{45, 180, 0}, {45, 180, 0}},
  };
  for (const auto& [in, want] : cases) {
    Vec3 got = math::eulerAngles(math::euler(in));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(got[i], 0.0f);
      EXPECT_LT(got[i], 360.0f);
    }
    expectNear(got, want, 1e-3f);
  }
  // Straight down: the roll folds into the yaw, the rotation stays the same.
  Quat q = math::euler(90, 30, 40);
  EXPECT_TRUE(math::sameRotation(math::euler(math::eulerAngles(q)), q, 1e-4f));
}

TEST(MathTest, RotationHelpers) {
  // Look rotation: forward maps onto the asked direction, up stays upward.
  Quat look = math::lookRotation({1, 0, 1}, math::kUp);
  expectNear(look * math::kForward, glm::normalize(Vec3(1, 0, 1)));
  EXPECT_NEAR(math::angle(math::identity(), math::euler(0, 90, 0)), 90.0f, 1e-3f);
  EXPECT_NEAR(math::angle(math::kUp, math::kForward), 90.0f, 1e-4f);
  EXPECT_NEAR(math::signedAngle(math::kForward, math::kRight, math::kUp), 90.0f, 1e-4f);
  EXPECT_NEAR(math::signedAngle(math::kRight, math::kForward, math::kUp), -90.0f, 1e-4f);
  expectNear(math::fromToRotation(math::kUp, math::kRight) * math::kUp, math::kRight);
  expectNear(math::fromToRotation(math::kUp, -math::kUp) * math::kUp, -math::kUp);
  // Slerp clamps its factor and takes the short way.
  Quat a = math::identity(), b = math::euler(0, 90, 0);
  EXPECT_TRUE(math::sameRotation(math::slerp(a, b, 2.0f), b, 1e-5f));
  EXPECT_NEAR(math::angle(math::slerp(a, b, 0.5f), a), 45.0f, 1e-3f);
  EXPECT_NEAR(math::angle(math::slerp(a, -b, 0.5f), a), 45.0f, 1e-3f);
  expectNear(math::angleAxis(90, {0, 2, 0}) * math::kForward, math::kRight);
  expectNear(math::lerp(Vec3(0), Vec3(10), 1.5f), Vec3(10));
}

TEST(MathTest, BoundsOfATransformedBox) {
  Bounds local({0, 0, 0}, {2, 2, 2});
  Mat4 m = math::trs({10, 0, 0}, math::euler(0, 45, 0), {1, 1, 1});
  Bounds w = math::transformBounds(m, local);
  expectNear(w.center, {10, 0, 0});
  EXPECT_NEAR(w.size().x, 2 * std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(w.size().y, 2.0f, 1e-5f);
}

}  // namespace
}  // namespace dolvik
