/*
 * Switches what the user sees by turning cameras, layers and objects on and off. The headset part
 * changes the culling masks of up to three cameras and then adds or removes the house interior,
 * either in the same call or after a short delay. The navigation part keeps the chosen mode as a
 * string and derives the visibility of its rigs from it, while the J key toggles between two views
 * through a flag.
 */
#include "app/house/house_modes.hpp"

#include "app/house/house_interior.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/media/audio.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

// ---------------------------------------------------------------- SceneVRManager

template <class F>
void SceneVRManager::forEachCamera(F&& f) const {
  // Listed by address, so the references themselves aren't copied; a camera that isn't set is
  // passed over.
  for (const Ref<Camera>* c : {&camCardboardCentral, &camCardboardLeft, &camCardboardRight}) {
    if (Camera* cam = c->get()) f(*cam);
  }
}

void SceneVRManager::SeeInHouse() { startTask("DelaySeeInHouse", DelaySeeInHouse()); }

Task SceneVRManager::DelaySeeInHouse() {
  // The buttons swap only after the wait, so the one just used stays up for another 0.1 s. The
  // masks change before the interior is requested.
  co_await wait(kSwitchDelaySeconds);
  setActiveIfPresent(ButtonSeeHouseView, false);
  setActiveIfPresent(ButtonSeeShowroomView, true);
  forEachCamera([&](Camera& c) { c.cullingMask = houseView; });
  AddSceneSchalet();
}

void SceneVRManager::SeeInShowroom() {
  engine().log().write("SeeInShowroom");
  startTask("DelaySeeInShowroom", DelaySeeInShowroom());
}

Task SceneVRManager::DelaySeeInShowroom() {
  co_await wait(kSwitchDelaySeconds);
  setActiveIfPresent(ButtonSeeHouseView, true);
  setActiveIfPresent(ButtonSeeShowroomView, false);
  forEachCamera([&](Camera& c) { c.cullingMask = normalView; });
  UnloadSceneSchalet();
}

// Takes effect in the same call, with no delay and no button swap. It also clears to the sky,
// which SeeInShowroomV2 turns back to a solid background.
void SceneVRManager::SeeInHouseV2() {
  forEachCamera([&](Camera& c) {
    c.clearFlags = ClearFlags::Sky;
    c.cullingMask = houseViewAndModels2;
  });
  AddSceneSchalet();
}

void SceneVRManager::SeeInShowroomV2() {
  forEachCamera([&](Camera& c) {
    c.cullingMask = normalView;
    c.clearFlags = ClearFlags::Solid;
  });
  UnloadSceneSchalet();
}

void SceneVRManager::AddSceneSchalet() { addHouseInterior(engine()); }

// Passes Now because the default is Background, which would leave the interior in place until the
// next frame's scene changes.
void SceneVRManager::UnloadSceneSchalet() { unloadHouseInterior(engine(), UnloadMode::Now); }

void SceneVRManager::reflect(TypeBuilder<SceneVRManager>& t) {
  using S = SceneVRManager;
  t.field("camCardboardCentral", &S::camCardboardCentral)
      .field("camCardboardLeft", &S::camCardboardLeft)
      .field("camCardboardRight", &S::camCardboardRight)
      .field("normalView", &S::normalView)
      .field("houseView", &S::houseView)
      .field("houseViewAndModels2", &S::houseViewAndModels2)
      .field("ButtonSeeHouseView", &S::ButtonSeeHouseView)
      .field("ButtonSeeShowroomView", &S::ButtonSeeShowroomView)
      .op("SeeInHouse", &S::SeeInHouse)
      .op("SeeInShowroom", &S::SeeInShowroom)
      .op("SeeInHouseV2", &S::SeeInHouseV2)
      .op("SeeInShowroomV2", &S::SeeInShowroomV2)
      .op("AddSceneSchalet", &S::AddSceneSchalet)
      .op("UnloadSceneSchalet", &S::UnloadSceneSchalet)
      .op("DelaySeeInHouse", &S::DelaySeeInHouse)
      .op("DelaySeeInShowroom", &S::DelaySeeInShowroom);
}

// ---------------------------------------------------------------- NavigationSetting

void NavigationSetting::start() { engine().app().targetFrameRate = kFrameRate; }

void NavigationSetting::CamFPS() {
  navSelection = "fps";
  UpdateNavigation();
}

void NavigationSetting::CamTOP() {
  navSelection = "top";
  UpdateNavigation();
}

void NavigationSetting::CamFREE() {
  navSelection = "free";
  UpdateNavigation();
}

void NavigationSetting::CamOrbital() {
  navSelection = "orbital";
  UpdateNavigation();
}

void NavigationSetting::CamVR() {
  navSelection = "vr";
  UpdateNavigation();
}

// Each object is compared with the one selection, so choosing a mode switches the others off
// without knowing which was on. With "top", camTop and buttonTopView come on and the other four go
// off; an empty or unknown string turns all six off.
void NavigationSetting::UpdateNavigation() {
  setActiveIfPresent(camFPS, navSelection == "fps");
  setActiveIfPresent(camTop, navSelection == "top");
  setActiveIfPresent(buttonTopView, navSelection == "top");
  setActiveIfPresent(camFree, navSelection == "free");
  setActiveIfPresent(camOrbital, navSelection == "orbital");
  setActiveIfPresent(camVR, navSelection == "vr");
}

void NavigationSetting::reflect(TypeBuilder<NavigationSetting>& t) {
  using N = NavigationSetting;
  t.field("camFPS", &N::camFPS)
      .field("camVR", &N::camVR)
      .field("camTop", &N::camTop)
      .field("camFree", &N::camFree)
      .field("camOrbital", &N::camOrbital)
      .field("navSelection", &N::navSelection)
      .field("buttonTopView", &N::buttonTopView)
      .op("CamFPS", &N::CamFPS)
      .op("CamTOP", &N::CamTOP)
      .op("CamFREE", &N::CamFREE)
      .op("CamOrbital", &N::CamOrbital)
      .op("CamVR", &N::CamVR)
      .op("UpdateNavigation", &N::UpdateNavigation);
}

// ---------------------------------------------------------------- SwitchCamMode

void SwitchCamMode::update() {
  if (!engine().input().keyDown(Key::J)) return;
  // The flag tells which view is showing: false means J goes to the top view, true means it goes
  // back to first person. It changes here, not in the two Show methods.
  if (vueCoupe) {
    ShowFPS();
    vueCoupe = false;
  } else {
    ShowCamTOP();
    vueCoupe = true;
  }
}

void SwitchCamMode::ShowFPS() {
  if (AudioListener* l = audiolisten.get()) l->setEnabled(false);
  if (Canvas* c = canvasTOP.get()) c->setEnabled(false);
  if (Camera* c = CameraTOP.get()) c->setEnabled(false);
  setActiveIfPresent(CameraPlayerFps, true);
}

// Mirror of ShowFPS. The plan side is switched component by component, which leaves the objects
// carrying them active, while the first-person side goes off as a whole object.
void SwitchCamMode::ShowCamTOP() {
  if (AudioListener* l = audiolisten.get()) l->setEnabled(true);
  if (Canvas* c = canvasTOP.get()) c->setEnabled(true);
  if (Camera* c = CameraTOP.get()) c->setEnabled(true);
  setActiveIfPresent(CameraPlayerFps, false);
}

void SwitchCamMode::reflect(TypeBuilder<SwitchCamMode>& t) {
  using W = SwitchCamMode;
  t.field("canvasTOP", &W::canvasTOP)
      .field("CameraTOP", &W::CameraTOP)
      .field("CameraPlayerFps", &W::CameraPlayerFps)
      .field("audiolisten", &W::audiolisten)
      .field("vueCoupe", &W::vueCoupe)
      .op("ShowFPS", &W::ShowFPS)
      .op("ShowCamTOP", &W::ShowCamTOP);
}

}  // namespace dolvik::app
