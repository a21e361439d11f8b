#pragma once
// Slides its object under one finger. When a drag begins on this object or one of its
// children (the recognizer's selection), the finger ray where the touch came down is cast
// against the drag plane: the dragPlaneCollider alone (enabled or not, so an invisible floor
// can be left disabled), or, without one, the horizontal plane through the object's position at
// that moment. The object then keeps that grabbed point under the finger: each frame of the
// drag the finger ray is cast again and the object is placed at the hit plus the grab offset
// along the plane, dragPlaneOffset above it along the surface normal. A frame whose ray misses
// the plane leaves the object where it is.
//
// It follows the recognizer's state in lateUpdate, once every update has run, so the
// recognizer's own order among the components does not matter.

#include <cstdint>

#include "platform/core/math.hpp"
#include "platform/gestures/drag_recognizer.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class DragToMove : public Component {
 public:
  Ref<Collider> dragPlaneCollider;  // empty: the horizontal plane through the object
  float dragPlaneOffset = 0.0f;     // metres above the plane
  Ref<DragRecognizer> recognizer;   // empty: the first active one found

  [[nodiscard]] bool isMoving() const { return following_; }

  void lateUpdate() override;
  void onDisable() override { following_ = false; }

  static void reflect(TypeBuilder<DragToMove>& t);

 private:
  DragRecognizer* findRecognizer();
  bool castPlane(const Ray& ray, Vec3& point, Vec3& normal) const;

  bool following_ = false;
  std::uint64_t serial_ = 0;  // the drag last looked at
  float planeHeight_ = 0;     // the default plane, fixed when the drag began
  Vec3 grab_{0};              // object position minus the lifted plane point it was grabbed at
};

}  // namespace dolvik
