#pragma once
// The tracking SDK on a real camera: the device camera films a CameraFeed (a webcam, a video
// file), its torch and focus go to the camera's controls, and the marker tracker finds the
// targets of the active datasets in its pictures with the ImageTracker, on the tracking
// worker's thread. At each pump the main thread hands the newest picture over and takes the
// newest finished result, never waiting for either; each status change and each pose of a
// result is reported then.
// Provided as TrackingSdk, DeviceCamera and VisionTrackingSdk by installVisionTracking.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/tracking.hpp"
#include "platform/services/tracking_data.hpp"
#include "platform/vision/camera_controls.hpp"
#include "platform/vision/tracking_worker.hpp"

namespace dolvik {
class Engine;
}

namespace dolvik::vision {

class FeedCamera : public DeviceCamera {
 public:
  FeedCamera(std::shared_ptr<CameraFeed> feed, std::shared_ptr<CameraControls> controls)
      : feed_(std::move(feed)), controls_(std::move(controls)) {}

  bool start() override;
  void stop() override;
  [[nodiscard]] bool active() const override { return active_; }
  bool setTorch(bool on) override;
  [[nodiscard]] bool torch() const override { return torch_; }
  bool setFocusMode(FocusMode mode) override;
  [[nodiscard]] FocusMode focusMode() const override { return focus_; }
  [[nodiscard]] std::shared_ptr<Texture> image() const override;

  // Why the feed did not open at the last start.
  [[nodiscard]] const std::string& error() const { return error_; }
  // The feed's newest picture into the image; true when there was one.
  bool capture();
  [[nodiscard]] std::uint64_t frames() const { return frames_; }

 private:
  std::shared_ptr<CameraFeed> feed_;
  std::shared_ptr<CameraControls> controls_;
  std::shared_ptr<Texture> image_;
  std::string error_;
  bool active_ = false;
  bool torch_ = false;
  FocusMode focus_ = FocusMode::Normal;
  std::uint64_t frames_ = 0;
};

class VisionMarkerTracker : public MarkerTracker {
 public:
  VisionMarkerTracker(std::filesystem::path streamingAssets, TrackingWorker& worker)
      : folder_(std::move(streamingAssets)), worker_(worker) {}

  // False, staying stopped, while no dataset is loaded.
  bool start() override;
  void stop() override { running_ = false; }
  [[nodiscard]] bool running() const override { return running_; }
  // The description and its tracking data are read and checked in full here; the targets'
  // features are computed on the worker.
  Dataset* loadDataset(const std::string& path, std::string& error) override;
  bool activateDataset(Dataset& dataset) override;
  bool deactivateDataset(Dataset& dataset) override;
  [[nodiscard]] std::vector<Dataset*> datasets() const override;

  // The names of the targets of the active datasets.
  [[nodiscard]] std::vector<std::string> activeTargets() const;

  static constexpr std::uintmax_t kMaxDescriptionBytes = 1 << 20;

 private:
  void publishActive();
  std::filesystem::path folder_;
  TrackingWorker& worker_;
  bool running_ = false;
  std::vector<std::unique_ptr<Dataset>> datasets_;
};

struct VisionTrackingOptions {
  std::filesystem::path streamingAssets;
  std::shared_ptr<CameraFeed> feed;
  std::shared_ptr<CameraControls> controls;  // null: the camera has no torch and fixed focus
  ImageTrackerOptions tracker;
  std::optional<CameraIntrinsics> intrinsics;  // calibrated, for pictures of intrinsicsSize
  int intrinsicsWidth = 0, intrinsicsHeight = 0;
};

class VisionTrackingSdk : public TrackingSdk {
 public:
  explicit VisionTrackingSdk(VisionTrackingOptions options);
  ~VisionTrackingSdk() override;

  void start() override;
  void stop() override;
  [[nodiscard]] bool running() const override { return running_; }
  void setApplicationPaused(bool paused) override;
  void setVideoPaused(bool paused) override { videoPaused_ = paused; }
  [[nodiscard]] bool videoRendering() const override { return running_ && camera_.active() && !videoPaused_; }
  DeviceCamera& camera() override { return camera_; }
  [[nodiscard]] MarkerTracker* markerTracker() override { return &tracker_; }
  bool startExtendedTracking(const std::string& target) override;
  bool stopExtendedTracking(const std::string& target) override;
  [[nodiscard]] std::vector<std::string> extendedTrackingTargets() const override { return extended_; }

  // Delivers what is due: an initialization error, "engine started", a new picture to the
  // worker, and the reports of the newest result.
  void pump();

  // For tests and the host: pictures handed to the worker, results taken.
  [[nodiscard]] std::uint64_t picturesSubmitted() const { return submitted_; }
  [[nodiscard]] std::uint64_t resultsTaken() const { return taken_; }
  [[nodiscard]] TrackingWorker& worker() { return *worker_; }
  // The calibrated intrinsics it tracks with; empty: the field of view of the options.
  [[nodiscard]] const std::optional<CameraIntrinsics>& intrinsics() const { return options_.intrinsics; }

 private:
  void loseAll();
  VisionTrackingOptions options_;
  std::unique_ptr<TrackingWorker> worker_;
  FeedCamera camera_;
  VisionMarkerTracker tracker_;
  bool running_ = false;
  bool startedOnce_ = false;
  bool videoPaused_ = false;
  bool trackerWasRunning_ = false;
  bool cameraBeforePause_ = false;
  bool trackerFed_ = false;  // the worker holds pictures of the tracker's current run
  std::optional<std::string> pendingError_;
  std::vector<std::string> extended_;
  std::map<std::string, TargetStatus, std::less<>> reported_;
  std::uint64_t submitted_ = 0;
  std::uint64_t taken_ = 0;
};

// Installs the SDK as the engine's tracking SDK and device camera, in place of any installed
// before, with its pump.
std::shared_ptr<VisionTrackingSdk> installVisionTracking(Engine& engine, VisionTrackingOptions options);
// The same for a desktop: the datasets in the assets' streaming-assets folder, the pictures of
// `feed`, the V4L2 controls of the webcam that `cameraName` means ("", "auto", "N",
// "/dev/videoN"; none for a file), and the intrinsics of camera_calibration.json in the data
// folder when it is there (a malformed one is diagnosed, and the field of view assumed).
std::shared_ptr<VisionTrackingSdk> installVisionTracking(Engine& engine, const std::filesystem::path& assetsDir,
                                                         const std::string& cameraName,
                                                         std::shared_ptr<CameraFeed> feed);

}  // namespace dolvik::vision
