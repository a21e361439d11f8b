#pragma once
// The headless tracking SDK: a camera whose image is a fixed test pattern (or the pictures of
// a real feed, on the desktop), a marker tracker reading dataset pairs from disk, and status
// reports that a script or a test makes up.
// Provided as TrackingSdk, DeviceCamera and HeadlessTrackingSdk.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/tracking.hpp"

namespace dolvik {

class HeadlessDeviceCamera : public DeviceCamera {
 public:
  static constexpr int kImageWidth = 64;
  static constexpr int kImageHeight = 48;

  // The pattern of the image: red rises from 0 to 1 left to right, green bottom to top, and
  // blue is a checkerboard of 8-pixel squares, on in the squares whose column and row add
  // up to an odd number.
  static Color patternAt(int x, int y);

  bool start() override;
  void stop() override;
  [[nodiscard]] bool active() const override { return active_; }
  bool setTorch(bool on) override;
  [[nodiscard]] bool torch() const override { return torch_; }
  bool setFocusMode(FocusMode mode) override;
  [[nodiscard]] FocusMode focusMode() const override { return focus_; }
  [[nodiscard]] std::shared_ptr<Texture> image() const override;

  // Device features (system torch/autofocus): without a torch it cannot be lit; without
  // autofocus continuous focus is refused.
  void setTorchSupported(bool s) { torchSupported_ = s; }
  void setAutofocusSupported(bool s) { autofocusSupported_ = s; }

  // Films the feed's pictures instead of the pattern: start() opens the feed (and fails when it
  // cannot), and the image is the feed's newest picture, none until the first one comes.
  void setFeed(std::shared_ptr<CameraFeed> feed);
  // Why the feed could not be opened at the last start; empty when it could.
  [[nodiscard]] const std::string& feedError() const { return feedError_; }

  // A new camera frame into the image (the SDK's pump, while video renders). With a feed, a
  // frame counts only when the feed had a new picture.
  void captureFrame();
  // Frames captured into the image so far: it is refreshed only while video renders.
  [[nodiscard]] std::uint64_t frames() const { return frames_; }

 private:
  bool active_ = false;
  bool torch_ = false;
  FocusMode focus_ = FocusMode::Normal;
  bool torchSupported_ = true;
  bool autofocusSupported_ = true;
  std::uint64_t frames_ = 0;
  std::shared_ptr<Texture> image_;
  std::shared_ptr<CameraFeed> feed_;
  std::string feedError_;
};

class HeadlessMarkerTracker : public MarkerTracker {
 public:
  explicit HeadlessMarkerTracker(std::filesystem::path streamingAssets) : folder_(std::move(streamingAssets)) {}

  bool start() override {
    running_ = true;
    return true;
  }
  void stop() override { running_ = false; }
  [[nodiscard]] bool running() const override { return running_; }
  Dataset* loadDataset(const std::string& path, std::string& error) override;
  bool activateDataset(Dataset& dataset) override;
  bool deactivateDataset(Dataset& dataset) override;
  [[nodiscard]] std::vector<Dataset*> datasets() const override;

  // Descriptions larger than this are refused unread.
  static constexpr std::uintmax_t kMaxDescriptionBytes = 1 << 20;

 private:
  [[nodiscard]] bool owns(const Dataset& d) const;
  std::filesystem::path folder_;
  bool running_ = false;
  std::vector<std::unique_ptr<Dataset>> datasets_;
};

class HeadlessTrackingSdk : public TrackingSdk {
 public:
  explicit HeadlessTrackingSdk(std::filesystem::path streamingAssets);

  void start() override;
  void stop() override;
  [[nodiscard]] bool running() const override { return running_; }
  void setApplicationPaused(bool paused) override;
  void setVideoPaused(bool paused) override { videoPaused_ = paused; }
  [[nodiscard]] bool videoRendering() const override { return running_ && camera_.active() && !videoPaused_; }
  DeviceCamera& camera() override { return camera_; }
  [[nodiscard]] MarkerTracker* markerTracker() override { return tracker_.get(); }
  bool startExtendedTracking(const std::string& target) override;
  bool stopExtendedTracking(const std::string& target) override;
  [[nodiscard]] std::vector<std::string> extendedTrackingTargets() const override { return extended_; }

  // ---- For scripts and tests ----
  HeadlessDeviceCamera& headlessCamera() { return camera_; }
  // system marker-tracker on|off: whether the device has a marker tracker (before start).
  void setMarkerTrackerPresent(bool present);
  // The SDK reports that status for the target at the next pump.
  void reportStatus(std::string target, TargetStatus status) { reports_.emplace_back(std::move(target), status); }
  // The SDK reports that pose for the target at the next pump, after the status reports.
  void reportPose(std::string target, const TargetPose& pose) { poses_.emplace_back(std::move(target), pose); }
  // The next start fails with that message, reported at the next pump.
  void failNextStart(std::string message) { startFailure_ = std::move(message); }

  // Delivers what is due: an initialization error, "engine started", status reports, and a
  // new camera frame while video renders.
  void pump();

 private:
  std::filesystem::path streamingAssets_;
  HeadlessDeviceCamera camera_;
  std::unique_ptr<HeadlessMarkerTracker> tracker_;
  bool running_ = false;
  bool startedOnce_ = false;
  bool videoPaused_ = false;
  bool trackerWasRunning_ = false;
  bool cameraBeforePause_ = false;
  std::optional<std::string> startFailure_;
  std::optional<std::string> pendingError_;
  std::vector<std::string> extended_;
  std::deque<std::pair<std::string, TargetStatus>> reports_;
  std::deque<std::pair<std::string, TargetPose>> poses_;
};

}  // namespace dolvik
