/*
 * Moves its object along the local vertical by the first finger's travel. OnDragY and update both
 * end in lift, which makes the position change; update first requires exactly two touches and a
 * ray hit.
 */
#include "app/staging/move_touch_y.hpp"

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik::app {

namespace {
constexpr float kReach = 100.0f;
}

void MoveTouchY::start() {
  if (Camera* main = engine().graphics().mainCamera()) CameraTransform = &main->object();
}

void MoveTouchY::lift() {
  const Input& input = engine().input();
  // OnDragY checks nothing itself, so this protects the read of touch 0.
  if (input.touchCount() < 1) return;
  // At the default speed, 12 pixels of upward travel add 1.2 units.
  object().setLocalPosition(object().localPosition() + Vec3(0, input.touch(0).deltaPosition.y * speed, 0));
}

void MoveTouchY::OnDragY() {
  engine().log().write("OnDragY");
  lift();
}

void MoveTouchY::update() {
  const Input& input = engine().input();
  if (input.touchCount() != 2 || input.touch(0).phase != TouchPhase::Moved) return;
  SceneObject* camObject = CameraTransform.get();
  Camera* cam = camObject ? camObject->getComponent<Camera>() : nullptr;
  if (!cam) return;
  RaycastHit hit;
  // The mask ~0 admits every layer, and a hit on any collider counts, not just this object's.
  if (engine().physics().raycast(cam->screenPointToRay(input.touch(0).position), hit, kReach, ~0)) lift();
}

void MoveTouchY::reflect(TypeBuilder<MoveTouchY>& t) {
  t.field("speed", &MoveTouchY::speed)
      .field("CameraTransform", &MoveTouchY::CameraTransform)
      .op("OnDragY", &MoveTouchY::OnDragY);
}

}  // namespace dolvik::app
