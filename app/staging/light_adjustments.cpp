/*
 * Applies slider values to lights, reflection probes and the 3D camera, and steps through
 * environment maps. ChangeLight and ChangeFOV connect their sliders to handlers in start; a
 * handler reads its slider back rather than taking the value passed, so a drag, a reset and a call
 * by name run the same code. ChangeLight::update and SunController::update poll on every frame
 * instead. LightOrientation1 has no slider and moves on one map per call. It shares the engine's
 * graphics settings with ChangeLight, one writing the reflection map and the other its intensity.
 */
#include "app/staging/light_adjustments.hpp"

#include <cmath>
#include <cstdio>

#include "platform/engine/engine.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/light.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

constexpr const char* kSecondProbe = "Reflection Probe2";
constexpr const char* kChromeProbe = "Reflection Probe";
// Share of the remaining turn covered per second, before scaling by the frame time.
constexpr float kSunTurnRate = 4.0f;

// A missing slider reads as 0, and the callers apply that 0 like any other value.
float valueOf(const Ref<Slider>& s) {
  const Slider* slider = s.get();
  return slider ? slider->value() : 0.0f;
}

// Sets a slider and runs its handler even when the value was already there, as a reset must.
template <class C>
void setThrough(const Ref<Slider>& s, float v, C& self, void (C::*handler)()) {
  // Set silently, then one explicit call: a notifying set would run a connected handler a second
  // time whenever the value really changed.
  if (Slider* slider = s.get()) slider->setValueWithoutNotify(v);
  (self.*handler)();
}

template <class C>
void connect(const Ref<Slider>& s, C& self, void (C::*handler)()) {
  if (Slider* slider = s.get()) {
    // The listener keeps a Ref and resolves it at each change, so a slider that outlives the
    // component calls nothing.
    slider->onValueChanged.addListener([ref = Ref<C>(&self), handler](float) {
      if (C* c = ref.get()) (c->*handler)();
    });
  }
}

// The current mode's button is the one that cannot be pressed.
void markMode(const Ref<Button>& b, bool current) {
  if (Button* button = b.get()) button->interactable = !current;
}

void showSlider(const Ref<Slider>& s, bool shown) {
  if (Slider* slider = s.get()) slider->object().setActive(shown);
}

}  // namespace

// ---------------------------------------------------------------- ChangeLight

void ChangeLight::start() {
  connect(slide, *this, &ChangeLight::ChangeReflectIntensity);
  connect(slideLuminosite, *this, &ChangeLight::ChangeLuminosity);
  connect(slideOrientation, *this, &ChangeLight::ChangeOrientation);
}

void ChangeLight::update() {
  // The second probe comes and goes with the house interior; it is looked up again only when
  // the hierarchy changed.
  if (engine().structureVersion() != probe2Version_) {
    probe2Version_ = engine().structureVersion();
    SceneObject* o = engine().find(kSecondProbe);
    // Finding nothing clears the reference, so a probe that left with the interior is no longer
    // written.
    probe2_ = o ? o->getComponent<ReflectionProbe>() : nullptr;
  }
  // Written on every frame because ChangeReflectIntensity does not reach this probe, and one that
  // has just appeared knows nothing of earlier slider changes.
  if (ReflectionProbe* p = probe2_.get()) p->intensity = valueOf(slide);
}

void ChangeLight::ChangeReflectIntensity() {
  const float v = valueOf(slide);
  if (ReflectionProbe* p = probesReflec.get()) p->intensity = v;
  engine().graphics().settings().reflectionIntensity = v;
}

void ChangeLight::ChangeLuminosity() {
  if (Light* l = lightSun.get()) l->intensity = valueOf(slideLuminosite);
}

void ChangeLight::ChangeOrientation() {
  // Replaces the whole local rotation with a turn about the vertical, so a tilt has to sit on a
  // child of the group; one on the group itself would be lost.
  if (SceneObject* g = groupLight.get()) g->setLocalEulerAngles(Vec3(0, valueOf(slideOrientation), 0));
}

// Each comparison stands alone: an unknown mode name makes all three buttons pressable and hides
// all three sliders. A hidden slider keeps its value, which update goes on reading for the second
// probe.
void ChangeLight::ChangeMode(const std::string& mode) {
  markMode(buttonReflection, mode == "reflection");
  markMode(buttonLuminosite, mode == "luminosite");
  markMode(buttonOrientation, mode == "orientation");
  showSlider(slide, mode == "reflection");
  showSlider(slideLuminosite, mode == "luminosite");
  showSlider(slideOrientation, mode == "orientation");
}

// Every handler runs even if its slider already stood at the reset value, so a light or probe
// changed by other means comes back as well.
void ChangeLight::Reset() {
  setThrough(slideOrientation, kResetOrientation, *this, &ChangeLight::ChangeOrientation);
  setThrough(slide, kResetReflection, *this, &ChangeLight::ChangeReflectIntensity);
  setThrough(slideLuminosite, kResetLuminosity, *this, &ChangeLight::ChangeLuminosity);
}

void ChangeLight::Close() { object().setActive(false); }

void ChangeLight::reflect(TypeBuilder<ChangeLight>& t) {
  using C = ChangeLight;
  t.field("slide", &C::slide)
      .field("slideLuminosite", &C::slideLuminosite)
      .field("slideOrientation", &C::slideOrientation)
      .field("groupLight", &C::groupLight)
      .field("lightSun", &C::lightSun)
      .field("probesReflec", &C::probesReflec)
      .field("buttonOrientation", &C::buttonOrientation)
      .field("buttonLuminosite", &C::buttonLuminosite)
      .field("buttonReflection", &C::buttonReflection)
      .op("ChangeReflectIntensity", &C::ChangeReflectIntensity)
      .op("ChangeLuminosity", &C::ChangeLuminosity)
      .op("ChangeOrientation", &C::ChangeOrientation)
      .op("ChangeMode", &C::ChangeMode)
      .op("Reset", &C::Reset)
      .op("Close", &C::Close);
}

// ---------------------------------------------------------------- ChangeFOV

float framingDistance(float offset, float fieldOfView) { return offset / std::tan(fieldOfView * 0.5f * 0.017453292f); }

void ChangeFOV::start() { connect(slideFOV, *this, &ChangeFOV::ChangeFovCam); }

// Here the slider follows the camera, the reverse of ChangeFovCam, so the panel opens on the field
// of view in use.
void ChangeFOV::onEnable() {
  Slider* slider = slideFOV.get();
  const Camera* cam = cameraAR.get();
  if (slider && cam) slider->setValue(cam->fieldOfView);
}

void ChangeFOV::ChangeFovCam() {
  const float fov = valueOf(slideFOV);
  if (Camera* cam = cameraAR.get()) cam->fieldOfView = fov;
  if (Text* text = fovText.get()) {
    char buf[32];
    // Rounded for the label only: at 47.6 the text reads 48 while the camera keeps 47.6.
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(fov));
    text->text = std::string(buf) + "\u00B0";
  }
  // A wider view brings the camera nearer, so the model keeps its size on screen. With an offset
  // of 1, 50 degrees gives 1 / tan(25°), about 2.14, and 90 degrees gives 1.
  if (OrbitController* orbit = orbitControl.get()) orbit->targetDistance = framingDistance(offset, fov);
}

void ChangeFOV::ResetFov() { setThrough(slideFOV, kDefaultFov, *this, &ChangeFOV::ChangeFovCam); }

void ChangeFOV::reflect(TypeBuilder<ChangeFOV>& t) {
  using C = ChangeFOV;
  t.field("cameraAR", &C::cameraAR)
      .field("slideFOV", &C::slideFOV)
      .field("fovText", &C::fovText)
      .field("orbitControl", &C::orbitControl)
      .field("offset", &C::offset)
      .op("ChangeFovCam", &C::ChangeFovCam)
      .op("ResetFov", &C::ResetFov);
}

// ---------------------------------------------------------------- SunController

void SunController::update() {
  Light* sun = sunLight.get();
  if (!sun) return;
  sun->intensity = valueOf(slider01);
  // The parent is turned, not the light, which keeps its own tilt. A sun without a parent only has
  // its intensity set.
  if (SceneObject* parent = sun->object().parent()) {
    // Starting from the current angles on each frame makes the turn ease out towards the slider's
    // angle. A frame of 0.02 s covers 4 × 0.02 = 0.08 of what is left.
    const float t = kSunTurnRate * engine().time().deltaTime();
    parent->setLocalEulerAngles(math::slerpVectors(parent->localEulerAngles(), Vec3(0, valueOf(slider02), 0), t));
  }
}

void SunController::reflect(TypeBuilder<SunController>& t) {
  t.field("slider01", &SunController::slider01)
      .field("slider02", &SunController::slider02)
      .field("sunLight", &SunController::sunLight);
}

// ---------------------------------------------------------------- LightOrientation1

void LightOrientation1::ChangeHDRISky() {
  // Held false for the length of a change, so a call arriving meanwhile is dropped. The field is
  // reflected, and clearing it from outside stops the cycle until it is set again.
  if (!canChange) return;
  canChange = false;
  // When the name finds no probe, the one already referenced stays in use.
  if (SceneObject* o = engine().find(kChromeProbe)) {
    if (auto* p = o->getComponent<ReflectionProbe>()) probeChome = p;
  }
  // A level set from outside the four maps starts the cycle again rather than index past them.
  level = level + 1 > 3 || level + 1 < 0 ? 0 : level + 1;
  // Each row pairs the map for the scene and the main probe with the one for the chrome probe.
  // From level 0, successive calls select rows 1, 2, 3 and 0, so the first call shows cubeMap02; a
  // level of 7 would go to row 0. The table holds addresses of the members, so it copies no shared
  // pointer.
  const std::shared_ptr<Cubemap>* maps[4][2] = {{&cubeMap01, &cubeMapNet01},
                                                {&cubeMap02, &cubeMapNet02},
                                                {&cubeMap03, &cubeMapNet03},
                                                {&cubeMap04, &cubeMapNet04}};
  const std::shared_ptr<Cubemap>& map = *maps[level][0];
  const std::shared_ptr<Cubemap>& net = *maps[level][1];
  engine().graphics().settings().customReflection = map;
  if (ReflectionProbe* p = probe.get()) p->customBakedTexture = map;
  if (ReflectionProbe* chrome = probeChome.get()) chrome->customBakedTexture = net;
  canChange = true;
}

void LightOrientation1::reflect(TypeBuilder<LightOrientation1>& t) {
  using C = LightOrientation1;
  t.field("level", &C::level)
      .field("canChange", &C::canChange)
      .field("probe", &C::probe)
      .field("cubeMap01", &C::cubeMap01)
      .field("cubeMap02", &C::cubeMap02)
      .field("cubeMap03", &C::cubeMap03)
      .field("cubeMap04", &C::cubeMap04)
      .field("cubeMapNet01", &C::cubeMapNet01)
      .field("cubeMapNet02", &C::cubeMapNet02)
      .field("cubeMapNet03", &C::cubeMapNet03)
      .field("cubeMapNet04", &C::cubeMapNet04)
      .field("probeChome", &C::probeChome)
      .op("ChangeHDRISky", &C::ChangeHDRISky);
}

}  // namespace dolvik::app
