#pragma once
// Colliders: a box or a sphere in the object's local space, with an enabled flag, the object's
// layer and a trigger flag. Triggers raise enter and exit on both objects' components.
// A collider follows its object's whole world transform (parents included); see
// geom::orientedBox for the one thing an oriented box cannot follow, the skew of a rotated
// child under a non-uniformly scaled parent.

#include "platform/core/math.hpp"
#include "platform/physics/geometry.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Collider;

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  [[nodiscard]] SceneObject* object() const;
};

class Collider : public Component {
 public:
  bool isTrigger = false;

  // World-space axis-aligned bounds.
  [[nodiscard]] virtual Bounds bounds() const = 0;
  // Against this collider alone, whether or not it is enabled; hit.distance is along the ray
  // from its origin. A ray that starts inside the volume does not hit it (as in common engines:
  // use containsPoint or the overlap tests for that).
  virtual bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;
  // A sphere of that radius swept along the ray: hit.distance is the travel of its centre,
  // hit.point the first contact. A sphere that overlaps the volume at the start does not hit it.
  virtual bool sphereCast(const Ray& ray, float radius, float maxDistance, RaycastHit& hit) const = 0;
  // Whether the two volumes overlap; touching counts.
  [[nodiscard]] bool overlaps(const Collider& other) const;
  [[nodiscard]] bool overlapsSphere(Vec3 center, float radius) const;
  [[nodiscard]] virtual bool containsPoint(Vec3 world) const = 0;

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Collider>& t);
};

class BoxCollider : public Collider {
 public:
  Vec3 center{0};
  Vec3 size{1};
  [[nodiscard]] geom::OrientedBox worldBox() const;
  [[nodiscard]] Bounds bounds() const override;
  bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
  bool sphereCast(const Ray& ray, float radius, float maxDistance, RaycastHit& hit) const override;
  [[nodiscard]] bool containsPoint(Vec3 world) const override;
  static void reflect(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public Collider {
 public:
  Vec3 center{0};
  float radius = 0.5f;
  [[nodiscard]] Vec3 worldCenter() const;
  [[nodiscard]] float worldRadius() const;  // scaled by the largest axis of the object's scale
  [[nodiscard]] geom::Sphere worldSphere() const { return {worldCenter(), worldRadius()}; }
  [[nodiscard]] Bounds bounds() const override;
  bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
  bool sphereCast(const Ray& ray, float radius, float maxDistance, RaycastHit& hit) const override;
  [[nodiscard]] bool containsPoint(Vec3 world) const override;
  static void reflect(TypeBuilder<SphereCollider>& t);
};

}  // namespace dolvik
