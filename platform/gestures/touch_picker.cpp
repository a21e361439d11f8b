/*
 * Casts a ray from a screen point through the first usable camera of the list and hands back what
 * physics hits on the mask's layers; scripts reach it as Pick.
 */
#include "platform/gestures/touch_picker.hpp"

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"

namespace dolvik {

Camera* TouchPicker::camera() const {
  // List order is the priority: empty references and disabled cameras are passed over.
  for (const auto& c : cameras) {
    if (Camera* cam = c.get(); cam && cam->isActiveAndEnabled()) return cam;
  }
  return nullptr;
}

bool TouchPicker::pick(Vec2 screen, RaycastHit& hit) const {
  const Camera* cam = camera();
  if (!cam) return false;
  return engine().physics().raycast(cam->screenPointToRay(screen), hit, Physics::kInfinity, layerMask);
}

SceneObject* TouchPicker::pickObject(Vec2 screen) const {
  RaycastHit hit;
  // Null also when the ray meets nothing.
  return pick(screen, hit) ? hit.object() : nullptr;
}

void TouchPicker::reflect(TypeBuilder<TouchPicker>& t) {
  t.field("cameras", &TouchPicker::cameras)
      .field("layerMask", &TouchPicker::layerMask)
      .opFn("Pick", [](TouchPicker& self, Vec2 screen) { return self.pickObject(screen); });
}

}  // namespace dolvik
