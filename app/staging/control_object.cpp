/*
 * Turns touches into changes of the placed model and carries out the placements and surround
 * switches that other code asks for. update() collects each frame's touches and fixedUpdate()
 * takes them out and applies them, provided that manipulation is not suspended and the object sits
 * under the spawn point. The scene's SceneManagerCatalogueAR supplies the view mode, the
 * suspension flag and the spawn point, and is looked up anew at each use. Gestures and plain
 * placements write the transform directly; only the gyroscope placement is animated.
 */
#include "app/staging/control_object.hpp"

#include "app/staging/image_target_trackable_event_handler_dolvik.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gestures/drag_to_move.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/renderer.hpp"
#include "platform/tween/tweens.hpp"

namespace dolvik::app {

namespace {

constexpr double kFirstRunDelay = 0.05;
constexpr float kGyroMoveTime = 1.0f;
constexpr float kGyroScaleTime = 0.5f;
constexpr float kGyroLookTime = 1.0f;
constexpr float kGyroLookDelay = 0.5f;
// Degrees of turn per pixel of horizontal finger travel, and scale per pixel of spread.
constexpr float kTurnPerPixel = -0.5f;
// A spread of 100 pixels counts for 0.2 of scale.
constexpr float kPinchPerPixel = 0.002f;
constexpr float kPinchShrinkFloor = 5.0f;
constexpr float kPinchGrowCeiling = 40.0f;

// A measurement grid is known by its flag only: whichever component carries a "banc" switch.
void setGridBench(const Ref<Component>& grid, bool shown) {
  Component* c = grid.get();
  if (!c) return;
  auto hit = c->type().findField("banc", c);
  // The field must exist, be writable and be a bool; a component that fails one of these tests is
  // left untouched, without an error.
  if (hit.field && hit.field->set && hit.field->typeName == TypeTraits<bool>::name()) {
    hit.field->set(hit.self, Value(shown));
  }
}

// The common ease lets the three animations of the gyroscope placement start and settle alike;
// only name, duration and delay differ.
TweenParams gyroTween(const char* name, float time) {
  return TweenParams().setName(name).setTime(time).setEase(Ease::easeInOutExpo);
}

}  // namespace

// ---------------------------------------------------------------- creation and first run

void ControlObject::awake() {
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  // Without the hub the fields keep the values they already have. The references are copied this
  // once, whereas camview is refreshed on the physics step.
  if (!hub) return;
  targetViewInverse = hub->targetViewInverse.get();
  refPosGyroView = hub->refPosGyroView.get();
  camview = hub->camviewInfo;
  dragColDown = hub->dragColDown.get();
}

void ControlObject::start() { startTask("StartUp", StartUp()); }

// Works in two parts: what needs no tracking is set at once, and the marker is asked about only
// after the short wait, with the hub looked up again.
Task ControlObject::StartUp() {
  if (cacherFoyerAuDemmarage) setActiveIfPresent(WallFoyer, false);
  canRotate = camview == ViewMode::camAR;
  if (DragToMove* drag = dragToMoveScript.get()) drag->dragPlaneCollider = dragColDown.get();

  co_await wait(kFirstRunDelay);

  // Only the placed model waits for the marker: a showroom preview, which carries this
  // component too, would otherwise never be shown.
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  const SceneObject* spawn = hub ? hub->spawnProduct.get() : nullptr;
  // A missing hub also leaves spawn null and ends the task here, which is why the hub is used
  // unchecked below.
  if (!spawn || !object().isChildOf(*spawn)) co_return;
  const bool tracked = ImageTargetTrackableEventHandlerDolvik::isBeingTracked(engine());
  // All three conditions must hold: a model in another view, with imagefiger set or with its
  // marker already tracked stays visible.
  if (hub->camviewInfo == ViewMode::camAR && !hub->imagefiger && !tracked) {
    // Hidden ones too: the marker handler shows the model as a whole.
    for (Renderer* r : object().getComponentsInChildren<Renderer>(true)) r->setEnabled(false);
    // The colliders go with the renderers, so that an unseen model cannot be touched.
    for (Collider* c : object().getComponentsInChildren<Collider>(true)) c->setEnabled(false);
  }
}

// ---------------------------------------------------------------- gestures

void ControlObject::fixedUpdate() {
  // Must stay ahead of the early returns, since taking the frames is what empties the buffer;
  // frames left there would be replayed when manipulation resumes.
  const std::vector<TouchFrame> frames = touchFrames_.take(engine());
  SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  // Touches that came while manipulation was suspended are dropped, not saved for later.
  if (hub && hub->menuSlideActive) return;
  // The browser's preview shares the placed model's template; only the placed one answers.
  const SceneObject* spawn = hub ? hub->spawnProduct.get() : nullptr;
  // With no hub or no spawn point this test is passed over and the object answers gestures
  // wherever it stands.
  if (spawn && !object().isChildOf(*spawn)) return;
  if (hub) camview = hub->camviewInfo;
  canRotate = camview == ViewMode::camAR || camview == ViewMode::camGyro;
  // One physics step may have several rendered frames to work off, or none; they are applied one
  // by one, so that no finger travel is lost.
  for (const TouchFrame& touches : frames) {
    applyTouches(touches);
    if (object().destroying()) return;  // the placement reset may replace the model
  }
}

void ControlObject::update() {
  touchFrames_.keep(engine());
  // The one-finger slide is the drag-to-move component's: a suspended manipulation holds it
  // too, so that no touch moves the model while a menu slides or a handle is dragged.
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  const bool suspended = hub && hub->menuSlideActive;
  // The drag component is switched only when the suspension changes, not every frame, so its
  // enabled state may be set elsewhere in between. As slideHeld_ starts false, nothing is touched
  // before the first suspension.
  if (suspended != slideHeld_) {
    slideHeld_ = suspended;
    if (DragToMove* drag = dragToMoveScript.get()) drag->setEnabled(!suspended);
  }
}

// The three gestures are tested independently, so one frame may trigger more than one: in the
// marker view, three touches whose first has ended go through the reset and then the turn test.
void ControlObject::applyTouches(const TouchFrame& touches) {
  if (touches.count >= 3 && touches.firstEnded()) {
    if (SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine())) hub->ResetPosObject();
  }
  if (camview == ViewMode::camAR && touches.count >= 1) {
    // The main camera stands in when no camera is assigned; with neither, the turn is skipped.
    Camera* cam = camActuelle ? camActuelle.get() : engine().graphics().mainCamera();
    RaycastHit hit;
    // The ray must meet a collider of layerMask under the first finger, so a swipe beside the
    // model does not turn it. What was hit is not looked at, so the mask alone decides what
    // counts.
    if (cam &&
        engine().physics().raycast(cam->screenPointToRay(touches.firstPosition), hit, Physics::kInfinity, layerMask) &&
        touches.firstMoved()) {
      // A swipe of 40 pixels in positive x adds -20 degrees to the heading.
      object().setLocalEulerAngles(object().localEulerAngles() + Vec3(0, kTurnPerPixel * touches.firstDelta.x, 0));
    }
  }
  // Needs exactly two fingers and movement of the second one; a frame in which only the first
  // moves leaves the scale alone.
  if (camview == ViewMode::camGyro && touches.count == 2 && touches.secondMoved()) {
    object().setLocalScale(
        pinchScale(object().localScale(), touches.spreadDelta, kPinchPerPixel, kPinchShrinkFloor, kPinchGrowCeiling));
  }
}

void ControlObject::ActiveInput() {
  SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  if (!hub) return;
  hub->ActiveInputStart();
  // The mode is read after ActiveInputStart, so that a change made by that call counts here.
  if (hub->camviewInfo == ViewMode::camGyro) {
    if (DragToMove* drag = dragToMoveScript.get()) drag->dragPlaneCollider = dragColDown.get();
  }
}

// A null collider is what makes the drag component fall back on its own plane. The flag flips even
// without a drag component, so the result tells the chosen state, not that a plane was set.
bool ControlObject::ChangeAxe() {
  DragToMove* drag = dragToMoveScript.get();
  if (!changeAxe) {
    if (drag) drag->dragPlaneCollider = nullptr;
    changeAxe = true;
  } else {
    if (drag) drag->dragPlaneCollider = dragColDown.get();
    changeAxe = false;
  }
  return changeAxe;
}

// ---------------------------------------------------------------- fixed placements

void ControlObject::ResetPosition() {
  // The position is set in world space, scale and rotation relative to the parent, so a turned or
  // scaled parent still shows in the result. An earlier pinch or slider scale is overwritten.
  object().setPosition(Vec3(0));
  object().setLocalScale(Vec3(kPlacedScale));
  object().setLocalRotation(math::identity());
}

void ControlObject::ChangeScaleForGyroView() {
  // Ends in the same transform as ResetPosition; the three settings do not depend on one another,
  // so their order is free.
  object().setLocalScale(Vec3(kPlacedScale));
  object().setPosition(Vec3(0));
  object().setLocalRotation(math::identity());
}

// The animations overlap: the scale is done after 0.5, the move after 1, and the turn runs from
// 0.5 to 1.5. A missing reference point drops only its own animation; the scaling runs regardless.
void ControlObject::ChangePositionForGyroView() {
  Tweens& tweens = engine().tweens();
  if (const SceneObject* spot = refPosGyroView.get()) {
    const Vec3 p = spot->position();
    // Height 0 here and in the look target below: the model settles on the floor and ends up
    // facing a point at its own height, so it turns without leaning.
    tweens.moveTo(object(), Vec3(p.x, 0, p.z), gyroTween("move", kGyroMoveTime));
  }
  tweens.scaleTo(object(), Vec3(kPlacedScale), gyroTween("scale", kGyroScaleTime));
  if (const SceneObject* target = targetViewInverse.get()) {
    camGyroPos = target->position();
    tweens.lookTo(object(), Vec3(camGyroPos.x, 0, camGyroPos.z),
                  gyroTween("look", kGyroLookTime).setDelay(kGyroLookDelay));
  }
}

// Leaves position and rotation as they are.
void ControlObject::ChangePositionForPhotoView() { object().setLocalScale(Vec3(kPlacedScale)); }

// ---------------------------------------------------------------- surround

void ControlObject::ShowFoyerWallNow() {
  if (SceneObject* wall = WallFoyer.get(); wall && !wall->activeSelf()) wall->setActive(true);
}

void ControlObject::ShowWallFoyer(bool active) { setActiveIfPresent(WallFoyer, active); }

// The bench button shows or hides the whole surround, benches and façade together.
void ControlObject::ShowBanc(bool active) { setActiveIfPresent(WallFoyer, active); }

// Sets both sides on every call, so showing the right bench alone also hides the left. Bench and
// grid flag change together here, which keeps the measurements in step with what is seen; new
// bench switches should go through this method.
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
  // The "banc" registered here is an object reference, not a bool, so the type test in
  // setGridBench would pass over a ControlObject given as a grid.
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
      .op("ActiveInput", &C::ActiveInput)
      .op("ChangeAxe", &C::ChangeAxe)
      .op("ShowFoyerWallNow", &C::ShowFoyerWallNow)
      .op("ShowWallFoyer", &C::ShowWallFoyer)
      .op("ShowBanc", &C::ShowBanc)
      .op("ShowBancDroite", &C::ShowBancDroite)
      .op("ShowBancGauche", &C::ShowBancGauche)
      .op("Show2Banc", &C::Show2Banc)
      .op("CacherBanc", &C::CacherBanc);
}

}  // namespace dolvik::app
