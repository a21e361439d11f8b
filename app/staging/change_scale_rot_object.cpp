/*
 * Drives the placed model from four sliders. PrepareObjectForScale must run first: it finds the
 * model, fits the sliders to it and saves its base scale, and until then update() writes nothing.
 * After that each frame rewrites scale, rotation and height from the sliders and hands the scale
 * to the scene's SceneManagerCatalogueAR. ResetScale gives up the base scale, while CloseScaleTool
 * keeps it for the next opening.
 */
#include "app/staging/change_scale_rot_object.hpp"

#include "app/staging/control_object.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

void setSlider(const Ref<Slider>& s, float v) {
  if (Slider* slider = s.get()) slider->setValue(v);
}

// The fallback makes a missing slider harmless: update() passes the neutral factor 1, the angle 0
// or the model's present height.
float sliderValue(const Ref<Slider>& s, float otherwise) {
  const Slider* slider = s.get();
  return slider ? slider->value() : otherwise;
}

void showSlider(const Ref<Slider>& s, bool shown) {
  if (Slider* slider = s.get()) slider->object().setActive(shown);
}

void markMode(const Ref<Button>& b, bool current) {
  if (Button* button = b.get()) button->interactable = !current;
}

}  // namespace

// The model is whatever carries the first ControlObject beneath the spawn point; null while there
// is no spawn point or nothing is loaded there.
SceneObject* ChangeScaleRotObject::placedModel() const {
  SceneObject* spawn = SpawnObject.get();
  ControlObject* control = spawn ? spawn->getComponentInChildren<ControlObject>() : nullptr;
  return control ? &control->object() : nullptr;
}

void ChangeScaleRotObject::update() {
  if (!ObjectToScale) ObjectToScale = placedModel();
  SceneObject* model = ObjectToScale.get();
  if (!model || !canManipulate) return;
  // Computed from the saved base, not from the present scale, so that the factor does not compound
  // from frame to frame: a base of 5 and a slider at 1.2 give 6 every time.
  model->setLocalScale(scaleOrigin * sliderValue(slideX, 1.0f));
  model->setLocalEulerAngles(Vec3(0, -sliderValue(slideY, 0.0f), sliderValue(slideRotZ, 0.0f)));
  Vec3 p = model->localPosition();
  p.y = sliderValue(slidePosY, p.y);
  model->setLocalPosition(p);
  if (SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine())) {
    hub->keepPlacedModelScale(model->localScale());
  }
}

void ChangeScaleRotObject::PrepareObjectForScale() {
  setSlider(slideRotZ, 0);
  setSlider(slideX, 1);
  ObjectToScale = placedModel();
  if (SceneObject* model = ObjectToScale.get()) {
    const float y = model->localEulerAngles().y;
    // Centres the slider on the present heading, with half a turn to either side. A model at 90
    // degrees gets the range -270 to 90 and the value -90, which update() negates back to 90, so
    // that opening the tool does not turn it.
    if (Slider* turn = slideY.get()) {
      // The range first, so that the value is not clamped to the old one.
      turn->setMinValue(-180.0f - y);
      turn->setMaxValue(180.0f - y);
      turn->setValue(-y);
    }
  }
  engine().log().write("PrepareObjectForScale");
  // A second preparation without a reset keeps the first base; otherwise a model already enlarged
  // would become the new factor 1.
  if (!ScaleSaved) {
    if (SceneObject* model = ObjectToScale.get()) scaleOrigin = model->localScale();
    ScaleSaved = true;
  }
  canManipulate = true;
}

// A name that matches no mode hides all four sliders and leaves all four buttons enabled.
void ChangeScaleRotObject::ChangeMode(const std::string& mode) {
  markMode(buttonScale, mode == "scale");
  markMode(buttonRotY, mode == "rotY");
  markMode(buttonRotZ, mode == "rotZ");
  markMode(buttonPosY, mode == "posY");
  showSlider(slideX, mode == "scale");
  showSlider(slideY, mode == "rotY");
  showSlider(slideRotZ, mode == "rotZ");
  showSlider(slidePosY, mode == "posY");
}

void ChangeScaleRotObject::ResetScale() {
  engine().log().write("ResetScale");
  setSlider(slideRotZ, 0);
  setSlider(slidePosY, 0);
  setSlider(slideX, 1);
  setSlider(slideY, 0);
  if (SceneObject* model = ObjectToScale.get()) model->setLocalScale(scaleOrigin);
  // The next PrepareObjectForScale then reads the base afresh from the model.
  ScaleSaved = false;
}

void ChangeScaleRotObject::CloseScaleTool() {
  // Cleared so that a reactivated tool leaves the model alone until it is prepared again.
  canManipulate = false;
  if (SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine())) hub->SlideActive(true);
  object().setActive(false);
}

void ChangeScaleRotObject::reflect(TypeBuilder<ChangeScaleRotObject>& t) {
  using C = ChangeScaleRotObject;
  t.field("SpawnObject", &C::SpawnObject)
      .field("ObjectToScale", &C::ObjectToScale)
      .field("slideX", &C::slideX)
      .field("slideY", &C::slideY)
      .field("slideRotZ", &C::slideRotZ)
      .field("slidePosY", &C::slidePosY)
      .field("scaleOrigin", &C::scaleOrigin)
      .field("ScaleSaved", &C::ScaleSaved)
      .field("canManipulate", &C::canManipulate)
      .field("buttonPosY", &C::buttonPosY)
      .field("buttonRotY", &C::buttonRotY)
      .field("buttonRotZ", &C::buttonRotZ)
      .field("buttonScale", &C::buttonScale)
      .op("PrepareObjectForScale", &C::PrepareObjectForScale)
      .op("ChangeMode", &C::ChangeMode)
      .op("ResetScale", &C::ResetScale)
      .op("CloseScaleTool", &C::CloseScaleTool);
}

}  // namespace dolvik::app
