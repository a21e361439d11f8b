/*
 * Ties scene components to the tracking SDK: one starts, stops and pauses it, one hands its camera
 * image to the graphics, one keeps its initialization errors, and the marker target turns status
 * and pose reports into handler calls and object movement. The error reporter and the marker
 * target keep the ids of their callbacks so that they can remove them, with 0 meaning none. A
 * marker target's handlers outlive its subscriptions: disabling it ends the reports but leaves the
 * handlers registered for the next enable.
 */
#include "platform/services/tracking_components.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

namespace {

TrackingSdk* sdkOf(const Component& c) { return requiredService<TrackingSdk>(c.engine()); }

}  // namespace

// ---------------------------------------------------------------- ArCameraEngine

void ArCameraEngine::onEnable() {
  TrackingSdk* sdk = sdkOf(*this);
  if (!sdk) return;
  // The flag is set only once an SDK was found, so enabling without one leaves this work for a
  // later enable. After that, datasets are not loaded again, not even those that failed, and the
  // callback below is not subscribed twice.
  if (!enabledBefore_) {
    enabledBefore_ = true;
    // Without a marker tracker the device tracks no markers at all: the datasets are skipped.
    if (MarkerTracker* tracker = sdk->markerTracker()) {
      for (const std::string& path : datasets) {
        std::string error;
        Dataset* d = tracker->loadDataset(path, error);
        if (!d) {
          engine().diagnose("ArCameraEngine on \"" + object().name() + "\": " + error);
        } else if (activateDatasets) {
          tracker->activateDataset(*d);
        }
      }
    }
    // Needed for the first start only: after a disable and enable, the SDK's own start() brings
    // back a tracker that was running.
    if (startTracker) {
      sdk->onEngineStarted(*this, [sdk] { sdk->startMarkerTracker(); });
    }
  }
  sdk->start();
}

void ArCameraEngine::onDisable() {
  if (TrackingSdk* sdk = sdkOf(*this)) sdk->stop();
}

void ArCameraEngine::onApplicationPause(bool paused) {
  if (TrackingSdk* sdk = sdkOf(*this)) sdk->setApplicationPaused(paused);
}

void ArCameraEngine::reflect(TypeBuilder<ArCameraEngine>& t) {
  t.field("datasets", &ArCameraEngine::datasets)
      .field("activateDatasets", &ArCameraEngine::activateDatasets)
      .field("startTracker", &ArCameraEngine::startTracker);
}

// ---------------------------------------------------------------- CameraImageBackground

std::shared_ptr<Texture> CameraImageBackground::texture() const {
  // Checked first because the SDK's camera may still have an image while this component is
  // disabled.
  if (!isActiveAndEnabled()) return nullptr;
  TrackingSdk* sdk = sdkOf(*this);
  return sdk ? sdk->camera().image() : nullptr;
}

void CameraImageBackground::onEnable() { engine().graphics().addCameraBackground(*this, *this); }
void CameraImageBackground::onDisable() { engine().graphics().removeCameraBackground(*this); }

void CameraImageBackground::reflect(TypeBuilder<CameraImageBackground>& t) {
  t.property("texture", &CameraImageBackground::texture).property("showing", &CameraImageBackground::showing);
}

// ---------------------------------------------------------------- ArInitErrorReporter

void ArInitErrorReporter::awake() {
  TrackingSdk* sdk = sdkOf(*this);
  if (!sdk) return;
  // Subscribed from awake to onDestroy, across disabling, so the callback has to check the enabled
  // state itself. An error that arrives while disabled is dropped, not kept for later.
  subscription_ = sdk->onInitError(*this, [this](const std::string& error) {
    if (!isActiveAndEnabled()) return;
    message = error;
    engine().log().write("AR initialization error: " + error);
  });
}

void ArInitErrorReporter::onDestroy() {
  if (TrackingSdk* sdk = sdkOf(*this); sdk && subscription_) sdk->removeCallback(subscription_);
  subscription_ = 0;
}

void ArInitErrorReporter::reflect(TypeBuilder<ArInitErrorReporter>& t) {
  t.readOnly("message", &ArInitErrorReporter::message);
}

// ---------------------------------------------------------------- MarkerTarget

void MarkerTarget::registerHandler(Component& owner, TargetStatusHandler& handler) {
  // Dead entries go first: a new handler may sit at the address of a destroyed one and would
  // otherwise be taken for a duplicate.
  std::erase_if(handlers_, [](const Handler& h) { return !h.owner; });
  for (const Handler& h : handlers_) {
    if (h.handler == &handler) return;
  }
  handlers_.push_back({Ref<Component>(&owner), &handler});
}

void MarkerTarget::unregisterHandler(const TargetStatusHandler& handler) {
  std::erase_if(handlers_, [&handler](const Handler& h) { return !h.owner || h.handler == &handler; });
}

std::size_t MarkerTarget::handlerCount() const {
  // Entries of destroyed owners stay in the list until the next register or unregister, so only
  // living ones count.
  return static_cast<std::size_t>(
      std::count_if(handlers_.begin(), handlers_.end(), [](const Handler& h) { return bool(h.owner); }));
}

void MarkerTarget::report(TargetStatus status) {
  // Repeats stop here: reports of NoPose, Tracked, Tracked give one call, (NoPose, Tracked). The
  // new status is stored before the handlers run, so status() already agrees with what they are
  // told.
  if (status == status_) return;
  const TargetStatus previous = status_;
  status_ = status;
  // A handler may register or unregister others, or destroy objects, while it runs.
  const std::vector<Handler> snapshot = handlers_;
  // The copy keeps the loop valid when handlers_ changes. Each entry is checked again just before
  // its call, so one removed or destroyed by an earlier handler is skipped; one added meanwhile
  // waits for the next change.
  for (const Handler& h : snapshot) {
    Component* owner = h.owner.get();
    if (!owner) continue;
    bool stillRegistered = std::any_of(handlers_.begin(), handlers_.end(),
                                       [&h](const Handler& x) { return x.handler == h.handler && x.owner; });
    if (!stillRegistered) continue;
    try {
      h.handler->onTargetStatusChanged(previous, status);
    } catch (const std::exception& e) {
      engine().diagnose("target status handler on \"" + owner->object().name() + "\" threw: " + e.what());
    }
  }
}

void MarkerTarget::onEnable() {
  TrackingSdk* sdk = sdkOf(*this);
  if (!sdk) return;
  // The name is compared at each report, so a changed targetName takes effect without subscribing
  // again.
  subscription_ = sdk->onTargetStatus(*this, [this](const std::string& target, TargetStatus status) {
    if (target == targetName && isActiveAndEnabled()) report(status);
  });
  poseSubscription_ = sdk->onTargetPose(*this, [this](const std::string& target, const TargetPose& pose) {
    if (target == targetName && isActiveAndEnabled() && followPose) place(pose);
  });
}

void MarkerTarget::place(const TargetPose& pose) {
  SceneObject* camera = arCamera.get();
  if (!camera) {
    auto engines = engine().findObjectsOfType<ArCameraEngine>(true);
    if (!engines.empty()) camera = &engines.front()->object();
  }
  if (!camera) {
    object().setPosition(pose.position);
    object().setRotation(pose.rotation);
    return;
  }
  // Takes the pose from the camera's frame to the world. With an unrotated, unscaled camera at (0,
  // 1, 0), a pose at (0, 0, 2) puts the object at (0, 1, 2). The camera's rotation must stay on
  // the left, as quaternion products do not commute.
  object().setPosition(camera->transformPoint(pose.position));
  object().setRotation(camera->rotation() * pose.rotation);
}

void MarkerTarget::onDisable() {
  if (TrackingSdk* sdk = sdkOf(*this)) {
    if (subscription_) sdk->removeCallback(subscription_);
    if (poseSubscription_) sdk->removeCallback(poseSubscription_);
  }
  subscription_ = 0;
  poseSubscription_ = 0;
  // Set directly, not through report(), which would call the handlers. The object stays where the
  // last pose put it.
  status_ = TargetStatus::NoPose;
}

bool MarkerTarget::startExtendedTracking() {
  TrackingSdk* sdk = sdkOf(*this);
  return sdk && sdk->startExtendedTracking(targetName);
}

bool MarkerTarget::stopExtendedTracking() {
  TrackingSdk* sdk = sdkOf(*this);
  return sdk && sdk->stopExtendedTracking(targetName);
}

bool MarkerTarget::extendedTracking() const {
  TrackingSdk* sdk = sdkOf(*this);
  if (!sdk) return false;
  // Asked of the SDK each time, not remembered here, so the answer also follows a change of
  // targetName.
  auto names = sdk->extendedTrackingTargets();
  return std::find(names.begin(), names.end(), targetName) != names.end();
}

void MarkerTarget::reflect(TypeBuilder<MarkerTarget>& t) {
  t.field("targetName", &MarkerTarget::targetName)
      .field("arCamera", &MarkerTarget::arCamera)
      .field("followPose", &MarkerTarget::followPose)
      .property("status", &MarkerTarget::status)
      .property("extendedTracking", &MarkerTarget::extendedTracking)
      .property("handlerCount", &MarkerTarget::handlerCount)
      .op("StartExtendedTracking", &MarkerTarget::startExtendedTracking)
      .op("StopExtendedTracking", &MarkerTarget::stopExtendedTracking);
}

// ---------------------------------------------------------------- registration

void registerTrackingTypes(TypeRegistry& reg) {
  registerComponent<ArCameraEngine>(reg, "ArCameraEngine");
  registerComponent<CameraImageBackground>(reg, "CameraImageBackground");
  registerComponent<ArInitErrorReporter>(reg, "ArInitErrorReporter");
  registerComponent<MarkerTarget>(reg, "MarkerTarget");
}

}  // namespace dolvik
