#pragma once
// The tracking SDK behind the AR camera: the device camera (torch, focus, live image), the
// marker tracker with its datasets, extended tracking, video rendering, and the events that
// components subscribe to (engine started, app paused, initialization error, target status).
//
// Found through engine.services(); the AR camera's components (tracking_components.hpp) drive
// it. Events reach components at the pump of a frame, as every service's do, except the pause
// events: a paused app runs no frames, so those come at once.
//
//   if (auto* sdk = requiredService<TrackingSdk>(engine())) {
//     sdk->onEngineStarted(*this, [sdk] { sdk->camera().setFocusMode(FocusMode::Continuous); });
//   }

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"
#include "platform/services/component_callbacks.hpp"

namespace dolvik {

class Texture;
class TypeRegistry;

// What the tracker knows of a marker target's pose, as the SDK numbers it.
enum class TargetStatus { NoPose = 0, Limited = 1, Detected = 2, Tracked = 3, ExtendedTracked = 4 };

template <>
struct EnumNames<TargetStatus> {
  static constexpr std::array<std::string_view, 5> names{"noPose", "limited", "detected", "tracked", "extendedTracked"};
};

// Where the tracker sees a target: the pose of the target's frame in the frame of the AR
// camera's object (metres). The target's frame has its origin at the centre of the print, x
// along the printed width, z along the printed height and y out of the printed face, so that
// a marker lying on the floor has y up.
struct TargetPose {
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
};

enum class FocusMode { Normal, Continuous, Triggered };

template <>
struct EnumNames<FocusMode> {
  static constexpr std::array<std::string_view, 3> names{"normal", "continuous", "triggered"};
};

// ---------------------------------------------------------------- the device camera

class DeviceCamera {
 public:
  virtual ~DeviceCamera() = default;

  virtual bool start() = 0;  // false when the camera cannot be opened
  virtual void stop() = 0;   // also puts the torch out
  [[nodiscard]] virtual bool active() const = 0;

  // Each request is accepted (true) or refused by the device; a refused one changes nothing.
  // Only a started camera takes requests, but putting the torch out is always accepted.
  virtual bool setTorch(bool on) = 0;
  [[nodiscard]] virtual bool torch() const = 0;
  virtual bool setFocusMode(FocusMode mode) = 0;
  [[nodiscard]] virtual FocusMode focusMode() const = 0;

  // The live camera image; null while the camera is stopped. While video rendering is paused
  // it keeps the last image.
  [[nodiscard]] virtual std::shared_ptr<Texture> image() const = 0;
};

// Where a device camera's pictures come from when it films something real (a webcam, or a
// video file standing in for one). Pictures are read on the feed's own thread; latest()
// hands the newest one over without waiting for it.
class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  // Starts delivering; false, with the reason in `error`, when there is no such camera.
  virtual bool open(std::string& error) = 0;
  virtual void close() = 0;
  // Puts the newest picture into `image` (RGB24, rows bottom to top, resized to the picture)
  // when one came since the last call; false otherwise, leaving `image` as it was.
  virtual bool latest(Texture& image) = 0;
};

// ---------------------------------------------------------------- datasets

// A malformed or missing dataset file; the message starts with the file (and line).
class DatasetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DatasetTarget {
  std::string name;
  Vec2 size{0, 0};  // printed width and height, metres
};

// The targets named by a dataset description:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Dataset>
//     <Target name="MarkerA3" size="0.297 0.420"/>
//   </Dataset>
//
// Every target needs a unique non-empty name and a size of two positive numbers; other
// attributes are ignored. Comments are allowed; document type declarations, other elements
// and text are not. `file` names the source in the DatasetError thrown.
std::vector<DatasetTarget> parseDatasetXml(std::string_view xml, const std::string& file);

// Where a dataset's two files are. Dataset paths come from scene data, so both go through the
// asset database's one check: nothing outside the streaming-assets folder is read, not even
// through a link; an absolute path is taken only when it lies inside that folder.
struct DatasetFiles {
  std::filesystem::path xml, dat;
  std::string datName;  // the .dat's file name, for messages
};
// False, with the reason after `path` in `error`, for a path refused, not a description, or a
// pair of which a file is missing.
bool locateDatasetFiles(const std::filesystem::path& streamingAssets, const std::string& path, DatasetFiles& out,
                        std::string& error);

class MarkerTracker;

// A loaded dataset: the XML description at `path` and the tracking data (.dat) beside it.
class Dataset {
 public:
  Dataset(std::string path, std::vector<DatasetTarget> targets)
      : path_(std::move(path)), targets_(std::move(targets)) {}
  virtual ~Dataset() = default;  // a backend may keep its own handle in a subclass
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }  // as it was loaded
  [[nodiscard]] std::string fileName() const;                      // "Dolvik.xml"
  [[nodiscard]] std::string name() const;                          // "Dolvik"
  [[nodiscard]] const std::vector<DatasetTarget>& targets() const { return targets_; }
  [[nodiscard]] const DatasetTarget* findTarget(std::string_view name) const;
  [[nodiscard]] bool active() const { return active_; }

 private:
  friend class MarkerTracker;
  std::string path_;
  std::vector<DatasetTarget> targets_;
  bool active_ = false;
};

// ---------------------------------------------------------------- the marker tracker

class MarkerTracker {
 public:
  virtual ~MarkerTracker() = default;

  virtual bool start() = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool running() const = 0;

  // Loads the pair whose description is at `path` (the .dat has the same name beside it); a
  // relative path is taken in the streaming-assets folder. Loading a path again gives the
  // dataset already loaded. Null, with the reason in `error`, when a file is missing or the
  // description is malformed.
  virtual Dataset* loadDataset(const std::string& path, std::string& error) = 0;
  // False for a dataset this tracker did not load.
  virtual bool activateDataset(Dataset& dataset) = 0;
  virtual bool deactivateDataset(Dataset& dataset) = 0;
  [[nodiscard]] virtual std::vector<Dataset*> datasets() const = 0;  // in load order

  // What the app asks of the loaded datasets.
  [[nodiscard]] std::vector<Dataset*> activeDatasets() const;
  // The file name of the first active dataset ("Dolvik.xml"); empty when none is active.
  [[nodiscard]] std::string firstActiveDatasetFileName() const;
  // Activates every loaded dataset whose path contains `part`; returns how many it activated.
  int activateDatasetsContaining(std::string_view part);
  // A loaded dataset names that target.
  [[nodiscard]] bool knowsTarget(std::string_view name) const;

 protected:
  static void markActive(Dataset& dataset, bool active) { dataset.active_ = active; }
};

// ---------------------------------------------------------------- the SDK

class TrackingSdk {
 public:
  using CallbackId = std::uint64_t;

  virtual ~TrackingSdk() = default;

  // Starts the SDK with its camera, and the marker tracker again when it ran before the last
  // stop. The outcome comes at the next pump: the engine-started event (the first time), or
  // an initialization error, after which the SDK stays stopped.
  virtual void start() = 0;
  // Stops the camera and the tracker.
  virtual void stop() = 0;
  [[nodiscard]] virtual bool running() const = 0;
  // The app was paused or resumed: the camera is released meanwhile.
  virtual void setApplicationPaused(bool paused) = 0;

  // Pausing video rendering freezes the camera image on screen.
  virtual void setVideoPaused(bool paused) = 0;
  // Live camera images are being rendered: running, the camera on, video not paused.
  [[nodiscard]] virtual bool videoRendering() const = 0;

  virtual DeviceCamera& camera() = 0;
  // Null when the device has no marker tracker.
  [[nodiscard]] virtual MarkerTracker* markerTracker() = 0;
  // The marker tracker's start and stop; without one they do nothing (start gives false).
  bool startMarkerTracker();
  void stopMarkerTracker();
  [[nodiscard]] bool markerTrackerRunning();

  // Refused (false) for a target that no loaded dataset names.
  virtual bool startExtendedTracking(const std::string& target) = 0;
  virtual bool stopExtendedTracking(const std::string& target) = 0;
  // In the order extended tracking was started.
  [[nodiscard]] virtual std::vector<std::string> extendedTrackingTargets() const = 0;

  // ---- Events ----
  // Each subscriber hears "engine started" once: at the first pump after the SDK first
  // started, or, subscribing later, at the next pump.
  CallbackId onEngineStarted(Component& owner, std::function<void()> fn);
  // true when the app pauses, false when it resumes; at once.
  CallbackId onPaused(Component& owner, std::function<void(bool paused)> fn);
  CallbackId onInitError(Component& owner, std::function<void(const std::string& message)> fn);
  // Every status report, for any target.
  CallbackId onTargetStatus(Component& owner, std::function<void(const std::string& target, TargetStatus status)> fn);
  // Every new pose of a target, after its status report of the same pump.
  CallbackId onTargetPose(Component& owner, std::function<void(const std::string& target, const TargetPose& pose)> fn);
  // False when no callback has that id.
  bool removeCallback(CallbackId id);
  // The last pose reported for the target while its last status is detected, tracked or
  // extended-tracked; empty otherwise.
  [[nodiscard]] std::optional<TargetPose> targetPose(std::string_view target) const;
  // The engine-started event has been delivered.
  [[nodiscard]] bool engineStarted() const { return engineStarted_; }

 protected:
  // For backends, at their pump (firePaused at once).
  void fireEngineStarted();
  void firePaused(bool paused);
  void fireInitError(const std::string& message);
  void fireTargetStatus(const std::string& target, TargetStatus status);
  void fireTargetPose(const std::string& target, const TargetPose& pose);

 private:
  CallbackId nextId_ = 1;
  bool engineStarted_ = false;
  ComponentCallbacks<> started_;
  ComponentCallbacks<bool> paused_;
  ComponentCallbacks<const std::string&> initError_;
  ComponentCallbacks<const std::string&, TargetStatus> status_;
  ComponentCallbacks<const std::string&, const TargetPose&> pose_;
  struct TargetState {
    TargetStatus status = TargetStatus::NoPose;
    std::optional<TargetPose> pose;
  };
  std::map<std::string, TargetState, std::less<>> targets_;
};

// Registers the tracking components (tracking_components.hpp) and their enumerations.
void registerTrackingTypes(TypeRegistry& reg);

}  // namespace dolvik
