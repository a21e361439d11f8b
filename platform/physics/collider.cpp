/*
 * Answers ray, sweep, overlap and point queries for box and sphere colliders by building a
 * world-space shape from the object's transform on each call and handing it to the geom functions.
 * No shape is cached here, so a moved or rescaled object shows in the next query. Casts and point
 * tests are virtual, while the overlap tests pick the shape by concrete type. Colliders join the
 * engine's physics when enabled and leave it when disabled.
 */
#include "platform/physics/collider.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/engine/engine.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

namespace {

// Runs only after a geom test has hit, so a miss leaves the caller's RaycastHit as it was. The
// const_cast is needed because the queries are const while the hit carries a mutable collider.
void fill(RaycastHit& out, const geom::CastHit& h, const Collider& c) {
  out.point = h.point;
  out.normal = h.normal;
  out.distance = h.distance;
  out.collider = const_cast<Collider*>(&c);
}

// Both shapes are known here; a collider of some other kind falls back on its bounds.
template <class F>
bool withShape(const Collider& c, F&& f) {
  if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) return f(box->worldBox());
  if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c)) return f(sphere->worldSphere());
  const Bounds b = c.bounds();
  // Identity axes keep this box aligned with the world, as the bounds are.
  return f(geom::OrientedBox{b.center, glm::mat3(1.0f), b.extents});
}

}  // namespace

SceneObject* RaycastHit::object() const { return collider ? &collider->object() : nullptr; }

// ---- Collider ----

bool Collider::overlaps(const Collider& other) const {
  return withShape(*this, [&](const auto& a) {
    return withShape(other, [&](const auto& b) {
      // geom::overlaps takes a mixed pair only as box, then sphere. Overlap is symmetric, so a
      // sphere tested against a box just swaps the arguments.
      if constexpr (std::is_same_v<std::decay_t<decltype(a)>, geom::Sphere> &&
                    std::is_same_v<std::decay_t<decltype(b)>, geom::OrientedBox>) {
        return geom::overlaps(b, a);
      } else {
        return geom::overlaps(a, b);
      }
    });
  });
}

bool Collider::overlapsSphere(Vec3 center, float radius) const {
  const geom::Sphere probe{center, radius};
  return withShape(*this, [&](const auto& shape) { return geom::overlaps(shape, probe); });
}

void Collider::onEnable() { engine().physics().addCollider(*this); }
void Collider::onDisable() { engine().physics().removeCollider(*this); }

void Collider::reflect(TypeBuilder<Collider>& t) { t.field("isTrigger", &Collider::isTrigger); }

// ---- BoxCollider ----

geom::OrientedBox BoxCollider::worldBox() const { return geom::orientedBox(object().localToWorld(), center, size); }

Bounds BoxCollider::bounds() const { return worldBox().bounds(); }

bool BoxCollider::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  geom::CastHit h;
  if (!geom::raycast(worldBox(), ray, maxDistance, h)) return false;
  fill(hit, h, *this);
  return true;
}

bool BoxCollider::sphereCast(const Ray& ray, float radius, float maxDistance, RaycastHit& hit) const {
  geom::CastHit h;
  if (!geom::sphereCast(worldBox(), ray, radius, maxDistance, h)) return false;
  fill(hit, h, *this);
  return true;
}

bool BoxCollider::containsPoint(Vec3 world) const { return geom::contains(worldBox(), world); }

void BoxCollider::reflect(TypeBuilder<BoxCollider>& t) {
  t.base<Collider>().field("center", &BoxCollider::center).field("size", &BoxCollider::size);
}

// ---- SphereCollider ----

Vec3 SphereCollider::worldCenter() const { return object().transformPoint(center); }

// A sphere cannot stretch into an ellipsoid, so the largest absolute scale wins: radius 0.5 under
// scale (1, -3, 2) gives 0.5 * 3 = 1.5. The absolute values keep mirrored scales and negative
// radii from giving a negative result.
float SphereCollider::worldRadius() const {
  const Vec3 s = glm::abs(object().lossyScale());
  return std::fabs(radius) * std::max({s.x, s.y, s.z});
}

Bounds SphereCollider::bounds() const {
  Bounds b;
  b.center = worldCenter();
  b.extents = Vec3(worldRadius());
  return b;
}

bool SphereCollider::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  geom::CastHit h;
  if (!geom::raycast(worldSphere(), ray, maxDistance, h)) return false;
  fill(hit, h, *this);
  return true;
}

// A parameter called radius would hide the collider's own member, hence castRadius.
bool SphereCollider::sphereCast(const Ray& ray, float castRadius, float maxDistance, RaycastHit& hit) const {
  geom::CastHit h;
  if (!geom::sphereCast(worldSphere(), ray, castRadius, maxDistance, h)) return false;
  fill(hit, h, *this);
  return true;
}

bool SphereCollider::containsPoint(Vec3 world) const { return geom::contains(worldSphere(), world); }

void SphereCollider::reflect(TypeBuilder<SphereCollider>& t) {
  t.base<Collider>().field("center", &SphereCollider::center).field("radius", &SphereCollider::radius);
}

}  // namespace dolvik
