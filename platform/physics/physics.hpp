#pragma once
// Physics queries over the enabled colliders of active objects, trigger events, and pointer
// events on colliders seen through the main camera.

#include <limits>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/physics/collider.hpp"

namespace dolvik {
class Engine;

class Physics {
 public:
  // Every layer but 2 ("Ignore Raycast").
  static constexpr int kDefaultRaycastLayers = ~(1 << 2);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  explicit Physics(Engine& engine);
  ~Physics();

  // Whether ray casts also hit trigger colliders.
  bool queriesHitTriggers = true;

  // The nearest hit within maxDistance against colliders whose object's layer is in the mask.
  bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers) const;
  [[nodiscard]] std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = kInfinity,
                                                   int layerMask = kDefaultRaycastLayers) const;  // nearest first
  bool sphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = kInfinity,
                  int layerMask = kDefaultRaycastLayers) const;
  [[nodiscard]] std::vector<Collider*> overlapSphere(Vec3 center, float radius, int layerMask = kDefaultRaycastLayers) const;

  // Engine hooks. step(): after the fixedUpdate calls of each physics step, raises trigger
  // enter and exit. processPointerEvents(): in the input phase, pointer enter, over, exit,
  // down, up and click on the colliders under the pointer as seen by the main camera.
  void step();
  void processPointerEvents();

  // Colliders register themselves while enabled and active.
  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  [[nodiscard]] std::vector<Collider*> colliders() const;

 private:
  Engine& engine_;
  std::vector<Ref<Collider>> colliders_;
  struct Pair {
    Ref<Collider> trigger;
    Ref<Collider> other;
  };
  std::vector<Pair> touching_;
  Ref<Collider> hovered_;
  Ref<Collider> pressed_;
};
}  // namespace dolvik
