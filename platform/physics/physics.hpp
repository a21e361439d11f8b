#pragma once
// Physics queries over the enabled colliders of active objects, trigger events, and pointer
// events on colliders seen through the main camera.

#include <functional>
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

  // Whether queries (casts, overlaps, pointer events) also hit trigger colliders.
  bool queriesHitTriggers = true;

  // The nearest hit within maxDistance against colliders whose object's layer is in the mask.
  bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
               int layerMask = kDefaultRaycastLayers) const;
  [[nodiscard]] std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = kInfinity,
                                                   int layerMask = kDefaultRaycastLayers) const;  // nearest first
  bool sphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = kInfinity,
                  int layerMask = kDefaultRaycastLayers) const;
  [[nodiscard]] std::vector<Collider*> overlapSphere(Vec3 center, float radius,
                                                     int layerMask = kDefaultRaycastLayers) const;

  // Engine hooks. step(): after the fixedUpdate calls of each physics step, raises trigger
  // enter and exit. processPointerEvents(): in the input phase, pointer enter, over, exit,
  // down, up and click on the colliders under the pointer as seen by the main camera.
  //
  // Triggers: a trigger collider and any collider on another object form a pair while their
  // volumes overlap (two triggers make a single pair). Enter and exit go to the enabled
  // components of both objects, each told about the other's collider. As in common engines,
  // a pair whose collider is disabled, deactivated or destroyed ends without an exit; the
  // pair enters afresh once both are back and still overlap.
  //
  // Pointer: the ray goes from the main camera through the pointer, up to its far plane,
  // against the layers the camera sees (less "Ignore Raycast"), triggers included as
  // queriesHitTriggers says. Each frame: exit to the collider left and enter to the new one,
  // over while over one, then down on a press, or up to the pressed collider's object on a
  // release, followed by click when the release is over that same collider. Without a main
  // camera nothing is cast or raised, and hover and press stay as they were.
  void step();
  // `onInterface` tells whether a screen point is on the interface, which lies on top of the
  // scene: a tap on a button must not also reach the collider behind it.
  void processPointerEvents(const std::function<bool(Vec2)>& onInterface);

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

  // Layer mask and queriesHitTriggers; the caller has checked that c is live and enabled.
  [[nodiscard]] bool queryable(const Collider& c, int layerMask) const;
  void raiseTrigger(const Pair& p, bool enter);
};
}  // namespace dolvik
