/*
 * Moves the gyroscope view's floor marker and the placed model together, once per frame.
 * lateUpdate first checks the mode and the freeze, then finds the gaze point, glides towards it
 * and finally sets the model's position and yaw. destinationHit carries the last gaze point from
 * frame to frame, so with neither a hit nor a target the marker still heads for the previous one.
 */
#include "app/staging/user_gyro_position.hpp"

#include <cmath>

#include "app/staging/control_object.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/renderer.hpp"

namespace dolvik::app {

void UserGyroPosition::awake() {
  if (!render) render = getComponent<Renderer>();
  if (!spawnProduct) {
    if (const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine())) {
      spawnProduct = hub->spawnProduct.get();
    }
  }
}

void UserGyroPosition::showMarker(bool shown) {
  if (Renderer* r = render.get()) r->setEnabled(shown);
}

bool UserGyroPosition::yawTowards(Vec3 direction, Vec3 modelForward, Quat& out) {
  const Quat look = math::lookRotation(direction, modelForward);
  // Dropping x and z and rescaling the rest to length 1 keeps only the turn about y. When w and y
  // are both near zero, as for a half turn about a horizontal axis, there is no yaw to rescale and
  // `out` is left untouched.
  const Quat yawOnly(look.w, 0.0f, look.y, 0.0f);
  const float length = std::sqrt(yawOnly.w * yawOnly.w + yawOnly.y * yawOnly.y);
  if (length < 1e-6f) return false;
  out = Quat(yawOnly.w / length, 0.0f, yawOnly.y / length, 0.0f);
  return true;
}

void UserGyroPosition::lateUpdate() {
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  if (!hub || !(hub->camviewInfo == ViewMode::camGyro) || hub->imagefiger) {
    showMarker(false);
    return;
  }

  if (const SceneObject* eye = directionlook.get()) {
    RaycastHit hit;
    if (engine().physics().raycast(Ray{eye->position(), eye->forward()}, hit, kGazeDistance, layer)) {
      destinationHit = hit.point;
    } else if (const SceneObject* fallback = target.get()) {
      const Vec3 p = fallback->position();
      destinationHit = Vec3(p.x, 0, p.z);
    }
  }

  // With a fixed step of 0.02 s this is 5 × 0.02 = 0.1: a gap of 1 shrinks to 0.9, then to 0.81,
  // so the glide slows as it nears the point.
  const float step = kFollowPerStep * engine().time().fixedDeltaTime();
  const Vec3 here = object().position();
  const Vec3 there(math::lerp(here.x, destinationHit.x, step), 0.0f, math::lerp(here.z, destinationHit.z, step));
  object().setPosition(there);

  SceneObject* model = controlObject.get();
  if (!model) {
    // Found now, carried from the next frame on.
    if (const SceneObject* spawn = spawnProduct.get()) {
      if (const ControlObject* control = spawn->getComponentInChildren<ControlObject>()) {
        controlObject = &control->object();
      }
    }
    // The marker's visibility is left as it was on this frame; it is switched on only once there
    // is a model to carry.
    return;
  }
  model->setPosition(there);
  if (const SceneObject* cam = camGyro.get()) {
    Quat yaw;
    if (yawTowards(model->position() - cam->position(), model->forward(), yaw)) model->setRotation(yaw);
  }
  showMarker(true);
}

void UserGyroPosition::reflect(TypeBuilder<UserGyroPosition>& t) {
  using U = UserGyroPosition;
  // Its placement of the model wins over the drag-to-move and every other after-update move.
  t.info().runsLast = true;
  t.field("directionlook", &U::directionlook)
      .field("camGyro", &U::camGyro)
      .field("target", &U::target)
      .field("layer", &U::layer)
      .field("destinationHit", &U::destinationHit)
      .field("render", &U::render)
      .field("controlObject", &U::controlObject)
      .field("spawnProduct", &U::spawnProduct);
}

}  // namespace dolvik::app
