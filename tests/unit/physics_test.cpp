/*
 * Runs the physics layer through a real Engine: ray and sphere casts, shape overlaps, trigger
 * callbacks, pointer events and the reflected collider types. The fixture builds a new engine for
 * each test, helpers place box and sphere colliders in it, and queries then go through Physics or
 * straight to a collider. Triggers and pointer events are driven by engine frames instead: a test
 * moves objects or queues input, runs a frame, and compares what the Probe components noted. Table
 * tests that share one engine put their objects under a holder and destroy it before the next
 * case. The exact sphere cast is also compared with a slow numeric solver on random boxes.
 */
#include "platform/physics/physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/geometry.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/camera.hpp"

namespace dolvik {
namespace {

// Absolute tolerance for lengths and for unit vector components alike; 0.1 mm when a unit is a
// metre.
constexpr float kTol = 1e-4f;

// Notes the trigger and pointer calls it gets, in order.
class Probe : public Component {
 public:
  std::vector<std::string> events;
  // The collider passed with each trigger call, in step with the trigger entries of events. Taking
  // the events does not clear this list, so it grows for the whole test.
  std::vector<Collider*> others;
  // Runs after the enter has been noted, so a reaction that disables or destroys something cannot
  // lose the entry for the call it reacts to.
  std::function<void(Collider&)> reactToEnter;
  std::vector<std::string>* mirror = nullptr;  // outlives the probe, for objects a test destroys

  // The mirror gets its copy first, because the move on the last line leaves the string
  // unspecified.
  void note(std::string what) {
    if (mirror) mirror->push_back(what);
    events.push_back(std::move(what));
  }
  void onTriggerEnter(Collider& other) override {
    note("enter:" + other.object().name());
    others.push_back(&other);
    if (reactToEnter) reactToEnter(other);
  }
  void onTriggerExit(Collider& other) override {
    note("exit:" + other.object().name());
    others.push_back(&other);
  }
  void onPointerEnter() override { note("pointerEnter"); }
  void onPointerOver() override { note("over"); }
  void onPointerExit() override { note("pointerExit"); }
  void onPointerDown() override { note("down"); }
  void onPointerUp() override { note("up"); }
  void onPointerClick() override { note("click"); }

  // The events since the last call.
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

// Compares each component on its own, so a failure names the axis, and the message prints both
// whole vectors.
void expectVec(Vec3 actual, Vec3 expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol) << math::toString(actual) << " vs " << math::toString(expected);
  EXPECT_NEAR(actual.y, expected.y, tol) << math::toString(actual) << " vs " << math::toString(expected);
  EXPECT_NEAR(actual.z, expected.z, tol) << math::toString(actual) << " vs " << math::toString(expected);
}

// Googletest constructs the fixture anew for every test, so colliders, layers and query settings
// never carry over from one test to another. Within a table test they do carry over from case to
// case.
class PhysicsTest : public ::testing::Test {
 protected:
  // Static because it initialises a member while the fixture is still being constructed. Probe is
  // registered next to the platform's own types, since it is a component only these tests have.
  static std::unique_ptr<TypeRegistry> makeRegistry() {
    auto r = std::make_unique<TypeRegistry>();
    registerPlatformTypes(*r);
    registerComponent<Probe>(*r, "TestProbe");
    return r;
  }

  // The object is parented before its position is set, so pos is a world position even under a
  // moved or scaled parent. Size is the full edge length: the default box at z = 5 has its front
  // face at z = 4.5.
  BoxCollider* box(const std::string& name, Vec3 pos, Vec3 size = Vec3(1), SceneObject* parent = nullptr) {
    SceneObject* o = e.createObject(name, parent);
    o->setPosition(pos);
    auto* c = o->addComponent<BoxCollider>();
    c->size = size;
    return c;
  }

  SphereCollider* sphere(const std::string& name, Vec3 pos, float radius) {
    SceneObject* o = e.createObject(name);
    o->setPosition(pos);
    auto* c = o->addComponent<SphereCollider>();
    c->radius = radius;
    return c;
  }

  // Adds a further Probe at each call, so one object can carry several that log independently.
  static Probe* probe(Collider* c) { return c->object().addComponent<Probe>(); }

  Physics& physics() { return e.physics(); }

  // Must stay declared before the engine, which is built from it: members are constructed in
  // declaration order and destroyed in reverse, so the registry also outlives the engine.
  std::unique_ptr<TypeRegistry> reg = makeRegistry();
  Engine e{*reg, {}};
};

// Starts at the world origin with a unit direction, so hit distances equal the z of the surface
// that was met.
const Ray kAlongZ{Vec3(0), Vec3(0, 0, 1)};

// ---------------------------------------------------------------- ray casts

using PhysicsRaycast = PhysicsTest;

// Bit n of the mask admits layer n. Only the near box changes layer, so a mask that rejects it
// shows whether the ray goes on to the far box or finds nothing.
TEST_F(PhysicsRaycast, LayerMaskSkipsMaskedOutObjects) {
  struct Case {
    int nearLayer;
    int mask;
    const char* expected;  // "" for no hit
  };
  const Case cases[] = {
      {0, Physics::kDefaultRaycastLayers, "Near"},
      {8, ~(1 << 8), "Far"},
      {2, Physics::kDefaultRaycastLayers, "Far"},  // Ignore Raycast
      {2, -1, "Near"},
      {8, 1 << 8, "Near"},
      {8, 1 << 9, ""},
  };
  BoxCollider* nearBox = box("Near", {0, 0, 5});
  box("Far", {0, 0, 10});
  for (const Case& c : cases) {
    SCOPED_TRACE("near layer " + std::to_string(c.nearLayer) + ", mask " + std::to_string(c.mask));
    nearBox->object().setLayer(c.nearLayer);
    RaycastHit hit;
    const bool found = physics().raycast(kAlongZ, hit, Physics::kInfinity, c.mask);
    ASSERT_EQ(found, std::string(c.expected) != "");
    // Without a hit there is nothing in the result to look at; hit.object() is read only after a
    // success.
    if (!found) continue;
    EXPECT_EQ(hit.object()->name(), c.expected);
    EXPECT_NEAR(hit.distance, std::string(c.expected) == "Near" ? 4.5f : 9.5f, kTol);
  }
}

// The front faces lie at 4.5, 9.5 and 14.5. A limit of 12 therefore keeps two boxes, and the limit
// itself is inclusive: 4.5 still reaches the first face while 4.49 reaches none.
TEST_F(PhysicsRaycast, NearestHitWithinMaxDistance) {
  // Made out of distance order, so that the nearest is not simply the first registered.
  box("Mid", {0, 0, 10});
  box("Close", {0, 0, 5});
  box("Far", {0, 0, 15});
  struct Case {
    float maxDistance;
    const char* nearest;
    std::vector<std::string> all;
  };
  const Case cases[] = {
      {Physics::kInfinity, "Close", {"Close", "Mid", "Far"}},
      {12.0f, "Close", {"Close", "Mid"}},
      {4.5f, "Close", {"Close"}},  // the face exactly at the limit
      {4.49f, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("max distance " + std::to_string(c.maxDistance));
    RaycastHit hit;
    ASSERT_EQ(physics().raycast(kAlongZ, hit, c.maxDistance), std::string(c.nearest) != "");
    if (std::string(c.nearest) != "") {
      EXPECT_EQ(hit.object()->name(), c.nearest);
      expectVec(hit.point, {0, 0, 4.5f});
      expectVec(hit.normal, {0, 0, -1});
    }
    std::vector<std::string> names;
    std::vector<float> distances;
    // The list must come back sorted by distance, which differs here from the order of creation
    // (Mid, Close, Far).
    for (const RaycastHit& h : physics().raycastAll(kAlongZ, c.maxDistance)) {
      names.push_back(h.object()->name());
      distances.push_back(h.distance);
    }
    EXPECT_EQ(names, c.all);
    // Shared by all cases: a shorter limit only cuts the list at its end, so the distances found
    // are compared with the first entries.
    const std::vector<float> expectedDistances = {4.5f, 9.5f, 14.5f};
    for (std::size_t i = 0; i < distances.size(); ++i) EXPECT_NEAR(distances[i], expectedDistances[i], kTol);
  }
}

// Checks that casts use the full world transform. The half extents multiply up as 0.5 * parent
// scale 2 * local scale, giving 2, 0.5 and 1, and the box is turned 30 degrees about y by its
// parent alone.
TEST_F(PhysicsRaycast, RotatedNonUniformlyScaledBoxUnderAParent) {
  SceneObject* parent = e.createObject("Parent");
  parent->setLocalPose({1, 2, 3}, math::euler(0, 30, 0), Vec3(2));
  BoxCollider* c = box("Box", Vec3(0), Vec3(1), parent);
  c->object().setLocalPosition({0.5f, 0, 0});  // moves 1 m along the parent's x axis
  c->object().setLocalScale({2, 0.5f, 1});     // world half extents 2, 0.5, 1
  const Vec3 x = parent->rotation() * math::kRight;
  const Vec3 z = parent->rotation() * math::kForward;
  const Vec3 center = parent->position() + x;
  // A ray along world z meets the box's z face at a slant, so the 1 m half extent becomes 1 / cos
  // 30 = 1.155 m along the ray and the hit comes at 8.845. The x faces would be 2 / sin 30 = 4 m
  // from the centre, too far out to be met first.
  const float cos30 = std::cos(30 * math::kDeg2Rad);

  struct Case {
    const char* name;
    Vec3 origin;
    Vec3 direction;
    float distance;
    Vec3 normal;
  };
  const Case cases[] = {
      // Slanted through the centre: the box's z face, 1 m out along its own axis, comes first.
      {"world z", center - Vec3(0, 0, 10), {0, 0, 1}, 10 - 1 / cos30, -z},
      {"along -x", center + x * 10.0f, -x, 8, x},
      {"from above", center + Vec3(0, 10, 0), {0, -1, 0}, 9.5f, {0, 1, 0}},
      {"from below, off-centre", center + x * 1.9f + Vec3(0, -3, 0), {0, 1, 0}, 2.5f, {0, -1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RaycastHit hit;
    ASSERT_TRUE(physics().raycast({k.origin, k.direction}, hit));
    EXPECT_EQ(hit.collider, c);
    EXPECT_NEAR(hit.distance, k.distance, kTol);
    expectVec(hit.normal, k.normal);
    expectVec(hit.point, k.origin + k.direction * k.distance);
  }
  // Just past the scaled x extent: the unscaled box would be hit, this one is not.
  RaycastHit hit;
  // The offset of 2.05 m exceeds the world half extent of 2 m along x, while the 1.9 m of the last
  // table case stays within it.
  EXPECT_FALSE(physics().raycast({center + x * 2.05f + Vec3(0, -3, 0), {0, 1, 0}}, hit));
}

// The far box stands behind the near one in every case, so a skipped near box shows as a hit on
// "Far" and not merely as a miss.
TEST_F(PhysicsRaycast, SkipsWhatIsSwitchedOffOrGoing) {
  struct Case {
    const char* name;
    std::function<void(BoxCollider&, Engine&)> change;
    const char* expected;
  };
  const Case cases[] = {
      {"untouched", [](BoxCollider&, Engine&) {}, "Near"},
      {"collider disabled", [](BoxCollider& c, Engine&) { c.setEnabled(false); }, "Far"},
      {"object inactive", [](BoxCollider& c, Engine&) { c.object().setActive(false); }, "Far"},
      {"parent inactive", [](BoxCollider& c, Engine&) { c.object().parent()->setActive(false); }, "Far"},
      {"object being destroyed", [](BoxCollider& c, Engine&) { c.object().destroy(); }, "Far"},
      {"object destroyed",
       [](BoxCollider& c, Engine& en) {
         // The case before this one casts straight after destroy(), before a frame has run; this
         // one casts after a frame. Both must skip the box.
         c.object().destroy();
         en.frame(0.02);
       },
       "Far"},
      {"trigger, hit by default", [](BoxCollider& c, Engine&) { c.isTrigger = true; }, "Near"},
      {"trigger, triggers not queried",
       [](BoxCollider& c, Engine& en) {
         c.isTrigger = true;
         en.physics().queriesHitTriggers = false;
       },
       "Far"},
  };
  // Made once and outside the holder, so it survives the clean-up after each case.
  box("Far", {0, 0, 10});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneObject* holder = e.createObject("Holder");
    BoxCollider* nearBox = box("Near", {0, 0, 5}, Vec3(1), holder);
    // The last case switches this off on the shared engine, so every case starts by setting it
    // again.
    physics().queriesHitTriggers = true;
    k.change(*nearBox, e);
    RaycastHit hit;
    ASSERT_TRUE(physics().raycast(kAlongZ, hit));
    EXPECT_EQ(hit.object()->name(), k.expected);
    // The full list must agree with the single cast: both boxes when the near one counts, the far
    // one alone when it does not.
    EXPECT_EQ(physics().raycastAll(kAlongZ).size(), std::string(k.expected) == "Near" ? 2u : 1u);
    e.destroyImmediate(holder);
  }
}

TEST_F(PhysicsRaycast, ComesBackWhenReEnabled) {
  BoxCollider* c = box("Near", {0, 0, 5});
  RaycastHit hit;
  c->setEnabled(false);
  EXPECT_FALSE(physics().raycast(kAlongZ, hit));
  // A disabled collider leaves the list of colliders altogether instead of being filtered out by
  // each query. The box is the only collider here, so the list must be empty.
  EXPECT_TRUE(physics().colliders().empty());
  c->setEnabled(true);
  ASSERT_TRUE(physics().raycast(kAlongZ, hit));
  EXPECT_EQ(hit.collider, c);
}

// The start at z = 0.5 lies inside the box, which spans z = -2 to 2, and inside the ball, which
// spans -2 to 4. Their exit surfaces at 2 and 4 must not be reported as hits, so the first result
// is the box beyond them.
TEST_F(PhysicsRaycast, RayStartingInsideAVolumeMissesIt) {
  box("Around", Vec3(0), Vec3(4));
  sphere("Ball", {0, 0, 1}, 3);
  box("Far", {0, 0, 10});
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({{0, 0, 0.5f}, {0, 0, 1}}, hit));
  EXPECT_EQ(hit.object()->name(), "Far");
  EXPECT_EQ(physics().raycastAll(kAlongZ).size(), 1u);
}

// A sphere stays a sphere under uneven scale: the largest absolute factor sets the radius, here
// 0.5 * 3 = 1.5, and the minus sign does not matter. The centre offset is scaled per axis, so it
// moves by 1 * 2 along z to 12, and the hit comes at 10.5.
TEST_F(PhysicsRaycast, SphereTakesTheLargestScaleAxis) {
  SphereCollider* s = sphere("Ball", {0, 0, 10}, 0.5f);
  s->center = {0, 0, 1};
  s->object().setLocalScale({1, -3, 2});  // radius 1.5, centre 2 m further along z
  EXPECT_NEAR(s->worldRadius(), 1.5f, kTol);
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast(kAlongZ, hit));
  EXPECT_NEAR(hit.distance, 12 - 1.5f, kTol);
  expectVec(hit.normal, {0, 0, -1});
  // Grazing past the side: 1.4 m off the axis is inside the radius, 1.6 m is not.
  EXPECT_TRUE(physics().raycast({{1.4f, 0, 0}, {0, 0, 1}}, hit));
  EXPECT_FALSE(physics().raycast({{0, 1.6f, 0}, {0, 0, 1}}, hit));
}

// ---------------------------------------------------------------- sphere casts

using PhysicsSphereCast = PhysicsTest;

TEST_F(PhysicsSphereCast, StopsAtAWall) {
  box("Wall", {0, 0, 10}, {10, 10, 1});  // front face at z = 9.5, edges at x = +-5
  struct Case {
    const char* name;
    Vec3 origin;
    bool hits;
    float distance;
    Vec3 point;
    Vec3 normal;
  };
  const Case cases[] = {
      {"face on", {0, 0, 0}, true, 9.0f, {0, 0, 9.5f}, {0, 0, -1}},
      {"at the edge line", {5, 0, 0}, true, 9.0f, {5, 0, 9.5f}, {0, 0, -1}},
      // 0.3 m beside the edge: the sphere touches the edge 0.4 m before the face plane.
      {"beside the edge", {5.3f, 0, 0}, true, 9.1f, {5, 0, 9.5f}, {0.6f, 0, -0.8f}},
      {"clear of the edge", {5.6f, 0, 0}, false, 0, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RaycastHit hit;
    ASSERT_EQ(physics().sphereCast({k.origin, {0, 0, 1}}, 0.5f, hit), k.hits);
    if (!k.hits) continue;
    EXPECT_NEAR(hit.distance, k.distance, kTol);
    expectVec(hit.point, k.point);
    expectVec(hit.normal, k.normal);
  }
  // The maximum distance also limits the travel of the centre, not the reach of the surface: the
  // wall face is at 9.5, yet 9.0 is enough for a radius of 0.5.
  RaycastHit hit;
  EXPECT_TRUE(physics().sphereCast(kAlongZ, 0.5f, hit, 9.0f));
  EXPECT_FALSE(physics().sphereCast(kAlongZ, 0.5f, hit, 8.9f));
}

// Two spheres touch when their centres are the sum of the radii apart, so the travel is 10 - 1 -
// 0.5 = 8.5.
TEST_F(PhysicsSphereCast, AgainstASphereAndFromInside) {
  sphere("Ball", {0, 0, 10}, 1);
  RaycastHit hit;
  ASSERT_TRUE(physics().sphereCast(kAlongZ, 0.5f, hit));
  EXPECT_NEAR(hit.distance, 8.5f, kTol);
  expectVec(hit.point, {0, 0, 9});
  expectVec(hit.normal, {0, 0, -1});
  // What the sphere overlaps at the start is passed over for what lies beyond.
  box("Block", {0, 0, 20}, Vec3(1));
  // At z = 8.7 the centres are 1.3 apart, less than 1.5, so the cast begins overlapping the ball
  // and goes on to the block's face at 19.5.
  ASSERT_TRUE(physics().sphereCast({{0, 0, 8.7f}, {0, 0, 1}}, 0.5f, hit));
  EXPECT_EQ(hit.object()->name(), "Block");
  EXPECT_NEAR(hit.distance, 19.5f - 0.5f - 8.7f, kTol);
  // The same the other way round: the block's back face at 20.5 is only 0.4 from the start, so the
  // block is passed over and the ball's surface at 11 is met after 9.4.
  ASSERT_TRUE(physics().sphereCast({{0, 0, 20.9f}, {0, 0, -1}}, 0.5f, hit));
  EXPECT_EQ(hit.object()->name(), "Ball");
  EXPECT_NEAR(hit.distance, 20.9f - 11 - 0.5f, kTol);
}

// The first contact of a sphere along a ray, found numerically in double precision: the
// distance from the centre to the box is convex along the ray, so its minimum is found by
// ternary search and the first crossing of the radius by bisection before it.
bool referenceSphereCast(const geom::OrientedBox& box, const Ray& ray, float radius, double& distance) {
  // The axes are orthonormal, so the transpose is the inverse rotation and takes world vectors
  // into the box's frame.
  const glm::dmat3 toLocal = glm::transpose(glm::dmat3(box.axes));
  const glm::dvec3 extents(box.extents);
  // Clamping to the extents gives the nearest point of the box, so this is the space left between
  // the sphere's surface and the box: positive when apart, zero at contact, negative when
  // overlapping. With the centre inside the box it is constant at -radius.
  auto gap = [&](double t) {
    const glm::dvec3 local =
        toLocal * (glm::dvec3(ray.origin) + glm::dvec3(ray.direction) * t - glm::dvec3(box.center));
    return glm::length(local - glm::clamp(local, -extents, extents)) - radius;
  };
  double lo = 0, hi = 100;
  // Each round keeps two thirds of the interval, so 300 rounds shrink 100 m to the limits of a
  // double. Equal values can only occur on both sides of the minimum or on its flat floor, so
  // dropping the left third then is still correct.
  for (int i = 0; i < 300; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (gap(m1) < gap(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  // Even the closest approach leaves a gap, so the sphere passes by.
  if (gap(lo) > 0) return false;
  // Needs a start outside contact, which the caller ensures. The gap is then positive at 0 and not
  // positive at lo, and being convex it crosses zero once in between. The end b stays on the
  // touching side and converges on the first contact.
  double a = 0, b = lo;
  for (int i = 0; i < 200; ++i) {
    const double m = (a + b) / 2;
    if (gap(m) > 0) {
      a = m;
    } else {
      b = m;
    }
  }
  distance = b;
  return true;
}

// The fixed seed makes a run repeatable, so the case number in a failure message leads back to the
// same box and ray.
TEST_F(PhysicsSphereCast, ExactAgainstRotatedBoxEdgesAndCorners) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(-1, 1);
  auto randomVec = [&] { return Vec3(unit(rng), unit(rng), unit(rng)); };
  int hits = 0, roundedHits = 0, misses = 0;
  for (int i = 0; i < 4000; ++i) {
    geom::OrientedBox box;
    box.center = randomVec() * 2.0f;
    box.axes = glm::mat3_cast(math::euler(randomVec() * 180.0f));
    // Keeps the half extents between 0.2 and 1.8, so no box is flat or inverted; the radius below
    // lies between 0.1 and 0.9.
    box.extents = randomVec() * 0.8f + Vec3(1.0f);
    const float radius = unit(rng) * 0.4f + 0.5f;
    // Half from 10 m out, half from close by (often within the radius of the box's bounds,
    // next to an edge or corner), each aimed near the box so that all its parts get grazed.
    const Vec3 origin = i % 2 ? math::normalizeSafe(randomVec()) * 10.0f : box.center + randomVec() * 3.0f;
    const Ray ray{origin, glm::normalize(box.center + randomVec() * 2.5f - origin)};
    // The two methods differ by design here: the cast passes over a shape it already overlaps,
    // while the reference would report contact at distance 0.
    if (glm::length(origin - box.closestPoint(origin)) <= radius) continue;  // overlapping at the start
    double expected = 0;
    const bool refHit = referenceSphereCast(box, ray, radius, expected);
    geom::CastHit hit;
    const bool got = geom::sphereCast(box, ray, radius, Physics::kInfinity, hit);
    if (got != refHit) {
      // Only a pass within rounding of a tangent may disagree.
      geom::CastHit unused;
      // Growing and shrinking the radius by 0.1 mm must turn the result into a hit and a miss.
      // This proves that the ray is nearly tangent, where float and double may rightly differ; a
      // disagreement anywhere else fails the test.
      EXPECT_TRUE(geom::sphereCast(box, ray, radius + 1e-4f, Physics::kInfinity, unused) &&
                  !geom::sphereCast(box, ray, radius - 1e-4f, Physics::kInfinity, unused))
          << "case " << i;
      continue;
    }
    if (!got) {
      ++misses;
      continue;
    }
    ++hits;
    // Stops at the first wrong distance, because the contact checks below are derived from it.
    ASSERT_NEAR(hit.distance, expected, 2e-4) << "case " << i;
    // The contact lies on the box, one radius from the centre, along the normal.
    const Vec3 centre = ray.point(hit.distance);
    EXPECT_NEAR(glm::length(centre - hit.point), radius, 1e-4f) << "case " << i;
    // A point off the box would be moved by the snap to its closest point, so equality means that
    // the contact touches the box.
    expectVec(hit.point, box.closestPoint(hit.point), 1e-4f);
    expectVec(hit.normal, (centre - hit.point) / radius, 1e-3f);
    // The absolute value folds the eight corners into one, so each axis needs one comparison with
    // its extent. One axis at its limit means a face, two an edge and three a corner; edges and
    // corners are where the swept box is rounded.
    const Vec3 local = glm::abs(box.toLocal(hit.point));
    int onBoundary = 0;
    for (int k = 0; k < 3; ++k) onBoundary += local[k] > box.extents[k] - 1e-4f ? 1 : 0;
    if (onBoundary >= 2) ++roundedHits;
  }
  // The sample must have exercised both outcomes and the rounded parts of the swept box.
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 500);
  EXPECT_GT(roundedHits, 500);
}

// A cast that only inflated the box by the radius would hit this corner early; the rounded
// corner is met 0.5 * (sqrt(3) - 1) m later along the diagonal.
TEST_F(PhysicsSphereCast, RoundedCornerNotInflatedBox) {
  // The half extent is 1, so the corner lies sqrt(3) = 1.732 from the centre and contact comes at
  // 10 - 1.732 - 0.5 = 7.768. An inflated box would have its corner at 1.5 * sqrt(3) = 2.598 and
  // stop the cast at 7.402.
  BoxCollider* b = box("Box", Vec3(0), Vec3(2));
  const Vec3 diagonal = glm::normalize(Vec3(1));
  RaycastHit hit;
  ASSERT_TRUE(b->sphereCast({diagonal * 10.0f, -diagonal}, 0.5f, Physics::kInfinity, hit));
  EXPECT_NEAR(hit.distance, 10 - std::sqrt(3.0f) - 0.5f, kTol);
  expectVec(hit.point, Vec3(1));
  expectVec(hit.normal, diagonal);
}

// ---------------------------------------------------------------- overlaps

using PhysicsOverlap = PhysicsTest;

TEST_F(PhysicsOverlap, PairsOfShapes) {
  // A box of size 2 turned by 45 degrees reaches sqrt(2) from its centre, and a unit box half of
  // that.
  const float r2 = std::sqrt(2.0f);
  struct Shape {
    bool isBox;
    Vec3 pos;
    Vec3 euler;
    Vec3 size;  // a sphere's radius in x
  };
  struct Case {
    const char* name;
    Shape a, b;
    bool expected;
  };
  // The pairs sit just either side of contact. The turned unit box reaches 0.707 towards the
  // other: at 1.2 its corner is at 0.493, inside the face at 0.5, and at 1.25 it is at 0.543,
  // outside. The sphere at 0.8, 0.8 is 0.424 from the box's edge, within its radius of 0.5; at
  // 0.9, 0.9 it is 0.566 away.
  const Case cases[] = {
      {"boxes apart", {true, {0, 0, 0}, {}, Vec3(1)}, {true, {1.01f, 0, 0}, {}, Vec3(1)}, false},
      {"boxes overlapping", {true, {0, 0, 0}, {}, Vec3(1)}, {true, {0.99f, 0, 0}, {}, Vec3(1)}, true},
      {"turned box's corner in", {true, {0, 0, 0}, {}, Vec3(1)}, {true, {1.2f, 0, 0}, {0, 45, 0}, Vec3(1)}, true},
      {"turned box's corner out", {true, {0, 0, 0}, {}, Vec3(1)}, {true, {1.25f, 0, 0}, {0, 45, 0}, Vec3(1)}, false},
      // Two crossed edges: only the cross product of the edge directions separates these.
      {"crossed edges apart",
       {true, {0, 0, 0}, {0, 0, 45}, Vec3(2)},
       {true, {2 * r2 + 0.1f, 0, 0}, {0, 45, 0}, Vec3(2)},
       false},
      {"crossed edges touching",
       {true, {0, 0, 0}, {0, 0, 45}, Vec3(2)},
       {true, {2 * r2 - 0.1f, 0, 0}, {0, 45, 0}, Vec3(2)},
       true},
      // Within the box's bounds either way; only the distance to the corner tells them apart.
      {"sphere by a corner, in", {true, {0, 0, 0}, {}, Vec3(1)}, {false, {0.8f, 0.8f, 0}, {}, Vec3(0.5f)}, true},
      {"sphere by a corner, out", {true, {0, 0, 0}, {}, Vec3(1)}, {false, {0.9f, 0.9f, 0}, {}, Vec3(0.5f)}, false},
      {"sphere by a turned box, in",
       {true, {0, 0, 0}, {0, 45, 0}, Vec3(1)},
       {false, {0.5f * r2 + 0.45f, 0, 0}, {}, Vec3(0.5f)},
       true},
      {"sphere by a turned box, out",
       {true, {0, 0, 0}, {0, 45, 0}, Vec3(1)},
       {false, {0.5f * r2 + 0.55f, 0, 0}, {}, Vec3(0.5f)},
       false},
      {"spheres in", {false, {0, 0, 0}, {}, Vec3(0.5f)}, {false, {0, 1.49f, 0}, {}, Vec3(1)}, true},
      {"spheres out", {false, {0, 0, 0}, {}, Vec3(0.5f)}, {false, {0, 1.51f, 0}, {}, Vec3(1)}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneObject* holder = e.createObject("Holder");
    auto make = [&](const Shape& s) -> Collider* {
      SceneObject* o = e.createObject("Shape", holder);
      o->setLocalPose(s.pos, math::euler(s.euler), Vec3(1));
      if (s.isBox) {
        auto* b = o->addComponent<BoxCollider>();
        b->size = s.size;
        return b;
      }
      auto* sp = o->addComponent<SphereCollider>();
      sp->radius = s.size.x;
      return sp;
    };
    Collider* a = make(k.a);
    Collider* b = make(k.b);
    // Asked both ways round, since the answer must not depend on which shape is asked, least of
    // all for a box against a sphere.
    EXPECT_EQ(a->overlaps(*b), k.expected);
    EXPECT_EQ(b->overlaps(*a), k.expected);
    e.destroyImmediate(holder);
  }
}

// The box is 4 long and 1 wide, turned onto the diagonal, so it ends 2 m from the centre. The
// point at x = 1.7 lies 1.2 along and 1.2 across it, beyond the half width of 0.5, yet the bounds
// reach (2 + 0.5) * 0.707 = 1.77. The last point is 1.004 from the ball's centre, just past its
// radius.
TEST_F(PhysicsOverlap, ContainsPoint) {
  BoxCollider* b = box("Box", {0, 0, 0});
  b->object().setLocalPose(Vec3(0), math::euler(0, 0, 45), {4, 1, 1});  // long axis along the diagonal
  SphereCollider* s = sphere("Ball", {10, 0, 0}, 1);
  const Vec3 diagonal = glm::normalize(Vec3(1, 1, 0));
  EXPECT_TRUE(b->containsPoint(diagonal * 1.9f));
  EXPECT_FALSE(b->containsPoint(diagonal * 2.1f));
  EXPECT_FALSE(b->containsPoint({1.7f, 0, 0}));  // inside the bounds, outside the box
  EXPECT_TRUE(b->bounds().contains({1.7f, 0, 0}));
  EXPECT_TRUE(s->containsPoint({10.9f, 0, 0}));
  EXPECT_FALSE(s->containsPoint({10.7f, 0.72f, 0}));
}

// Box, ball and hidden box all have their nearest point 1.5 from the origin, so 1.4 finds none of
// them and 1.6 finds those the mask admits. The lists are compared in order, here the order of
// creation.
TEST_F(PhysicsOverlap, OverlapSphereQuery) {
  box("Box", {2, 0, 0});
  SphereCollider* ball = sphere("Ball", {0, 2, 0}, 0.5f);
  BoxCollider* hidden = box("Hidden", {-2, 0, 0});
  hidden->object().setLayer(2);
  box("Away", {0, 0, 5});
  auto names = [&](float radius, int mask) {
    std::vector<std::string> out;
    for (Collider* c : physics().overlapSphere(Vec3(0), radius, mask)) out.push_back(c->object().name());
    return out;
  };
  EXPECT_EQ(names(1.4f, Physics::kDefaultRaycastLayers), std::vector<std::string>{});
  EXPECT_EQ(names(1.6f, Physics::kDefaultRaycastLayers), (std::vector<std::string>{"Box", "Ball"}));
  EXPECT_EQ(names(1.6f, -1), (std::vector<std::string>{"Box", "Ball", "Hidden"}));
  // Even with a mask of all layers, a trigger drops out of overlap queries once triggers are not
  // queried.
  ball->isTrigger = true;
  physics().queriesHitTriggers = false;
  EXPECT_EQ(names(1.6f, -1), (std::vector<std::string>{"Box", "Hidden"}));
}

// ---------------------------------------------------------------- triggers

using PhysicsTrigger = PhysicsTest;

// The gate reaches 1 from the origin and the mover has radius 0.5, so they touch from x = -1.5 to
// 1.5, both ends included. Steps of 0.25 are exact in binary, so the comparisons with 1.5 are
// exact too.
TEST_F(PhysicsTrigger, EnterOnceAndExitOnceWhileMovingThrough) {
  BoxCollider* gate = box("Gate", Vec3(0), Vec3(2));
  gate->isTrigger = true;
  SphereCollider* mover = sphere("Mover", {-4, 0, 0}, 0.5f);
  Probe* gateLog = probe(gate);
  Probe* moverLog = probe(mover);
  for (float x = -4; x <= 4; x += 0.25f) {
    mover->object().setPosition({x, 0, 0});
    e.frame(0.02);  // one physics step per frame
    const bool entered = x >= -1.5f;
    const bool left = x > 1.5f;
    const std::size_t expected = (entered ? 1u : 0u) + (left ? 1u : 0u);
    // Checked at every position, so an enter repeated while inside, or a call made a step late,
    // fails where it happens.
    ASSERT_EQ(gateLog->events.size(), expected) << "at x = " << x;
  }
  EXPECT_EQ(gateLog->events, (Events{"enter:Mover", "exit:Mover"}));
  EXPECT_EQ(gateLog->others, (std::vector<Collider*>{mover, mover}));
  EXPECT_EQ(moverLog->events, (Events{"enter:Gate", "exit:Gate"}));
  EXPECT_EQ(moverLog->others, (std::vector<Collider*>{gate, gate}));
}

// One trigger is enough to make a pair, a second one must not double the calls, and colliders of
// one object never pair. Both shapes sit at the same place throughout.
TEST_F(PhysicsTrigger, WhichPairsCount) {
  struct Case {
    const char* name;
    bool aTrigger, bTrigger, sameObject;
    std::size_t expected;  // enters on A
  };
  const Case cases[] = {
      {"trigger and solid", true, false, false, 1},
      {"two triggers make one pair", true, true, false, 1},
      {"two solids", false, false, false, 0},
      {"on one object", true, false, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneObject* holder = e.createObject("Holder");
    SceneObject* ao = e.createObject("A", holder);
    auto* a = ao->addComponent<BoxCollider>();
    a->isTrigger = k.aTrigger;
    SceneObject* bo = k.sameObject ? ao : e.createObject("B", holder);
    auto* b = bo->addComponent<SphereCollider>();
    b->isTrigger = k.bTrigger;
    Probe* aLog = ao->addComponent<Probe>();
    Probe* bLog = k.sameObject ? aLog : bo->addComponent<Probe>();
    e.frame(0.02);
    // The shapes still overlap in this second frame, which must not bring another enter.
    e.frame(0.02);
    EXPECT_EQ(aLog->events.size(), k.expected);
    if (!k.sameObject) {
      EXPECT_EQ(bLog->events.size(), k.expected);
    }
    e.destroyImmediate(holder);
  }
}

// An exit is sent only when two live colliders move apart. When one is switched off or destroyed
// the pair is dropped silently, and if it comes back while overlapping, that counts as a new
// enter.
TEST_F(PhysicsTrigger, PairEndsWithoutExitWhenAColliderGoes) {
  struct Case {
    const char* name;
    std::function<void(SphereCollider&)> end;
    std::function<void(SphereCollider&)> restore;  // null when it cannot come back
  };
  const Case cases[] = {
      {"collider disabled", [](SphereCollider& c) { c.setEnabled(false); },
       [](SphereCollider& c) { c.setEnabled(true); }},
      {"object deactivated", [](SphereCollider& c) { c.object().setActive(false); },
       [](SphereCollider& c) { c.object().setActive(true); }},
      {"object destroyed", [](SphereCollider& c) { c.object().destroy(); }, nullptr},
      {"collider destroyed", [](SphereCollider& c) { c.destroy(); }, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneObject* holder = e.createObject("Holder");
    BoxCollider* gate = box("Gate", Vec3(0), Vec3(2), holder);
    gate->isTrigger = true;
    Probe* gateLog = probe(gate);
    SceneObject* moverObject = e.createObject("Mover", holder);
    auto* mover = moverObject->addComponent<SphereCollider>();
    e.frame(0.02);
    ASSERT_EQ(gateLog->take(), (Events{"enter:Mover"}));
    k.end(*mover);
    e.frame(0.02);
    // The second frame catches an exit that arrives late, after a destruction has been carried
    // out.
    e.frame(0.02);
    EXPECT_EQ(gateLog->take(), Events{});
    if (k.restore) {
      k.restore(*mover);
      e.frame(0.02);
      EXPECT_EQ(gateLog->take(), (Events{"enter:Mover"}));
      // Moving 5 m away from the gate shows that the restored pair is tracked normally again and
      // ends with an exit.
      moverObject->setPosition({5, 0, 0});
      e.frame(0.02);
      EXPECT_EQ(gateLog->take(), (Events{"exit:Mover"}));
    }
    e.destroyImmediate(holder);
  }
}

// Both enters fall due in one step, and the gate hears of the first object first. Its callback
// then takes the second away, so neither side of the second pair may be told, while the first
// object must still get its own enter.
TEST_F(PhysicsTrigger, CallbacksMayTurnOffWhatIsStillToBeTold) {
  struct Case {
    const char* name;
    std::function<void(SphereCollider&)> act;
  };
  const Case cases[] = {
      {"disables it", [](SphereCollider& c) { c.setEnabled(false); }},
      {"deactivates it", [](SphereCollider& c) { c.object().setActive(false); }},
      {"destroys it", [](SphereCollider& c) { c.object().destroy(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneObject* holder = e.createObject("Holder");
    BoxCollider* gate = box("Gate", Vec3(0), Vec3(4), holder);
    gate->isTrigger = true;
    Probe* gateLog = probe(gate);
    SceneObject* first = e.createObject("First", holder);
    auto* firstCollider = first->addComponent<SphereCollider>();
    Probe* firstLog = first->addComponent<Probe>();
    SceneObject* second = e.createObject("Second", holder);
    second->setPosition({1, 0, 0});
    auto* secondCollider = second->addComponent<SphereCollider>();
    std::vector<std::string> secondEvents;
    // The second object's probe may be destroyed during the case, so its events are read from this
    // local copy and not from the probe.
    second->addComponent<Probe>()->mirror = &secondEvents;
    // Both enter in the same step; the gate's answer to the first takes the second away.
    gateLog->reactToEnter = [&](Collider& c) {
      if (&c == firstCollider) k.act(*secondCollider);
    };
    e.frame(0.02);
    EXPECT_EQ(gateLog->take(), (Events{"enter:First"}));
    EXPECT_EQ(firstLog->take(), (Events{"enter:Gate"}));
    e.frame(0.02);
    EXPECT_EQ(gateLog->take(), Events{});
    EXPECT_EQ(secondEvents, Events{});
    // The callback holds references to locals of this iteration, so it is cleared before they go
    // out of scope.
    gateLog->reactToEnter = nullptr;
    e.destroyImmediate(holder);
    // Runs a step after the clean-up, when the first pair's colliders are gone as well.
    e.frame(0.02);
  }
}

// ---------------------------------------------------------------- pointer events

const Vec2 kCentre{540, 960};
// Far enough from the centre of the screen that the pointer is over no collider.
const Vec2 kCorner{10, 10};

// The members are public because the hidden cases change them from plain functions that are given
// only a reference to the fixture.
class PhysicsPointer : public PhysicsTest {
 public:
  // The camera keeps its default pose and looks along +z, so the button lies under the centre of
  // the screen with its front face 4.5 away. Pointer events need the tag: without it the button
  // hears nothing.
  PhysicsPointer() {
    cameraObject = e.createObject("Camera");
    cameraObject->setTag("MainCamera");
    camera = cameraObject->addComponent<Camera>();
    button = box("Button", {0, 0, 5});
    log = probe(button);
  }

  // Runs one frame and returns what the button heard.
  Events frame() {
    // "over" is expected once in every such frame, although it is shorter than the 0.02 s used to
    // get one physics step in the trigger tests.
    e.frame(1.0 / 60);
    return log->take();
  }

  SceneObject* cameraObject = nullptr;
  Camera* camera = nullptr;
  BoxCollider* button = nullptr;
  Probe* log = nullptr;
};

// Within one frame the order is enter, over, then down, or up followed by click. A held button
// adds nothing after the frame of the press, and leaving sends the exit without another "over".
TEST_F(PhysicsPointer, MouseEntersPressesClicksAndLeaves) {
  Probe* second = probe(button);
  Probe* off = probe(button);
  off->setEnabled(false);
  e.input().queueMouseMove(kCentre);
  EXPECT_EQ(frame(), (Events{"pointerEnter", "over"}));
  EXPECT_EQ(frame(), (Events{"over"}));
  e.input().queueMouseButton(0, true);
  EXPECT_EQ(frame(), (Events{"over", "down"}));
  EXPECT_EQ(frame(), (Events{"over"}));
  e.input().queueMouseButton(0, false);
  EXPECT_EQ(frame(), (Events{"over", "up", "click"}));
  e.input().queueMouseMove(kCorner);
  EXPECT_EQ(frame(), (Events{"pointerExit"}));
  EXPECT_EQ(frame(), Events{});
  // Every enabled component of the object hears the same; a disabled one hears nothing.
  EXPECT_EQ(second->events,
            (Events{"pointerEnter", "over", "over", "over", "down", "over", "over", "up", "click", "pointerExit"}));
  EXPECT_EQ(off->events, Events{});
}

TEST_F(PhysicsPointer, ReleaseElsewhereIsNoClick) {
  BoxCollider* other = box("Other", {1, 0, 5});
  Probe* otherLog = probe(other);
  // A point on the front face of the other box, which adjoins the button: they span x = 0.5 to 1.5
  // and -0.5 to 0.5.
  const Vec2 overOther = Vec2(camera->worldToScreenPoint({1, 0, 4.5f}));
  e.input().queueMouseMove(kCentre);
  e.input().queueMouseButton(0, true);
  EXPECT_EQ(frame(), (Events{"pointerEnter", "over", "down"}));
  e.input().queueMouseMove(overOther);
  EXPECT_EQ(frame(), (Events{"pointerExit"}));
  e.input().queueMouseButton(0, false);
  EXPECT_EQ(frame(), (Events{"up"}));  // the pressed object hears the release, without a click
  // The other object is hovered for two frames but never hears the release that happens over it,
  // because up belongs to the object that was pressed.
  EXPECT_EQ(otherLog->events, (Events{"pointerEnter", "over", "over"}));
}

// In the frame in which the finger lifts it still counts as over the button, which makes the click
// possible. The exit follows one frame later with no further input.
TEST_F(PhysicsPointer, TouchDrivesThePointer) {
  e.input().queueTouch(0, TouchPhase::Began, kCentre);
  EXPECT_EQ(frame(), (Events{"pointerEnter", "over", "down"}));
  EXPECT_EQ(frame(), (Events{"over"}));
  e.input().queueTouch(0, TouchPhase::Ended, kCentre);
  EXPECT_EQ(frame(), (Events{"over", "up", "click"}));
  // The lifted finger no longer holds the pointer over the button.
  EXPECT_EQ(frame(), (Events{"pointerExit"}));
}

TEST_F(PhysicsPointer, NearestColliderOnly) {
  BoxCollider* behind = box("Behind", {0, 0, 8});
  Probe* behindLog = probe(behind);
  e.input().queueMouseMove(kCentre);
  EXPECT_EQ(frame(), (Events{"pointerEnter", "over"}));
  EXPECT_EQ(behindLog->events, Events{});
  // With the front one switched off, the pointer moves on to the one behind.
  button->setEnabled(false);
  // Unlike a trigger pair, a disabled collider's object still hears the pointer leave, and the
  // object behind gets its enter in the same frame.
  EXPECT_EQ(frame(), (Events{"pointerExit"}));
  EXPECT_EQ(behindLog->take(), (Events{"pointerEnter", "over"}));
}

// One way to keep the button from the pointer. The name becomes part of the test's name, so it may
// hold only characters googletest accepts there.
struct HiddenCase {
  const char* name;
  void (*setup)(PhysicsPointer&);
};

// Each case spoils a single condition of a setup that otherwise works. The far plane of 4, for
// example, ends in front of the button's face at 4.5.
const HiddenCase kHiddenCases[] = {
    {"CameraNotTagged", [](PhysicsPointer& t) { t.cameraObject->setTag("Untagged"); }},
    {"CameraDisabled", [](PhysicsPointer& t) { t.camera->setEnabled(false); }},
    {"LayerCulled",
     [](PhysicsPointer& t) {
       t.button->object().setLayer(9);
       t.camera->cullingMask = ~(1 << 9);
     }},
    {"IgnoreRaycastLayer", [](PhysicsPointer& t) { t.button->object().setLayer(2); }},
    {"BeyondTheFarPlane", [](PhysicsPointer& t) { t.camera->farClipPlane = 4.0f; }},
    {"ColliderDisabled", [](PhysicsPointer& t) { t.button->setEnabled(false); }},
};

class PhysicsPointerHidden : public PhysicsPointer, public ::testing::WithParamInterface<HiddenCase> {};

// The setup runs before the first frame, so the button is never entered, and a press and release
// over its place must be silent too.
TEST_P(PhysicsPointerHidden, NoEvents) {
  GetParam().setup(*this);
  e.input().queueMouseMove(kCentre);
  e.input().queueMouseButton(0, true);
  EXPECT_EQ(frame(), Events{});
  e.input().queueMouseButton(0, false);
  EXPECT_EQ(frame(), Events{});
}

INSTANTIATE_TEST_SUITE_P(PhysicsPointerHidden, PhysicsPointerHidden, ::testing::ValuesIn(kHiddenCases),
                         [](const ::testing::TestParamInfo<HiddenCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- reflection

TEST(PhysicsReflection, CollidersAndTheirBase) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  const TypeInfo* base = reg.find("Collider");
  const TypeInfo* boxType = reg.find("BoxCollider");
  const TypeInfo* sphereType = reg.find("SphereCollider");
  ASSERT_TRUE(base && boxType && sphereType);
  // The creator is empty for a type that cannot be made on its own, so callers have to test it
  // before use.
  EXPECT_FALSE(static_cast<bool>(base->create));  // abstract
  EXPECT_EQ(boxType->base, base);
  EXPECT_EQ(sphereType->base, base);
  EXPECT_TRUE(boxType->isA(*reg.find("Component")));

  Engine e(reg, {});
  SceneObject* o = e.createObject("Box");
  // The component is made through its type information, as when only a name is known; the cast
  // holds because that type is BoxCollider.
  auto* b = static_cast<BoxCollider*>(o->addComponent(*boxType));
  // Writes a field by name. The lookup yields both the field and the object to set it on, which
  // must be used together. The assertion leaves only this lambda, so the checks after the call
  // still run.
  auto set = [&](const TypeInfo& t, Component* c, const char* field, const Value& v) {
    TypeInfo::FieldHit hit = t.findField(field, c);
    ASSERT_TRUE(hit.field) << field;
    hit.field->set(hit.self, v);
  };
  set(*boxType, b, "isTrigger", true);
  set(*boxType, b, "size", Vec3(1, 2, 3));
  set(*boxType, b, "center", Vec3(0, 1, 0));
  EXPECT_TRUE(b->isTrigger);
  EXPECT_EQ(b->size, Vec3(1, 2, 3));
  EXPECT_EQ(b->center, Vec3(0, 1, 0));

  auto* s = static_cast<SphereCollider*>(e.createObject("Ball")->addComponent(*sphereType));
  set(*sphereType, s, "radius", 2.0);
  set(*sphereType, s, "center", Vec3(1, 0, 0));
  // The value was given as a double, so this also covers the conversion to the float field.
  EXPECT_FLOAT_EQ(s->radius, 2.0f);
  EXPECT_EQ(s->center, Vec3(1, 0, 0));
  // An inherited field is found through the derived type, but the hit names Collider as its owner,
  // because it is declared once on the base.
  EXPECT_EQ(sphereType->findField("isTrigger", s).owner, base);
}

}  // namespace
}  // namespace dolvik
