#include "app/staging/control_object.hpp"

#include "app/staging/image_target_trackable_event_handler_dolvik.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gestures/drag_to_move.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/tween/tweens.hpp"

namespace dolvik::app {

namespace {

constexpr double kFirstRunDelay = 0.05;
constexpr float kGyroMoveTime = 1.0f;
constexpr float kGyroScaleTime = 0.5f;
constexpr float kGyroLookTime = 1.0f;
constexpr float kGyroLookDelay = 0.5f;

// A measurement grid is known by its flag only: whichever component carries a "banc" switch.
void setGridBench(const Ref<Component>& grid, bool shown) {
  Component* c = grid.get();
  if (!c) return;
  auto hit = c->type().findField("banc", c);
  if (hit.field && hit.field->set && hit.field->typeName == TypeTraits<bool>::name()) {
    hit.field->set(hit.self, Value(shown));
  }
}

TweenParams gyroTween(const char* name, float time) {
  return TweenParams().setName(name).setTime(time).setEase(Ease::easeInOutExpo);
}

}  // namespace

// ---------------------------------------------------------------- creation and first run

void ControlObject::awake() {
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  if (!hub) return;
  targetViewInverse = hub->targetViewInverse.get();
  refPosGyroView = hub->refPosGyroView.get();
  camview = hub->camviewInfo;
  dragColDown = hub->dragColDown.get();
}

void ControlObject::start() { startTask("StartUp", StartUp()); }

Task ControlObject::StartUp() {
  if (cacherFoyerAuDemmarage) setActiveIfPresent(WallFoyer, false);
  canRotate = camview == ViewMode::camAR;
  if (DragToMove* drag = dragToMoveScript.get()) drag->dragPlaneCollider = dragColDown.get();

  co_await wait(kFirstRunDelay);

  // Only the placed model waits for the marker: a showroom preview, which carries this
  // component too, would otherwise never be shown.
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  const SceneObject* spawn = hub ? hub->spawnProduct.get() : nullptr;
  if (!spawn || !object().isChildOf(*spawn)) co_return;
  const bool tracked = ImageTargetTrackableEventHandlerDolvik::isBeingTracked(engine());
  if (hub->camviewInfo == ViewMode::camAR && !hub->imagefiger && !tracked) {
    // Hidden ones too: the marker handler shows the model as a whole.
    for (Renderer* r : object().getComponentsInChildren<Renderer>(true)) r->setEnabled(false);
    for (Collider* c : object().getComponentsInChildren<Collider>(true)) c->setEnabled(false);
  }
}

// ---------------------------------------------------------------- fixed placements

void ControlObject::ResetPosition() {
  object().setPosition(Vec3(0));
  object().setLocalScale(Vec3(kPlacedScale));
  object().setLocalRotation(math::identity());
}

void ControlObject::ChangeScaleForGyroView() {
  object().setLocalScale(Vec3(kPlacedScale));
  object().setPosition(Vec3(0));
  object().setLocalRotation(math::identity());
}

void ControlObject::ChangePositionForGyroView() {
  Tweens& tweens = engine().tweens();
  if (const SceneObject* spot = refPosGyroView.get()) {
    const Vec3 p = spot->position();
    tweens.moveTo(object(), Vec3(p.x, 0, p.z), gyroTween("move", kGyroMoveTime));
  }
  tweens.scaleTo(object(), Vec3(kPlacedScale), gyroTween("scale", kGyroScaleTime));
  if (const SceneObject* target = targetViewInverse.get()) {
    camGyroPos = target->position();
    tweens.lookTo(object(), Vec3(camGyroPos.x, 0, camGyroPos.z),
                  gyroTween("look", kGyroLookTime).setDelay(kGyroLookDelay));
  }
}

void ControlObject::ChangePositionForPhotoView() { object().setLocalScale(Vec3(kPlacedScale)); }

// ---------------------------------------------------------------- surround

void ControlObject::ShowFoyerWallNow() {
  if (SceneObject* wall = WallFoyer.get(); wall && !wall->activeSelf()) wall->setActive(true);
}

void ControlObject::ShowWallFoyer(bool active) { setActiveIfPresent(WallFoyer, active); }

// The bench button shows or hides the whole surround, benches and façade together.
void ControlObject::ShowBanc(bool active) { setActiveIfPresent(WallFoyer, active); }

void ControlObject::showBenches(bool right, bool left) {
  setActiveIfPresent(banc, right);
  setActiveIfPresent(bancLeft, left);
  setGridBench(grillePositionRight, right);
  setGridBench(grillePositionLeft, left);
}

void ControlObject::ShowBancDroite() { showBenches(true, false); }

void ControlObject::ShowBancGauche() { showBenches(false, true); }

void ControlObject::Show2Banc() { showBenches(true, true); }

void ControlObject::CacherBanc() { showBenches(false, false); }

// ---------------------------------------------------------------- reflection

void ControlObject::reflect(TypeBuilder<ControlObject>& t) {
  using C = ControlObject;
  t.field("camview", &C::camview)
      .field("dragToMoveScript", &C::dragToMoveScript)
      .field("dragColDown", &C::dragColDown)
      .field("refPosGyroView", &C::refPosGyroView)
      .field("targetViewInverse", &C::targetViewInverse)
      .field("camGyroPos", &C::camGyroPos)
      .field("fire", &C::fire)
      .field("layerMask", &C::layerMask)
      .field("canRotate", &C::canRotate)
      .field("WallFoyer", &C::WallFoyer)
      .field("banc", &C::banc)
      .field("bancLeft", &C::bancLeft)
      .field("grillePositionRight", &C::grillePositionRight)
      .field("grillePositionLeft", &C::grillePositionLeft)
      .field("cacherFoyerAuDemmarage", &C::cacherFoyerAuDemmarage)
      .field("camActuelle", &C::camActuelle)
      .field("changeAxe", &C::changeAxe)
      .op("StartUp", &C::StartUp)
      .op("ResetPosition", &C::ResetPosition)
      .op("ChangeScaleForGyroView", &C::ChangeScaleForGyroView)
      .op("ChangePositionForGyroView", &C::ChangePositionForGyroView)
      .op("ChangePositionForPhotoView", &C::ChangePositionForPhotoView)
      .op("ShowFoyerWallNow", &C::ShowFoyerWallNow)
      .op("ShowWallFoyer", &C::ShowWallFoyer)
      .op("ShowBanc", &C::ShowBanc)
      .op("ShowBancDroite", &C::ShowBancDroite)
      .op("ShowBancGauche", &C::ShowBancGauche)
      .op("Show2Banc", &C::Show2Banc)
      .op("CacherBanc", &C::CacherBanc);
}

}  // namespace dolvik::app
