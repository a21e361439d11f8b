#include "platform/physics/geometry.hpp"

#include <bit>
#include <cmath>
#include <glm/gtx/norm.hpp>
#include <limits>
#include <utility>

namespace dolvik::geom {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Below this a unit direction component counts as parallel to the slab: dividing by it would
// overflow to infinities whose products turn into NaN.
constexpr float kParallel = 1e-12f;
// Edge pairs this close to parallel give a near-zero cross product whose projections are
// mostly rounding error; the face axes already decide those cases.
constexpr float kMinCrossLength2 = 1e-6f;

// Entry and exit of a ray against the box [-h, h], in the box's frame.
struct Slab {
  float enter = -kInf;
  float exit = kInf;
  int axis = -1;      // the axis of the entry face
  float sign = 0.0f;  // which side of it
};

bool slab(Vec3 o, Vec3 d, Vec3 h, Slab& s) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < kParallel) {
      if (std::fabs(o[i]) > h[i]) return false;
      continue;
    }
    const float inv = 1.0f / d[i];
    float t1 = (-h[i] - o[i]) * inv;
    float t2 = (h[i] - o[i]) * inv;
    float sign = -1.0f;
    if (t1 > t2) {
      std::swap(t1, t2);
      sign = 1.0f;
    }
    if (t1 > s.enter) {
      s.enter = t1;
      s.axis = i;
      s.sign = sign;
    }
    s.exit = std::min(s.exit, t2);
    if (s.enter > s.exit) return false;
  }
  return true;
}

Vec3 axisVector(int axis, float sign) {
  Vec3 n(0);
  n[axis] = sign;
  return n;
}

// Distance to the first crossing of a sphere's surface from outside; false for an origin
// inside it, or a sphere behind.
bool raySphereDistance(Vec3 o, Vec3 d, Vec3 c, float r, float& t) {
  const Vec3 rel = o - c;
  const float b = glm::dot(rel, d);
  const float k = glm::dot(rel, rel) - r * r;
  if (k < 0 || b > 0) return false;
  // r^2 less the squared distance of the centre from the line, rather than b^2 - k, which
  // cancels badly for a distant origin; and the near root in its product form k / (sqrt - b),
  // which stays exact for small distances.
  const float disc = r * r - glm::length2(rel - b * d);
  if (disc < 0) return false;
  const float q = -b + std::sqrt(disc);
  t = q > 0 ? k / q : 0.0f;
  return true;
}

// Against a capsule the origin is known to lie outside of: an origin that reads as inside
// through rounding is on the surface, so touching at once. The capsule is the union
// of a finite cylinder and the spheres at its ends, all convex, so from outside its entry is
// the earliest entry into any of them. A flat end of the cylinder lies inside its end sphere
// and never comes first.
bool rayCapsuleDistance(Vec3 o, Vec3 d, Vec3 a, Vec3 b, float r, float& t) {
  const Vec3 ab = b - a;
  const Vec3 ao = o - a;
  const float dd = glm::dot(ab, ab);
  const float md = glm::dot(ao, ab);
  const float nd = glm::dot(d, ab);
  const float k = dd * (glm::dot(ao, ao) - r * r) - md * md;  // dd * (squared distance from the axis - r^2)
  if ((dd > 0 && md >= 0 && md <= dd && k <= 0) || glm::length2(ao) <= r * r || glm::length2(o - b) <= r * r) {
    t = 0;
    return true;
  }
  float best = kInf;
  const float lateral = dd - nd * nd;  // dd * sin^2 of the angle to the axis
  if (dd > 0 && lateral > 1e-12f * dd) {
    const float half = dd * glm::dot(ao, d) - md * nd;
    const float disc = half * half - lateral * k;
    if (k > 0 && disc < 0) return false;  // misses the infinite cylinder, hence the capsule
    if (k > 0 && half < 0) {
      const float tc = k / (-half + std::sqrt(disc));
      const float along = md + tc * nd;
      if (along >= 0 && along <= dd) best = tc;
    }
  }
  float ts = 0;
  if (raySphereDistance(o, d, a, r, ts)) best = std::min(best, ts);
  if (raySphereDistance(o, d, b, r, ts)) best = std::min(best, ts);
  if (best == kInf) return false;
  t = best;
  return true;
}

Vec3 clampToBox(Vec3 p, Vec3 h) { return glm::clamp(p, -h, h); }

}  // namespace

// ---- shapes ----

Bounds OrientedBox::bounds() const {
  Bounds b;
  b.center = center;
  b.extents = glm::abs(axes[0]) * extents.x + glm::abs(axes[1]) * extents.y + glm::abs(axes[2]) * extents.z;
  return b;
}

Vec3 OrientedBox::closestPoint(Vec3 world) const { return toWorld(clampToBox(toLocal(world), extents)); }

OrientedBox orientedBox(const Mat4& localToWorld, Vec3 center, Vec3 size) {
  Vec3 t, s;
  Quat r;
  math::decompose(localToWorld, t, r, s);
  OrientedBox box;
  box.center = Vec3(localToWorld * Vec4(center, 1.0f));
  box.axes = glm::mat3_cast(r);
  box.extents = glm::abs(size) * glm::abs(s) * 0.5f;
  return box;
}

// ---- casts ----

bool raycast(const OrientedBox& box, const Ray& ray, float maxDistance, CastHit& hit) {
  const Vec3 d = math::normalizeSafe(ray.direction);
  if (d == Vec3(0)) return false;
  const Vec3 o = box.toLocal(ray.origin);
  const Vec3 dl = glm::transpose(box.axes) * d;
  Slab s;
  if (!slab(o, dl, box.extents, s) || s.axis < 0) return false;
  if (s.enter < 0 || s.enter > maxDistance) return false;  // starting inside, or too far
  hit.distance = s.enter;
  hit.point = ray.origin + d * s.enter;
  hit.normal = box.axes * axisVector(s.axis, s.sign);
  return true;
}

bool raycast(const Sphere& sphere, const Ray& ray, float maxDistance, CastHit& hit) {
  const Vec3 d = math::normalizeSafe(ray.direction);
  if (d == Vec3(0)) return false;
  float t = 0;
  if (!raySphereDistance(ray.origin, d, sphere.center, std::fabs(sphere.radius), t) || t > maxDistance) return false;
  hit.distance = t;
  hit.point = ray.origin + d * t;
  const Vec3 n = math::normalizeSafe(hit.point - sphere.center);
  hit.normal = n == Vec3(0) ? -d : n;  // a point sphere
  return true;
}

bool sphereCast(const OrientedBox& box, const Ray& ray, float radius, float maxDistance, CastHit& hit) {
  if (radius <= 0) return raycast(box, ray, maxDistance, hit);
  const Vec3 d = math::normalizeSafe(ray.direction);
  if (d == Vec3(0)) return false;
  const Vec3 o = box.toLocal(ray.origin);
  const Vec3 dl = glm::transpose(box.axes) * d;
  const Vec3 h = box.extents;
  if (glm::length2(o - clampToBox(o, h)) < radius * radius) return false;  // overlapping at the start

  // The rounded box lies within the box inflated by the radius and shares its faces; where the
  // entry into the inflated box is off the box on two or three axes, the rounded edge or
  // corner decides (after Ericson, Real-Time Collision Detection, 5.5.7).
  Slab s;
  if (!slab(o, dl, h + Vec3(radius), s) || s.exit < 0) return false;
  float t = std::max(s.enter, 0.0f);
  if (t > maxDistance) return false;
  const Vec3 p = o + dl * t;
  unsigned outside = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(p[i]) > h[i]) outside |= 1u << i;
  }
  if (std::popcount(outside) >= 2) {
    Vec3 corner;
    for (int i = 0; i < 3; ++i) corner[i] = p[i] < 0 ? -h[i] : h[i];
    float best = kInf, tc = 0;
    for (int i = 0; i < 3; ++i) {
      const bool onEdgeAxis = (outside & (1u << i)) == 0;
      if (outside != 7u && !onEdgeAxis) continue;
      // In a corner region each edge from the corner; in an edge region that edge alone.
      Vec3 other = corner;
      other[i] = -other[i];
      // From the entry point, which lies outside every capsule: near the box the quadratics
      // lose far fewer digits to cancellation than from a distant origin.
      if (rayCapsuleDistance(p, dl, corner, other, radius, tc)) best = std::min(best, tc);
    }
    if (best == kInf || t + best > maxDistance) return false;
    t += best;
  }
  const Vec3 centre = o + dl * t;
  const Vec3 contact = clampToBox(centre, h);
  Vec3 n = math::normalizeSafe(centre - contact);
  if (n == Vec3(0)) n = s.axis >= 0 ? axisVector(s.axis, s.sign) : -dl;
  hit.distance = t;
  hit.point = box.toWorld(contact);
  hit.normal = box.axes * n;
  return true;
}

bool sphereCast(const Sphere& sphere, const Ray& ray, float radius, float maxDistance, CastHit& hit) {
  const float r = std::fabs(sphere.radius);
  if (!raycast(Sphere{sphere.center, r + std::max(radius, 0.0f)}, ray, maxDistance, hit)) return false;
  hit.point = sphere.center + hit.normal * r;
  return true;
}

// ---- overlaps ----

bool overlaps(const OrientedBox& a, const OrientedBox& b) {
  // Separating axes: the three face normals of each box and the nine edge-pair crosses.
  const Vec3 between = b.center - a.center;
  auto separates = [&](Vec3 axis) {
    const float ra = a.extents.x * std::fabs(glm::dot(a.axes[0], axis)) +
                     a.extents.y * std::fabs(glm::dot(a.axes[1], axis)) +
                     a.extents.z * std::fabs(glm::dot(a.axes[2], axis));
    const float rb = b.extents.x * std::fabs(glm::dot(b.axes[0], axis)) +
                     b.extents.y * std::fabs(glm::dot(b.axes[1], axis)) +
                     b.extents.z * std::fabs(glm::dot(b.axes[2], axis));
    return std::fabs(glm::dot(between, axis)) > ra + rb;
  };
  for (int i = 0; i < 3; ++i) {
    if (separates(a.axes[i]) || separates(b.axes[i])) return false;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const Vec3 axis = glm::cross(a.axes[i], b.axes[j]);
      if (glm::length2(axis) >= kMinCrossLength2 && separates(axis)) return false;
    }
  }
  return true;
}

bool overlaps(const OrientedBox& box, const Sphere& sphere) {
  const float r = std::fabs(sphere.radius);
  return glm::length2(sphere.center - box.closestPoint(sphere.center)) <= r * r;
}

bool overlaps(const Sphere& a, const Sphere& b) {
  const float r = std::fabs(a.radius) + std::fabs(b.radius);
  return glm::length2(a.center - b.center) <= r * r;
}

bool contains(const OrientedBox& box, Vec3 point) {
  return glm::all(glm::lessThanEqual(glm::abs(box.toLocal(point)), box.extents));
}

bool contains(const Sphere& sphere, Vec3 point) {
  return glm::length2(point - sphere.center) <= sphere.radius * sphere.radius;
}

}  // namespace dolvik::geom
