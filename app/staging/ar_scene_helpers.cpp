/*
 * Small components that switch AR parts of a scene on and off and show or hide its panels and
 * messages. Each works alone on the objects it references, and a missing camera, component or text
 * is skipped. The AR camera is controlled at two levels: the SDK's video can be paused, and the
 * components on the camera object can be enabled or disabled.
 */
#include "app/staging/ar_scene_helpers.hpp"

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking_components.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

// An object without a C is left as it is.
template <class C>
void enableOn(const SceneObject& obj, bool enabled) {
  if (C* c = obj.getComponent<C>()) c->setEnabled(enabled);
}

}  // namespace

void NoARPlease::start() {
  const Camera* main = engine().graphics().mainCamera();
  if (!main) return;
  enableOn<ArCameraEngine>(main->object(), false);
  enableOn<CameraImageBackground>(main->object(), false);
  enableOn<ArInitErrorReporter>(main->object(), false);
}

// Resumes the video even when cameraAR is unset; only the component part needs the camera. The
// engine component is enabled only if it is off.
void TestCameraRA::StartArCamera() {
  if (TrackingSdk* sdk = requiredService<TrackingSdk>(engine())) sdk->setVideoPaused(false);
  const Camera* cam = cameraAR.get();
  if (!cam) return;
  if (auto* e = cam->getComponent<ArCameraEngine>(); e && !e->enabled()) e->setEnabled(true);
  enableOn<CameraImageBackground>(cam->object(), true);
  enableOn<ArInitErrorReporter>(cam->object(), true);
}

// Pauses the video but leaves the camera's components enabled, so a later StartArCamera mainly has
// to resume the video.
void TestCameraRA::StopArCamera() {
  if (TrackingSdk* sdk = requiredService<TrackingSdk>(engine())) sdk->setVideoPaused(true);
}

void TestCameraRA::reflect(TypeBuilder<TestCameraRA>& t) {
  t.field("cameraAR", &TestCameraRA::cameraAR)
      .op("StartArCamera", &TestCameraRA::StartArCamera)
      .op("StopArCamera", &TestCameraRA::StopArCamera);
}

void CloseExplicationRA::CloseExplication() {
  // The flag serves for one closing: it is cleared here, so BoolVue3D must be called again before
  // the choice screen can reappear.
  if (vue3D) {
    setActiveIfPresent(ecranChoix, true);
    vue3D = false;
  }
  object().setActive(false);
}

void CloseExplicationRA::reflect(TypeBuilder<CloseExplicationRA>& t) {
  t.field("vue3D", &CloseExplicationRA::vue3D)
      .field("ecranChoix", &CloseExplicationRA::ecranChoix)
      .op("BoolVue3D", &CloseExplicationRA::BoolVue3D)
      .op("CloseExplication", &CloseExplicationRA::CloseExplication);
}

// The text is stored even while this object is inactive, but then it is neither revealed nor
// scheduled to hide. With messages at 0 s and 2 s, the hides fall at 3 s and 5 s.
void VueActuelle::Message(const std::string& messageToDisplay) {
  Text* text = vueText.get();
  if (text) text->text = messageToDisplay;
  if (!object().activeInHierarchy()) return;
  if (text) text->object().setActive(true);
  // Each message hides on its own clock: a newer one does not put off the older one's hide.
  invoke("MessageClose", kShownSeconds);
}

void VueActuelle::MessageClose() {
  if (Text* text = vueText.get()) text->object().setActive(false);
}

void VueActuelle::reflect(TypeBuilder<VueActuelle>& t) {
  t.field("vueText", &VueActuelle::vueText)
      .op("Message", &VueActuelle::Message)
      .op("MessageClose", &VueActuelle::MessageClose);
}

}  // namespace dolvik::app
