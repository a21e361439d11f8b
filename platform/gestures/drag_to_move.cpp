/*
 * Moves the object by casting finger rays onto the drag plane, after the recognizer has updated.
 * Each new dragSerial is judged once: if the selection, the camera or the first cast fails, the
 * rest of that drag is ignored. Otherwise the grab offset and plane height taken then hold until
 * it ends.
 */
#include "platform/gestures/drag_to_move.hpp"

#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"

namespace dolvik {

DragRecognizer* DragToMove::findRecognizer() {
  if (DragRecognizer* r = recognizer.get()) return r;
  DragRecognizer* r = engine().findObjectOfType<DragRecognizer>();
  // Kept for later frames; while none is found, the scenes are searched again on each call.
  recognizer = r;
  return r;
}

bool DragToMove::castPlane(const Ray& ray, Vec3& point, Vec3& normal) const {
  if (const Collider* c = dragPlaneCollider.get()) {
    RaycastHit hit;
    if (!c->raycast(ray, Physics::kInfinity, hit)) return false;
    point = hit.point;
    normal = hit.normal;
    return true;
  }
  // A nearly level ray would divide by almost zero. With the plane at 0 and the origin at height
  // 10, direction y = -0.5 gives distance 20, while 0.5 gives -20, behind the origin, and counts
  // as a miss.
  if (std::fabs(ray.direction.y) < 1e-6f) return false;
  const float distance = (planeHeight_ - ray.origin.y) / ray.direction.y;
  if (distance < 0) return false;
  point = ray.point(distance);
  normal = math::kUp;
  return true;
}

void DragToMove::lateUpdate() {
  DragRecognizer* r = findRecognizer();
  if (!r || !r->isDragging()) {
    following_ = false;
    return;
  }
  const TouchPicker* picker = r->touchPicker();
  const Camera* cam = picker ? picker->camera() : nullptr;
  if (r->dragSerial() != serial_) {
    serial_ = r->dragSerial();
    following_ = false;
    SceneObject* sel = r->selection();
    if (!sel || !sel->isChildOf(object()) || !cam) return;
    planeHeight_ = object().position().y;
    Vec3 point, normal;
    if (!castPlane(cam->screenPointToRay(r->startPosition()), point, normal)) return;
    Vec3 g = object().position() - point;
    // Drops the part along the normal, leaving height to dragPlaneOffset: with normal (0, 1, 0),
    // an offset of (1, 1, 2) becomes (1, 0, 2).
    grab_ = g - normal * glm::dot(g, normal);
    following_ = true;
  }
  if (!following_ || !cam) return;
  Vec3 point, normal;
  if (!castPlane(cam->screenPointToRay(r->position()), point, normal)) return;
  object().setPosition(point + normal * dragPlaneOffset + grab_);
}

void DragToMove::reflect(TypeBuilder<DragToMove>& t) {
  t.field("dragPlaneCollider", &DragToMove::dragPlaneCollider)
      .field("dragPlaneOffset", &DragToMove::dragPlaneOffset)
      .field("recognizer", &DragToMove::recognizer)
      .property("isMoving", &DragToMove::isMoving);
}

}  // namespace dolvik
