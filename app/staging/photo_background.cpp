/*
 * Frames a photo plane with a camera and lets sliders, buttons and fingers scale, turn and mirror
 * it. The free helpers hold what FitCameraPhoto and AdjustPhotoBackground have in common; only
 * FitCameraPhoto also moves the camera and fits the photo to its view. The changes are spread over
 * three objects: the plane takes turns, mirroring and stretching, `planePhotoPivot` the slider's
 * scale, and `pivlotPhoto` the pinch. The camera position recorded in awake has to be there before
 * onEnable goes back to it.
 */
#include "app/staging/photo_background.hpp"

#include <algorithm>
#include <cmath>

#include "app/staging/touch_frames.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

void scaleFromSlider(const Ref<Slider>& slider, const Ref<SceneObject>& pivot) {
  const Slider* s = slider.get();
  SceneObject* p = pivot.get();
  if (s && p) p->setLocalScale(Vec3(s->value()));
}

// Flips one local axis and keeps its size, so a second call restores the first picture.
void mirror(const Ref<SceneObject>& plane) {
  if (SceneObject* p = plane.get()) {
    Vec3 s = p->localScale();
    s.z = -s.z;
    p->setLocalScale(s);
  }
}

// Turns the plane by the step's rotation and advances the step; false when the step is none.
bool turn(const Ref<SceneObject>& plane, std::int32_t& levelState) {
  Vec3 rotation;
  std::int32_t next = 0;
  if (!quarterTurn(levelState, rotation, next)) return false;
  // The rotation is absolute, not added to the present one. The step advances even when the plane
  // is missing.
  if (SceneObject* p = plane.get()) p->setEulerAngles(rotation);
  levelState = next;
  return true;
}

template <class C>
void connect(const Ref<Slider>& s, C& self) {
  if (Slider* slider = s.get()) {
    slider->onValueChanged.addListener([ref = Ref<C>(&self)](float) {
      if (C* c = ref.get()) c->ChangeScalePhoto();
    });
  }
}

}  // namespace

// Distance at which `largest` just fills the view: half of it divided by the tangent of half the
// angle. A size of 10 at 60 degrees gives 10 / (2 × 0.577), about 8.66.
float photoFitDistance(float largest, float fieldOfView) {
  const float t = std::tan(fieldOfView * 0.5f * 0.017453292f);
  return largest / (2.0f * t);
}

// The rotation returned is the one to apply on leaving `levelState`, so the first call from 0
// gives (0, 90, -90) and the fourth leads back to step 0. Any other step returns false with both
// outputs untouched.
bool quarterTurn(std::int32_t levelState, Vec3& rotation, std::int32_t& next) {
  switch (levelState) {
    case 0:
      rotation = Vec3(0, 90, -90);
      next = 1;
      return true;
    case 1:
      rotation = Vec3(90, 180, 0);
      next = 2;
      return true;
    case 2:
      rotation = Vec3(180, 90, -90);
      next = 3;
      return true;
    case 3:
      rotation = Vec3(270, 180, -180);
      next = 0;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- FitCameraPhoto

void FitCameraPhoto::awake() {
  if (!claimSingleton(*this)) return;
  // Taken when the panel is created rather than at its first run: the panel's first opening
  // comes before that run, and would otherwise send the camera to the origin.
  if (const Camera* c = cam.get()) camPosInit = c->object().position();
}

void FitCameraPhoto::start() { connect(slideScale, *this); }

void FitCameraPhoto::onEnable() {
  // FitPhoto changes only z, so the sideways shift left by earlier finger drags has to be undone
  // here first.
  if (Camera* c = cam.get()) c->object().setPosition(camPosInit);
  if (SceneObject* p = pivlotPhoto.get()) p->setLocalPosition(Vec3(0));
  if (Slider* s = slideScale.get()) {
    const SceneObject* pivot = planePhotoPivot.get();
    s->setValue(pivot ? pivot->localEulerAngles().x : 0.0f);
    ChangeScalePhoto();
  }
  FitPhoto();
}

void FitCameraPhoto::FitPhoto() {
  Camera* c = cam.get();
  BoxCollider* box = col.get();
  if (!c || !box) return;
  // The collider is on only while its bounds are read and goes off again below, so it does not
  // stay in the way of ray casts.
  box->setEnabled(true);
  const Vec3 size = box->bounds().size();
  // The largest of the three extents, because after a turn the photo's long side may lie along
  // another axis.
  const float m = std::max({size.x, size.y, size.z});
  const Vec3 p = c->object().position();
  // The camera stands on the negative z side, at a distance counted from z = 0, which takes the
  // photo to lie near that plane.
  c->object().setPosition(Vec3(p.x, p.y, -photoFitDistance(m, c->fieldOfView)));
  c->setEnabled(true);
  box->setEnabled(false);
}

void FitCameraPhoto::ChangeScalePhoto() { scaleFromSlider(slideScale, planePhotoPivot); }

void FitCameraPhoto::PivoterPhoto() {
  turn(planePhoto, levelState);
  FitPhoto();
}

void FitCameraPhoto::MiroirPhoto() {
  mirror(planePhoto);
  FitPhoto();
}

void FitCameraPhoto::StrechImage() {
  SceneObject* p = planePhoto.get();
  if (!p) return;
  const Vec3 s = p->localScale();
  // Exchanges the two sides and keeps y: a scale of (2, 1, 3) becomes (3, 1, 2), and a second call
  // restores it.
  p->setLocalScale(Vec3(s.z, s.y, s.x));
  strech = !strech;
  // Only swapping them round refits; swapping them back leaves the camera where it is.
  if (strech) FitPhoto();
}

void FitCameraPhoto::touch(bool value) { canTouch = value; }

void FitCameraPhoto::update() {
  if (canTouch) gestures();
  // Catches a change of the plane's x scale whatever made it. Mirroring touches only z and so does
  // not count.
  if (const SceneObject* p = planePhoto.get(); p && p->localScale().x != zoomScale) {
    zoomScale = p->localScale().x;
    // Shown, not applied: through the slider's handler the pivot would take the plane's own
    // scale and the photo, just fitted, would grow past the view (a 2000-pixel import is 20).
    if (Slider* s = slideScale.get()) s->setValueWithoutNotify(zoomScale);
  }
}

void FitCameraPhoto::gestures() {
  const Input& input = engine().input();
  if (input.touchCount() == 1) {
    const Touch& t = input.touch(0);
    if (Camera* c = cam.get(); c && t.phase == TouchPhase::Moved) {
      SceneObject& o = c->object();
      // The camera moves against the finger along its own right and up axes, so the photo appears
      // to follow the drag.
      o.setPosition(o.position() + o.right() * (-t.deltaPosition.x * speed) + o.up() * (-t.deltaPosition.y * speed));
    }
  } else if (input.touchCount() == 2) {
    // The pinch scales this outer pivot, not the plane, so the zoom slider does not move with it.
    if (SceneObject* p = pivlotPhoto.get()) {
      const TouchFrame f = readTouchFrame(input);
      p->setLocalScale(
          pinchScale(p->localScale(), f.spreadDelta, kPinchPerPixel, kPinchShrinkFloor, kPinchGrowCeiling));
    }
  }
}

void FitCameraPhoto::reflect(TypeBuilder<FitCameraPhoto>& t) {
  using C = FitCameraPhoto;
  t.staticField("singleton", &Statics::singleton)
      .field("cam", &C::cam)
      .field("col", &C::col)
      .field("pivlotPhoto", &C::pivlotPhoto)
      .field("planePhotoPivot", &C::planePhotoPivot)
      .field("planePhoto", &C::planePhoto)
      .field("slideScale", &C::slideScale)
      .field("speed", &C::speed)
      .field("camPosInit", &C::camPosInit)
      .field("canTouch", &C::canTouch)
      .field("zoomScale", &C::zoomScale)
      .field("levelState", &C::levelState)
      .field("strech", &C::strech)
      .op("FitPhoto", &C::FitPhoto)
      .op("ChangeScalePhoto", &C::ChangeScalePhoto)
      .op("PivoterPhoto", &C::PivoterPhoto)
      .op("MiroirPhoto", &C::MiroirPhoto)
      .op("StrechImage", &C::StrechImage)
      .op("touch", &C::touch);
}

// ---------------------------------------------------------------- AdjustPhotoBackground

void AdjustPhotoBackground::start() { connect(slideScale, *this); }

void AdjustPhotoBackground::onEnable() {
  if (Slider* s = slideScale.get()) {
    s->setValue(0);
    s->setMinValue(0);
    s->setMaxValue(0);
  }
}

void AdjustPhotoBackground::ChangeScalePhoto() { scaleFromSlider(slideScale, planePhotoPivot); }

// Keeps its own step and, unlike FitCameraPhoto, does no refit afterwards, since this component
// has no camera.
void AdjustPhotoBackground::PivoterPhoto() { turn(planePhoto, levelState); }

void AdjustPhotoBackground::MiroirPhoto() { mirror(planePhoto); }

void AdjustPhotoBackground::reflect(TypeBuilder<AdjustPhotoBackground>& t) {
  using C = AdjustPhotoBackground;
  t.field("slideScale", &C::slideScale)
      .field("planePhoto", &C::planePhoto)
      .field("planePhotoPivot", &C::planePhotoPivot)
      .field("levelState", &C::levelState)
      .op("ChangeScalePhoto", &C::ChangeScalePhoto)
      .op("PivoterPhoto", &C::PivoterPhoto)
      .op("MiroirPhoto", &C::MiroirPhoto);
}

}  // namespace dolvik::app
