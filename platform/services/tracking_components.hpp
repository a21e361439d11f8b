#pragma once
// The components of augmented reality: on the AR camera object the engine component (starts
// and stops the tracking SDK), the camera-image background and the initialization-error
// reporter; on each marker target's object a MarkerTarget, which passes the SDK's status
// reports for its target to the handlers registered with it.
//
//   class ShowOnMarker : public Component, public TargetStatusHandler {
//     void awake() override { if (auto* t = getComponent<MarkerTarget>()) t->registerHandler(*this); }
//     void onTargetStatusChanged(TargetStatus previous, TargetStatus current) override { ... }
//   };
//
// Without a tracking SDK among the services, they do nothing.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/render/graphics.hpp"
#include "platform/scene/component.hpp"
#include "platform/services/tracking.hpp"

namespace dolvik {

class Texture;

// Enabling it starts the SDK (the camera, then, once the engine has started, the marker
// tracker); disabling it stops both. The app's pauses reach the SDK through it.
class ArCameraEngine : public Component {
 public:
  // Dataset descriptions loaded, and activated when asked, the first time it is enabled;
  // relative paths are in the streaming-assets folder. A dataset that does not load is
  // diagnosed on the engine.
  std::vector<std::string> datasets;
  bool activateDatasets = true;
  bool startTracker = true;

  void onEnable() override;
  void onDisable() override;
  void onApplicationPause(bool paused) override;

  static void reflect(TypeBuilder<ArCameraEngine>& t);

 private:
  bool enabledBefore_ = false;
};

// Shows the live camera image behind everything the camera on its object draws, while it is
// enabled.
class CameraImageBackground : public Component, public CameraBackgroundSource {
 public:
  // The image shown: null while disabled or while the camera is stopped.
  [[nodiscard]] std::shared_ptr<Texture> texture() const;
  [[nodiscard]] bool showing() const { return texture() != nullptr; }
  [[nodiscard]] std::shared_ptr<Texture> backgroundTexture() const override { return texture(); }

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<CameraImageBackground>& t);
};

// Tells the user when the SDK fails to start (while enabled): the message is kept in
// `message` and written to the platform log as "AR initialization error: MESSAGE".
class ArInitErrorReporter : public Component {
 public:
  std::string message;  // the error shown; empty while none

  void awake() override;
  void onDestroy() override;

  static void reflect(TypeBuilder<ArInitErrorReporter>& t);

 private:
  TrackingSdk::CallbackId subscription_ = 0;
};

class TargetStatusHandler {
 public:
  virtual ~TargetStatusHandler() = default;
  virtual void onTargetStatusChanged(TargetStatus previous, TargetStatus current) = 0;
};

// A marker target of the SDK, by name. While it is enabled on an active object it follows the
// SDK's reports for that name; each change of status reaches every registered handler as
// (previous, current). Disabled, it reads as having no pose again, without a callback.
// Each pose the SDK reports moves its object in the world: the AR camera's object times the
// pose, so whatever stands under the target stands on the print.
class MarkerTarget : public Component {
 public:
  std::string targetName;
  // The object the poses are relative to; empty: the object of the first ArCameraEngine in
  // the loaded scenes.
  Ref<SceneObject> arCamera;
  bool followPose = true;

  [[nodiscard]] TargetStatus status() const { return status_; }

  // A handler stays registered until it is unregistered or its component is destroyed;
  // registering one twice has no effect.
  void registerHandler(Component& owner, TargetStatusHandler& handler);
  template <class H>
  requires(std::is_base_of_v<Component, H>&& std::is_base_of_v<TargetStatusHandler, H>) void registerHandler(H& h) {
    registerHandler(static_cast<Component&>(h), static_cast<TargetStatusHandler&>(h));
  }
  void unregisterHandler(const TargetStatusHandler& handler);
  [[nodiscard]] std::size_t handlerCount() const;

  // False when the SDK refuses (no SDK, or no loaded dataset names the target).
  bool startExtendedTracking();
  bool stopExtendedTracking();
  [[nodiscard]] bool extendedTracking() const;

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<MarkerTarget>& t);

 private:
  void report(TargetStatus status);
  void place(const TargetPose& pose);

  struct Handler {
    Ref<Component> owner;
    TargetStatusHandler* handler = nullptr;
  };
  std::vector<Handler> handlers_;
  TargetStatus status_ = TargetStatus::NoPose;
  TrackingSdk::CallbackId subscription_ = 0;
  TrackingSdk::CallbackId poseSubscription_ = 0;
};

}  // namespace dolvik
