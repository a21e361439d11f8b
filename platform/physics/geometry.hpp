#pragma once
// World-space shapes behind the colliders and the exact tests between them. Kept free of
// components so that queries with ad hoc shapes (overlapSphere) and tests can use them.
//
// Conventions shared by every cast: the direction is normalised here (a zero direction hits
// nothing), distances are along the ray from its origin, and a cast that starts inside a
// volume reports no hit against it, as common engines do (a query that needs to know about
// a start inside uses the overlap tests instead). One that starts on the surface and moves
// in hits at distance 0.

#include <glm/mat3x3.hpp>

#include "platform/core/math.hpp"

namespace dolvik::geom {

// A box with orthonormal axes (the columns) and non-negative half extents along them.
struct OrientedBox {
  Vec3 center{0};
  glm::mat3 axes{1.0f};
  Vec3 extents{0.5f};

  [[nodiscard]] Vec3 toLocal(Vec3 world) const { return glm::transpose(axes) * (world - center); }
  [[nodiscard]] Vec3 toWorld(Vec3 local) const { return center + axes * local; }
  [[nodiscard]] Bounds bounds() const;
  [[nodiscard]] Vec3 closestPoint(Vec3 world) const;  // the point itself when inside
};

struct Sphere {
  Vec3 center{0};
  float radius = 0.5f;
};

struct CastHit {
  Vec3 point{0};   // on the target's surface
  Vec3 normal{0};  // the target's surface normal there, facing the caster
  float distance = 0;
};

// A box of size `size` about `center` in the space of `localToWorld`. The box follows the
// matrix's rotation and per-axis scale; the skew that a non-uniformly scaled parent puts on
// a rotated child cannot be held by an oriented box and is dropped (the axes stay at right
// angles, each as long as its scaled column).
OrientedBox orientedBox(const Mat4& localToWorld, Vec3 center, Vec3 size);

bool raycast(const OrientedBox& box, const Ray& ray, float maxDistance, CastHit& hit);
bool raycast(const Sphere& sphere, const Ray& ray, float maxDistance, CastHit& hit);

// A sphere of `radius` swept along the ray; the distance is the travel of its centre.
// Against a box this is exact: the swept centre is cast against the box rounded by the radius.
bool sphereCast(const OrientedBox& box, const Ray& ray, float radius, float maxDistance, CastHit& hit);
bool sphereCast(const Sphere& sphere, const Ray& ray, float radius, float maxDistance, CastHit& hit);

// Touching counts as overlapping.
bool overlaps(const OrientedBox& a, const OrientedBox& b);
bool overlaps(const OrientedBox& box, const Sphere& sphere);
bool overlaps(const Sphere& a, const Sphere& b);

bool contains(const OrientedBox& box, Vec3 point);
bool contains(const Sphere& sphere, Vec3 point);

}  // namespace dolvik::geom
