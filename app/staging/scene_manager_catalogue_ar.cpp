/*
 * Runs the app's view modes (AR, gyroscope, 3D and photo), with the current one held in
 * camviewInfo. Entering AR or gyroscope mode sets the mode, starts the tracking engine to suit it,
 * and then applies it through UpdateCameraMode, which ends in UpdateButton and ActiveInputStart.
 * The flag imagefiger, true while the video is frozen, is read by the same functions, so both
 * values must be right before they run. Delayed steps are tasks, and canFige and canQuit hold off
 * repeated requests while those wait. The house tour, bench and gallery operations mostly forward
 * to other components.
 */
#include "app/staging/scene_manager_catalogue_ar.hpp"

#include <algorithm>

#include "app/catalogue/loader_script_object_new.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "app/house/color_fond_3d.hpp"
#include "app/house/hot_spot_look_cam.hpp"
#include "app/house/house_interior.hpp"
#include "app/house/nav_manager.hpp"
#include "app/staging/control_object.hpp"
#include "app/staging/fpv_gyro_accel_script.hpp"
#include "app/staging/halvane_ghost_mode.hpp"
#include "app/staging/image_target_trackable_event_handler_dolvik.hpp"
#include "app/staging/tap_handler.hpp"
#include "app/staging/user_gyro_position.hpp"
#include "app/surround/room_surfaces.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gestures/drag_recognizer.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/gestures/touch_picker.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/light.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/tracking.hpp"
#include "platform/services/tracking_components.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/tween/tweens.hpp"

namespace dolvik::app {

namespace {

constexpr float kFieldOfView3D = 50.0f;
constexpr float kReflection3D = 0.8f;
constexpr double kQuitGuardSeconds = 2.0;

void toggle(const Ref<SceneObject>& obj) {
  if (SceneObject* o = obj.get()) o->setActive(!o->activeSelf());
}

template <class C>
void enable(const Ref<C>& comp, bool enabled) {
  if (C* c = comp.get()) c->setEnabled(enabled);
}

void toOrigin(const Ref<SceneObject>& obj) {
  if (SceneObject* o = obj.get()) o->setPosition(Vec3(0));
}

}  // namespace

// Takes off or adds one turn at most before clamping: 370 becomes 10 and -400 becomes -40. With
// clamp off the angle is returned untouched, whole turns included.
float clampOrbitAngle(float angle, bool clamp, float min, float max) {
  if (!clamp) return angle;
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  // std::clamp requires its lower bound not to exceed the upper one. If max is below min, the
  // upper bound is raised to min and the result is min.
  return std::clamp(angle, min, std::max(min, max));
}

// Hands out the one manager under its CatalogueHub interface; photoHub does the same for PhotoHub,
// so both kinds of caller act on the same mode and freeze flags.
CatalogueHub* catalogueHub(Engine& engine) { return singletonOf<SceneManagerCatalogueAR>(engine); }

PhotoHub* photoHub(Engine& engine) { return singletonOf<SceneManagerCatalogueAR>(engine); }

SceneObject* SceneManagerCatalogueAR::arCameraObject() const {
  Camera* ar = cameraAR.get();
  return ar ? &ar->object() : nullptr;
}

// ---------------------------------------------------------------- creation and start

void SceneManagerCatalogueAR::awake() {
  menuSlideActive = false;
  engine().app().targetFrameRate = 60;
  claimSingleton(*this);
}

void SceneManagerCatalogueAR::start() {
  // An object already being destroyed must not launch a task that switches the shared canvas and
  // camera components.
  if (object().destroying()) return;
  startTask("StartUp", StartUp());
}

Task SceneManagerCatalogueAR::StartUp() {
  // The sequence lasts about a second: black screen at once, activity indicator off at 0.5 s, AR
  // components off at 1 s. enableArComponents switches those back on when a mode needs them.
  setActiveIfPresent(canvasFondBlack, true);
  menuSlideActive = false;
  co_await wait(0.5);
  engine().app().activityIndicator = false;
  co_await wait(0.5);
  if (Camera* ar = cameraAR.get()) {
    if (auto* e = ar->getComponent<ArCameraEngine>()) e->setEnabled(false);
    if (auto* r = ar->getComponent<ArInitErrorReporter>()) r->setEnabled(false);
  }
  // The black screen covers the AR engine's start and stop; left up, it would hide the app.
  setActiveIfPresent(canvasFondBlack, false);
}

// ---------------------------------------------------------------- helpers

TrackingSdk* SceneManagerCatalogueAR::sdk() const { return requiredService<TrackingSdk>(engine()); }

// Looks only beneath spawnProduct, while firstControlObject searches the whole scene, so the two
// can give different objects. Either may return null, and the callers here check for it.
ControlObject* SceneManagerCatalogueAR::controlObjectUnderSpawn() const {
  SceneObject* spawn = spawnProduct.get();
  return spawn ? spawn->getComponentInChildren<ControlObject>() : nullptr;
}

ControlObject* SceneManagerCatalogueAR::firstControlObject() const {
  return engine().findObjectOfType<ControlObject>();
}

void SceneManagerCatalogueAR::setRigEnabled(bool enabled) { enable(fPV_GyroAccelScript, enabled); }

// Sets the local pose, so the camera lands exactly on its parent. UpdateCameraMode does this
// before it passes the camera to setCamToFixe, and in gyroscope mode before the rig is switched
// on, so that motion starts from a known pose.
void SceneManagerCatalogueAR::zeroArCameraPose() {
  if (Camera* ar = cameraAR.get()) {
    ar->object().setLocalRotation(math::identity());
    ar->object().setLocalPosition(Vec3(0));
  }
}

void SceneManagerCatalogueAR::setCamToFixe(Camera* cam) { HotSpotLookCam::setCamToFixe(engine(), cam); }

void SceneManagerCatalogueAR::setCameraMask(const Ref<Camera>& cam, std::int32_t mask) {
  if (Camera* c = cam.get()) c->cullingMask = mask;
}

void SceneManagerCatalogueAR::enableArComponents() {
  Camera* ar = cameraAR.get();
  if (!ar) return;
  if (auto* e = ar->getComponent<ArCameraEngine>(); e && !e->enabled()) e->setEnabled(true);
  if (auto* r = ar->getComponent<ArInitErrorReporter>()) r->setEnabled(true);
}

// Pitch and yaw pass through the controller's own limits, while distance and pan are written as
// given. With yaw clamping on and limits of -20 to 20, a requested -25 ends as -20.
void SceneManagerCatalogueAR::setOrbitTargets(float distance, float pitch, float yaw, Vec3 panOffset) {
  OrbitController* orbit = orbitScript.get();
  if (!orbit) return;
  orbit->targetDistance = distance;
  orbit->targetPitch = clampOrbitAngle(pitch, orbit->clampPitchAngle, orbit->minPitch, orbit->maxPitch);
  orbit->targetYaw = clampOrbitAngle(yaw, orbit->clampYawAngle, orbit->minYaw, orbit->maxYaw);
  orbit->targetPanOffset = panOffset;
}

// ---------------------------------------------------------------- modes

void SceneManagerCatalogueAR::UpdateCameraMode() {
  // Applies camviewInfo and imagefiger to the cameras; it reads both and writes neither, so the
  // caller sets them first. The 3D and photo modes share camera3D, which is active in those two
  // modes only.
  const bool orbitMode = inMode(ViewMode::cam3D) || inMode(ViewMode::camPhoto);
  if (Camera* c3 = camera3D.get()) c3->object().setActive(orbitMode);
  // The AR camera's object is not switched off for the 3D view; its mask is swapped instead, and
  // put back here on leaving.
  setCameraMask(cameraAR, inMode(ViewMode::cam3D) ? seeNothingLayerMask : generalLayerMask);

  if (inMode(ViewMode::camAR)) {
    // While the image is frozen the camera keeps its pose. Resetting it would shift the virtual
    // objects against the still picture.
    if (!imagefiger) {
      setRigEnabled(false);
      zeroArCameraPose();
      setCamToFixe(cameraAR.get());
    }
  } else if (inMode(ViewMode::cam3D)) {
    if (OrbitController* orbit = orbitScript.get()) {
      // ModePhotoBackground turns both kinds of smoothing off, so the 3D view has to turn them on
      // again.
      orbit->smoothMotion = true;
      orbit->smoothPanning = true;
    }
    setRigEnabled(false);
    enable(planeMur, false);
    setCameraMask(camera3D, generalLayerMaskCam3D);
    // The photo mode leaves camera3D clearing depth only, and the house tour leaves it on Sky, so
    // the 3D view sets its own clearing each time.
    if (Camera* c3 = camera3D.get()) c3->clearFlags = ClearFlags::Solid;
    setCamToFixe(camera3D.get());
  } else if (inMode(ViewMode::camGyro)) {
    enable(planeMur, false);
    if (cameraAR && !imagefiger) {
      zeroArCameraPose();
      setCamToFixe(cameraAR.get());
      // The rig comes on last, after the pose is zeroed; the other way round, the reset could wipe
      // out a rotation the rig had already applied.
      setRigEnabled(true);
    }
  } else if (inMode(ViewMode::camPhoto)) {
    if (Camera* c3 = camera3D.get()) {
      if (!c3->object().activeSelf()) c3->object().setActive(true);
      c3->cullingMask = generalLayerMask;
      // Clearing depth alone keeps the colours an earlier camera has drawn, so that picture
      // remains behind the objects camera3D adds.
      c3->clearFlags = ClearFlags::Depth;
    }
  }
  UpdateButton();
}

// Works out the visible controls from the mode and imagefiger, then lets ActiveInputStart route
// the touches to match. Call it again after either value changes.
void SceneManagerCatalogueAR::UpdateButton() {
  const bool ar = inMode(ViewMode::camAR);
  const bool gyro = inMode(ViewMode::camGyro);
  const bool view3D = inMode(ViewMode::cam3D);
  const bool photo = inMode(ViewMode::camPhoto);
  const bool camera = ar || gyro;

  setActiveIfPresent(boutonTransform, gyro || photo);
  setActiveIfPresent(groupfreezeButton, camera);
  setActiveIfPresent(boutonPerspective, photo);
  // There is no else branch: the other modes leave these two panels as they find them.
  if (view3D) {
    setActiveIfPresent(panelARInfo, false);
    setActiveIfPresent(buttonPanelButton, true);
  }
  // In gyroscope mode the options appear only while the image is frozen; in AR and photo modes
  // they appear either way.
  setActiveIfPresent(boutonOptions, ar || (gyro && imagefiger) || photo);
  setActiveIfPresent(buttonMiseEnSituation, view3D);
  enable(TapHandler, camera);
  setActiveIfPresent(buttonCloseArView, camera);
  // ButtonFigerUpdate sets the torch button from the freeze flag alone. This line adds the mode,
  // so in the freeze and unfreeze paths UpdateButton has to come after it.
  setActiveIfPresent(boutonTorche, camera && !imagefiger);
  setActiveIfPresent(buttonExtendTracking, ar);
  enable(userGyroPosition, gyro);
  ActiveInputStart();
}

void SceneManagerCatalogueAR::ActiveInputStart() {
  if (TouchPicker* picker = touchPickerScript.get()) {
    Camera* cam = inMode(ViewMode::cam3D) ? camera3D.get() : cameraAR.get();
    // Only the first entry belongs to this function. An empty list gains one, and further cameras
    // in a longer list are left alone.
    if (picker->cameras.empty()) {
      picker->cameras.emplace_back(cam);
    } else {
      picker->cameras.front() = cam;
    }
  }
  enable(dragScript, inMode(ViewMode::camGyro));
}

void SceneManagerCatalogueAR::ButtonFigerUpdate() {
  setActiveIfPresent(freezebutton, !imagefiger);
  setActiveIfPresent(unfreezebutton, imagefiger);
  setActiveIfPresent(boutonTorche, !imagefiger);
}

// Restores the working masks after an operation such as OpenMenuCatalog has left the AR camera
// seeing nothing.
void SceneManagerCatalogueAR::UpdateCameraLayerNormal() {
  setCameraMask(cameraAR, inMode(ViewMode::cam3D) ? seeNothingLayerMask : generalLayerMask);
  setCameraMask(camera3D, generalLayerMaskCam3D);
}

// Stores the opposite of its argument: SlideActive(true) leaves menuSlideActive false.
void SceneManagerCatalogueAR::SlideActive(bool active) { menuSlideActive = !active; }

void SceneManagerCatalogueAR::ViewAR() {
  // A repeated request ends here, so the engine is not restarted and World is not moved again.
  if (inMode(ViewMode::camAR)) return;
  startTask("ViewARDelay", ViewARDelay());
}

Task SceneManagerCatalogueAR::ViewARDelay() {
  // Set before PlayArEngine, which starts the marker tracker only if the mode already reads camAR.
  camviewInfo = ViewMode::camAR;
  toOrigin(World);
  if (auto* handler = imagetrackerscript.get()) handler->HideModel();
  PlayArEngine();
  UpdateCameraMode();
  menuSlideActive = false;
  co_return;
}

void SceneManagerCatalogueAR::ViewGYRO() {
  if (inMode(ViewMode::camGyro)) return;
  startTask("ViewGyroDelay", ViewGyroDelay());
}

Task SceneManagerCatalogueAR::ViewGyroDelay() {
  // Read before the engine calls, since both paths below clear imagefiger.
  const bool wasFrozen = imagefiger;
  camviewInfo = ViewMode::camGyro;
  if (wasFrozen) {
    // With the mode already camGyro, the PlayArEngine call inside UnfreezeVideo stops the marker
    // tracker. Both paths therefore end with the video running, the tracker stopped and the freeze
    // cleared.
    UnfreezeVideo();
  } else {
    PlayArEngineWithoutTracker();
  }
  if (auto* handler = imagetrackerscript.get()) handler->ShowModel();
  enable(planeMur, false);
  if (ControlObject* co = controlObjectUnderSpawn()) co->ChangeScaleForGyroView();

  co_await wait(0.1);
  // Both paths above cleared imagefiger, so unless a freeze comes in during the wait, this zeroes
  // the AR camera's pose and switches the rig on.
  UpdateCameraMode();
  if (SceneObject* base = socle.get(); base && solOmbre) {
    // The parent changes first, because the local position and rotation set next are relative to
    // it; in this order socle lands exactly on solOmbre.
    base->setParent(solOmbre.get());
    base->setLocalPosition(Vec3(0));
    base->setLocalRotation(math::identity());
  }
  if (SceneObject* shadow = solOmbre.get()) shadow->setLocalRotation(math::identity());
  toOrigin(World);

  co_await wait(0.15);
  menuSlideActive = false;
}

void SceneManagerCatalogueAR::View3D() {
  if (inMode(ViewMode::cam3D)) return;
  // The gyroscope placement's moves would otherwise carry on in the 3D view.
  Tweens& tweens = engine().tweens();
  tweens.stopByName("look");
  tweens.stopByName("move");
  tweens.stopByName("scale");

  camviewInfo = ViewMode::cam3D;
  toOrigin(World);
  // ViewARDelay and UnfreezeVideo may have hidden the model, and the 3D view shows it without
  // waiting for a marker.
  if (auto* handler = imagetrackerscript.get()) handler->ShowModel();

  setActiveIfPresent(panelButtonOptions, true);
  ResetCamOrbital();

  setActiveIfPresent(mesureDisplay, false);
  ResetLightingToMode3D();

  enable(planeMur, false);
  // Puts the product back after the gyroscope mode's ChangeScaleForGyroView or a placement made in
  // another mode.
  if (ControlObject* co = controlObjectUnderSpawn()) co->ResetPosition();

  setActiveIfPresent(buttonPanelNormal, true);
  setActiveIfPresent(buttonPanelOptionsAR, false);

  // Runs once the mode is set; it switches camera3D on and ends by refreshing the buttons, so the
  // panels set above must not depend on a later call.
  UpdateCameraMode();
  if (Camera* c3 = camera3D.get()) c3->fieldOfView = kFieldOfView3D;
}

// Leaves targetDistance alone, so the current zoom survives the reset.
void SceneManagerCatalogueAR::ResetCamOrbital() {
  if (OrbitController* orbit = orbitScript.get()) {
    orbit->targetPitch = 0;
    orbit->targetYaw = 0;
    orbit->targetPanOffset = Vec3(0);
  }
}

// The probe and the scene-wide setting receive the same strength, so the two sources of reflection
// agree.
void SceneManagerCatalogueAR::ResetLightingToMode3D() {
  if (ReflectionProbe* probe = probesReflec.get()) probe->intensity = kReflection3D;
  if (Light* sun = lightSun.get()) sun->intensity = 1.0f;
  if (SceneObject* rig = groupLight.get()) rig->setLocalRotation(math::identity());
  engine().graphics().settings().reflectionIntensity = kReflection3D;
}

void SceneManagerCatalogueAR::CloseGyroMode() {
  // Ghost mode is ended before the view changes. View3D returns at once if the 3D view is already
  // showing, but the object's position is still reset afterwards.
  if (Halvane_GhostMode* ghost = singletonOf<Halvane_GhostMode>(engine()); ghost && ghost->isGhost) {
    ghost->StopGhostMode();
  }
  View3D();
  ResetPosObject();
}

// ---------------------------------------------------------------- photo background

void SceneManagerCatalogueAR::ModePhotoBackground() {
  // First of three steps. UpdateCameraMode is not called, as it would give camera3D the general
  // mask, whereas here the camera must see nothing yet. The second step shows the photo layers and
  // the third the general ones. menuSlideActive stays true until the second step clears it.
  engine().log().write("ModePhotoBackground");
  menuSlideActive = true;
  camviewInfo = ViewMode::camPhoto;
  if (Camera* c3 = camera3D.get()) {
    c3->cullingMask = seeNothingLayerMask;
    c3->clearFlags = ClearFlags::Depth;
  }
  setActiveIfPresent(planeUserTouch, false);
  UpdateButton();
  if (OrbitController* orbit = orbitScript.get()) {
    orbit->smoothMotion = false;
    orbit->smoothPanning = false;
  }
}

void SceneManagerCatalogueAR::ModePhotoBackgroundEtape2() {
  setCameraMask(camera3D, layerModePhotoBackground);
  // A toggle, not a set: the second and third steps run once each cancel out, and the display ends
  // as it began. Skipping or repeating one of them leaves it inverted.
  toggle(mesureDisplay);
  menuSlideActive = false;
}

void SceneManagerCatalogueAR::ModePhotoBackgroundEtape3() {
  setActiveIfPresent(boutonGUIGlobal, true);
  setCameraMask(camera3D, generalLayerMask);
  toggle(mesureDisplay);
  UpdateButton();
  setActiveIfPresent(panelPhotoTool, true);
  setActiveIfPresent(buttonPanelNormal, false);
}

// ---------------------------------------------------------------- AR engine

void SceneManagerCatalogueAR::PlayArEngine() {
  // Lifts the pause and enables the AR components before touching the tracker. Without a tracking
  // service only the tracking calls are skipped; the product, grids, freeze flag and buttons are
  // still brought up to date.
  TrackingSdk* tracking = sdk();
  if (tracking) tracking->setVideoPaused(false);
  enableArComponents();
  if (tracking) {
    // The mode decides the tracker's state, so camviewInfo must already hold the new mode. In the
    // 3D and photo modes the tracker is left as it is.
    if (inMode(ViewMode::camGyro)) {
      tracking->stopMarkerTracker();
    } else if (inMode(ViewMode::camAR)) {
      tracking->startMarkerTracker();
    }
  }
  if (ControlObject* co = controlObjectUnderSpawn()) co->ResetPosition();
  setActiveIfPresent(gridPositionMove, false);
  setActiveIfPresent(gridPositionUser, false);
  // Cleared before ButtonFigerUpdate, which picks the freeze or unfreeze button from it.
  imagefiger = false;
  ButtonFigerUpdate();
}

void SceneManagerCatalogueAR::PlayArEngineWithoutTracker() {
  // Unlike PlayArEngine, this leaves the product's position and the grids alone, stops the tracker
  // whatever the mode, and starts the device camera if it is not running.
  TrackingSdk* tracking = sdk();
  if (tracking) tracking->setVideoPaused(false);
  enableArComponents();
  if (tracking) {
    DeviceCamera& device = tracking->camera();
    if (!device.active()) {
      device.start();
      // Set only after a fresh start, so a camera that is already running keeps its focus mode.
      device.setFocusMode(FocusMode::Normal);
    }
    tracking->stopMarkerTracker();
  }
  imagefiger = false;
  ButtonFigerUpdate();
}

void SceneManagerCatalogueAR::StopArEngine() { CameraStop(); }

void SceneManagerCatalogueAR::CameraStop() {
  // Only the video is paused here; no call stops the device camera or the tracker, so lifting the
  // pause is enough to resume.
  if (TrackingSdk* tracking = sdk()) tracking->setVideoPaused(true);
}

void SceneManagerCatalogueAR::TrackerPlay() {
  if (TrackingSdk* tracking = sdk()) tracking->startMarkerTracker();
}

void SceneManagerCatalogueAR::TrackerStop() {
  if (TrackingSdk* tracking = sdk()) tracking->stopMarkerTracker();
}

// ---------------------------------------------------------------- freeze

void SceneManagerCatalogueAR::FigerVue(bool active) {
  // The argument means that the view should be live: true unfreezes at once, false freezes after a
  // short delay. While that delay runs, further calls of either kind are dropped.
  if (!canFige) return;
  if (active) {
    // The info panel is offered only when AR resumes with no target in view; a tracked target
    // needs no hint.
    if (inMode(ViewMode::camAR) && !ImageTargetTrackableEventHandlerDolvik::isBeingTracked(engine())) {
      setActiveIfPresent(panelARInfo, true);
    }
    UnfreezeVideo();
  } else {
    // Closed before the task starts, so a quick second tap cannot queue another freeze.
    canFige = false;
    startTask("DelayFigerVue", DelayFigerVue());
  }
}

Task SceneManagerCatalogueAR::DelayFigerVue() {
  // The panel goes 0.1 s ahead of the freeze, which gives it time to leave the screen.
  setActiveIfPresent(panelARInfo, false);
  co_await wait(0.1);
  FreezeVideo();
  // Reopens the gate FigerVue closed. If the task were stopped before this line, later calls would
  // still be ignored.
  canFige = true;
}

void SceneManagerCatalogueAR::FreezeVideo() {
  // The rig stops along with the video; otherwise the virtual camera would go on turning over a
  // still picture. imagefiger is set before the two button updates because both read it.
  CameraStop();
  UnactiveGyro();
  imagefiger = true;
  ButtonFigerUpdate();
  UpdateButton();
}

void SceneManagerCatalogueAR::UnfreezeVideo() {
  PlayArEngine();
  imagefiger = false;
  ButtonFigerUpdate();
  // FreezeVideo switched the rig off in both camera modes, but only the gyroscope mode needs it
  // back.
  if (inMode(ViewMode::camGyro)) setRigEnabled(true);
  if (inMode(ViewMode::camAR)) {
    // The model is hidden again, just as on entering AR mode.
    if (auto* handler = imagetrackerscript.get()) handler->HideModel();
  }
  UpdateButton();
}

void SceneManagerCatalogueAR::UnactiveGyro() {
  engine().log().write("UnactiveGyro");
  if (inMode(ViewMode::camAR) || inMode(ViewMode::camGyro)) setRigEnabled(false);
}

// ---------------------------------------------------------------- pause, resume, back key

void SceneManagerCatalogueAR::onApplicationPause(bool paused) {
  // Only the return to the foreground does work. AR goes straight through PlayArEngine, which also
  // clears a freeze, while the gyroscope mode goes through a delayed task; the 3D and photo modes
  // need nothing.
  if (paused) return;
  if (inMode(ViewMode::camAR)) {
    PlayArEngine();
  } else if (inMode(ViewMode::camGyro)) {
    startTask("RallumeCam", RallumeCam());
  }
}

Task SceneManagerCatalogueAR::RallumeCam() {
  co_await wait(0.2);
  // Tested after the wait, so a freeze lifted in the meantime is not undone a second time. With no
  // freeze the task does nothing.
  if (imagefiger) {
    imagefiger = false;
    UnfreezeVideo();
  }
}

void SceneManagerCatalogueAR::update() {
  if (canQuit && engine().input().key(Key::Back)) QuitApp();
}

void SceneManagerCatalogueAR::QuitApp() {
  // Closes the gate for kQuitGuardSeconds: after a Back press at 0 s, one at 1.5 s is ignored and
  // one at 2.5 s counts. A held key cannot start a new task on each frame either.
  canQuit = false;
  startTask("DelayCanQuit", DelayCanQuit());
}

Task SceneManagerCatalogueAR::DelayCanQuit() {
  co_await wait(kQuitGuardSeconds);
  canQuit = true;
}

// ---------------------------------------------------------------- house tour

void SceneManagerCatalogueAR::GoToHouseMode3D() {
  // The tour leaves camviewInfo as it is, so inMode() keeps answering with the mode it was entered
  // from. BackEditMode is the counterpart that puts the interface and camera3D back.
  setActiveIfPresent(boutonGUIGlobal, false);
  setActiveIfPresent(canvasViewHouseMode3D, true);
  if (Camera* c3 = camera3D.get()) {
    c3->cullingMask = camSeeHouhe;
    // camera3D gives way to camExtHouse3D, switched on below. Its tour mask and Sky clearing are
    // set all the same and hold until something changes them.
    c3->object().setActive(false);
    c3->clearFlags = ClearFlags::Sky;
  }
  if (NavManager* nav = navManagerHouse3D.get()) nav->NavChangeFor("ext");
  setActiveIfPresent(camExtHouse3D, true);
  setActiveIfPresent(boutonCamPointDeVueHouse, true);
  if (PanelHauteurPlafond* panel = mesurePlafond.get()) panel->UpdateForHouse3D();
  AddSceneSchalet();
}

void SceneManagerCatalogueAR::BackEditMode() {
  setActiveIfPresent(boutonGUIGlobal, true);
  setActiveIfPresent(canvasViewHouseMode3D, false);
  setCameraMask(camera3D, generalLayerMaskCam3D);
  // Covers all three tour cameras because the user may have switched between them, plus the
  // viewpoint button. Pointers are used so the references themselves are not copied.
  for (const Ref<SceneObject>* obj : {&camFlyHouse3D, &camExtHouse3D, &camGyroHouse3D, &boutonCamPointDeVueHouse}) {
    if (SceneObject* o = obj->get(); o && o->activeSelf()) o->setActive(false);
  }
  if (Camera* c3 = camera3D.get()) {
    c3->clearFlags = ClearFlags::Solid;
    c3->object().setActive(true);
  }
  // The interior is unloaded last, once the tour cameras are off and camera3D is drawing again.
  UnloadSceneSchalet();
}

void SceneManagerCatalogueAR::AddSceneSchalet() { addHouseInterior(engine()); }

void SceneManagerCatalogueAR::UnloadSceneSchalet() { unloadHouseInterior(engine()); }

// ---------------------------------------------------------------- surround editing

void SceneManagerCatalogueAR::CamToFacade() {
  // This view and CamForEdit apply in the 3D mode only, while the two bench views below set the
  // orbit targets in whichever mode is current.
  if (!inMode(ViewMode::cam3D)) return;
  setOrbitTargets(6.0f, 10.0f, 0.0f, Vec3(0));
}

void SceneManagerCatalogueAR::CamForEdit() {
  if (!inMode(ViewMode::cam3D)) return;
  setOrbitTargets(3.5f, 10.0f, 0.0f, Vec3(0));
}

void SceneManagerCatalogueAR::CamToBancDroite() { setOrbitTargets(3.0f, 10.0f, -25.0f, Vec3(1.25f, -0.5f, 0)); }

void SceneManagerCatalogueAR::CamToBancGauche() { setOrbitTargets(3.0f, 10.0f, 25.0f, Vec3(-1.25f, -0.5f, 0)); }

void SceneManagerCatalogueAR::ShowGrid() { toggle(solGrid); }

void SceneManagerCatalogueAR::ShowMesure() { toggle(mesureDisplay); }

void SceneManagerCatalogueAR::ShowFoyerNow() {
  if (ControlObject* co = firstControlObject()) co->ShowFoyerWallNow();
}

void SceneManagerCatalogueAR::ShowFoyerWall(bool active) {
  if (ControlObject* co = firstControlObject()) co->ShowWallFoyer(active);
}

void SceneManagerCatalogueAR::ShowBanc(bool active) {
  if (ControlObject* co = firstControlObject()) co->ShowBanc(active);
}

void SceneManagerCatalogueAR::ShowBancDroite(bool /*active*/) {
  if (ControlObject* co = firstControlObject()) co->ShowBancDroite();
}

void SceneManagerCatalogueAR::ShowBancGauche(bool /*active*/) {
  if (ControlObject* co = firstControlObject()) co->ShowBancGauche();
}

void SceneManagerCatalogueAR::Show2Banc() {
  if (ControlObject* co = firstControlObject()) co->Show2Banc();
}

void SceneManagerCatalogueAR::CacherBanc() {
  if (ControlObject* co = firstControlObject()) co->CacherBanc();
}

// ---------------------------------------------------------------- placement and navigation

void SceneManagerCatalogueAR::ResetWorldPos() {
  toOrigin(World);
  // World alone is not enough in the 3D view: an orbit camera still turned or panned would keep
  // the scene off centre.
  if (inMode(ViewMode::cam3D)) ResetCamOrbital();
}

void SceneManagerCatalogueAR::ResetPosObject() {
  if (LoaderScriptObjectNew* loader = singletonOf<LoaderScriptObjectNew>(engine())) loader->ResetPositionObject();
}

void SceneManagerCatalogueAR::ResetScene() { engine().loadScene(kMainScene); }

void SceneManagerCatalogueAR::OpenMenuCatalog(bool /*open*/) {
  // Any other gallery mode leaves the drag, the gallery and the camera mask untouched.
  if (modeGalery != "galery3d") return;
  enable(dragScript, false);
  if (MoveCamStep* browser = moveCamStep.get()) browser->ViewGallery();
  // The AR camera stops drawing while the gallery is open. UpdateCameraLayerNormal gives the mask
  // back, and in gyroscope mode ActiveInputStart re-enables the drag.
  setCameraMask(cameraAR, seeNothingLayerMask);
}

void SceneManagerCatalogueAR::LoadScene(const std::string& sceneNAme) { engine().loadScene(sceneNAme); }

void SceneManagerCatalogueAR::OpenURL(const std::string& url) {
  if (UrlOpener* opener = requiredService<UrlOpener>(engine())) opener->open(url);
}

void SceneManagerCatalogueAR::ConditionsPublication() {
  const Settings* settings = requiredService<Settings>(engine());
  OpenURL((settings ? settings->get("website") : std::string()) + "/halvane-realisations.html");
}

// ---------------------------------------------------------------- reflection

void SceneManagerCatalogueAR::reflect(TypeBuilder<SceneManagerCatalogueAR>& t) {
  using S = SceneManagerCatalogueAR;
  // The strings are the keys for access by name, so changing one breaks whatever refers to it,
  // even when the C++ member keeps its name. The delayed tasks are registered under the same names
  // startTask uses.
  t.staticField("singleton", &Statics::singleton)
      .field("camviewInfo", &S::camviewInfo)
      .field("imagefiger", &S::imagefiger)
      .field("canFige", &S::canFige)
      .field("menuSlideActive", &S::menuSlideActive)
      .field("canQuit", &S::canQuit)
      .field("modeGalery", &S::modeGalery)
      .field("scanMode", &S::scanMode)
      .field("idealLocalScaleMemory", &S::idealLocalScaleMemory)
      .field("cameraAR", &S::cameraAR)
      .field("camera3D", &S::camera3D)
      .field("camGalery3D", &S::camGalery3D)
      .field("camFlyHouse3D", &S::camFlyHouse3D)
      .field("camExtHouse3D", &S::camExtHouse3D)
      .field("camGyroHouse3D", &S::camGyroHouse3D)
      .field("generalLayerMask", &S::generalLayerMask)
      .field("generalLayerMaskCam3D", &S::generalLayerMaskCam3D)
      .field("seeNothingLayerMask", &S::seeNothingLayerMask)
      .field("layerModePhotoBackground", &S::layerModePhotoBackground)
      .field("camSeeHouhe", &S::camSeeHouhe)
      .field("gyroLayerMask", &S::gyroLayerMask)
      .field("qrCodeLayerMask", &S::qrCodeLayerMask)
      .field("World", &S::World)
      .field("spawnProduct", &S::spawnProduct)
      .field("imagetrackerscript", &S::imagetrackerscript)
      .field("orbitScript", &S::orbitScript)
      .field("fPV_GyroAccelScript", &S::fPV_GyroAccelScript)
      .field("userGyroPosition", &S::userGyroPosition)
      .field("TapHandler", &S::TapHandler)
      .field("touchPickerScript", &S::touchPickerScript)
      .field("dragScript", &S::dragScript)
      .field("dragColDown", &S::dragColDown)
      .field("targetViewInverse", &S::targetViewInverse)
      .field("refPosGyroView", &S::refPosGyroView)
      .field("socle", &S::socle)
      .field("solOmbre", &S::solOmbre)
      .field("solGrid", &S::solGrid)
      .field("gridPositionMove", &S::gridPositionMove)
      .field("gridPositionUser", &S::gridPositionUser)
      .field("planeMur", &S::planeMur)
      .field("planeUserTouch", &S::planeUserTouch)
      .field("mesureDisplay", &S::mesureDisplay)
      .field("groupLight", &S::groupLight)
      .field("lightSun", &S::lightSun)
      .field("probesReflec", &S::probesReflec)
      .field("navManagerHouse3D", &S::navManagerHouse3D)
      .field("mesurePlafond", &S::mesurePlafond)
      .field("moveCamStep", &S::moveCamStep)
      .field("colorFond", &S::colorFond)
      .field("canvasFondBlack", &S::canvasFondBlack)
      .field("canvasViewHouseMode3D", &S::canvasViewHouseMode3D)
      .field("boutonGUIGlobal", &S::boutonGUIGlobal)
      .field("boutonTransform", &S::boutonTransform)
      .field("groupfreezeButton", &S::groupfreezeButton)
      .field("freezebutton", &S::freezebutton)
      .field("unfreezebutton", &S::unfreezebutton)
      .field("boutonTorche", &S::boutonTorche)
      .field("boutonOptions", &S::boutonOptions)
      .field("boutonPerspective", &S::boutonPerspective)
      .field("buttonMiseEnSituation", &S::buttonMiseEnSituation)
      .field("buttonCloseArView", &S::buttonCloseArView)
      .field("buttonExtendTracking", &S::buttonExtendTracking)
      .field("buttonPanelNormal", &S::buttonPanelNormal)
      .field("buttonPanelOptionsAR", &S::buttonPanelOptionsAR)
      .field("buttonPanelButton", &S::buttonPanelButton)
      .field("panelButtonOptions", &S::panelButtonOptions)
      .field("panelARInfo", &S::panelARInfo)
      .field("panelPhotoTool", &S::panelPhotoTool)
      .field("boutonCamPointDeVueHouse", &S::boutonCamPointDeVueHouse)
      .op("ViewAR", &S::ViewAR)
      .op("ViewGYRO", &S::ViewGYRO)
      .op("View3D", &S::View3D)
      .op("CloseGyroMode", &S::CloseGyroMode)
      .op("UpdateCameraMode", &S::UpdateCameraMode)
      .op("UpdateButton", &S::UpdateButton)
      .op("ActiveInputStart", &S::ActiveInputStart)
      .op("ButtonFigerUpdate", &S::ButtonFigerUpdate)
      .op("UpdateCameraLayerNormal", &S::UpdateCameraLayerNormal)
      .op("SlideActive", &S::SlideActive)
      .op("ResetCamOrbital", &S::ResetCamOrbital)
      .op("ResetLightingToMode3D", &S::ResetLightingToMode3D)
      .op("ModePhotoBackground", &S::ModePhotoBackground)
      .op("ModePhotoBackgroundEtape2", &S::ModePhotoBackgroundEtape2)
      .op("ModePhotoBackgroundEtape3", &S::ModePhotoBackgroundEtape3)
      .op("PlayArEngine", &S::PlayArEngine)
      .op("PlayArEngineWithoutTracker", &S::PlayArEngineWithoutTracker)
      .op("StopArEngine", &S::StopArEngine)
      .op("CameraStop", &S::CameraStop)
      .op("TrackerPlay", &S::TrackerPlay)
      .op("TrackerStop", &S::TrackerStop)
      .op("FigerVue", &S::FigerVue)
      .op("FreezeVideo", &S::FreezeVideo)
      .op("UnfreezeVideo", &S::UnfreezeVideo)
      .op("UnactiveGyro", &S::UnactiveGyro)
      .op("QuitApp", &S::QuitApp)
      .op("GoToHouseMode3D", &S::GoToHouseMode3D)
      .op("BackEditMode", &S::BackEditMode)
      .op("AddSceneSchalet", &S::AddSceneSchalet)
      .op("UnloadSceneSchalet", &S::UnloadSceneSchalet)
      .op("CamToFacade", &S::CamToFacade)
      .op("CamForEdit", &S::CamForEdit)
      .op("CamToBancDroite", &S::CamToBancDroite)
      .op("CamToBancGauche", &S::CamToBancGauche)
      .op("ShowGrid", &S::ShowGrid)
      .op("ShowMesure", &S::ShowMesure)
      .op("ShowFoyerNow", &S::ShowFoyerNow)
      .op("ShowFoyerWall", &S::ShowFoyerWall)
      .op("ShowBanc", &S::ShowBanc)
      .op("ShowBancDroite", &S::ShowBancDroite)
      .op("ShowBancGauche", &S::ShowBancGauche)
      .op("Show2Banc", &S::Show2Banc)
      .op("CacherBanc", &S::CacherBanc)
      .op("ResetWorldPos", &S::ResetWorldPos)
      .op("ResetPosObject", &S::ResetPosObject)
      .op("ResetScene", &S::ResetScene)
      .op("OpenMenuCatalog", &S::OpenMenuCatalog)
      .op("LoadScene", &S::LoadScene)
      .op("OpenURL", &S::OpenURL)
      .op("ConditionsPublication", &S::ConditionsPublication)
      .op("StartUp", &S::StartUp)
      .op("ViewARDelay", &S::ViewARDelay)
      .op("ViewGyroDelay", &S::ViewGyroDelay)
      .op("DelayFigerVue", &S::DelayFigerVue)
      .op("RallumeCam", &S::RallumeCam)
      .op("DelayCanQuit", &S::DelayCanQuit);
}

}  // namespace dolvik::app
