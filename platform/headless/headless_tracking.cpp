/*
 * Plays the part of a tracking SDK without a device. The SDK object owns the camera and the marker
 * tracker and starts and stops them together, remembering whether the tracker ran. Failures,
 * statuses and poses made up by a script wait in members until pump() fires them, statuses before
 * poses, and then captures a camera frame if video renders. The tracker loads each dataset from a
 * pair of files and keeps ownership, handing out plain pointers.
 */
#include "platform/headless/headless_tracking.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/assets/asset_database.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

// ---------------------------------------------------------------- camera

Color HeadlessDeviceCamera::patternAt(int x, int y) {
  // Dividing by the size less one lets the last column reach exactly 1: x = 63 gives 63 / 63.
  const float r = static_cast<float>(x) / static_cast<float>(kImageWidth - 1);
  const float g = static_cast<float>(y) / static_cast<float>(kImageHeight - 1);
  // At (8, 0) the squares add up to 1 + 0, odd, so blue is on; at (8, 8) they add up to 2 and it
  // is off.
  const float b = ((x / 8 + y / 8) % 2 == 1) ? 1.0f : 0.0f;
  return {r, g, b, 1};
}

bool HeadlessDeviceCamera::start() {
  if (feed_) {
    // A feed already open is not opened a second time.
    if (active_) return true;
    feedError_.clear();
    if (!feed_->open(feedError_)) return false;
    active_ = true;
    return true;
  }
  // The pattern never changes, so it is painted at the first start and reused after a stop.
  if (!image_) {
    image_ = std::make_shared<Texture>(kImageWidth, kImageHeight, TextureFormat::RGB24, false);
    image_->name = "camera";
    for (int y = 0; y < kImageHeight; ++y) {
      for (int x = 0; x < kImageWidth; ++x) image_->setPixel(x, y, patternAt(x, y));
    }
  }
  active_ = true;
  return true;
}

void HeadlessDeviceCamera::stop() {
  // Closed only while active, to pair with the open() in start().
  if (feed_ && active_) feed_->close();
  active_ = false;
  torch_ = false;
}

void HeadlessDeviceCamera::setFeed(std::shared_ptr<CameraFeed> feed) {
  // Stopping comes first so that the old feed, not the new one, is closed. The camera then stays
  // off until the next start().
  stop();
  feed_ = std::move(feed);
  image_.reset();
}

void HeadlessDeviceCamera::captureFrame() {
  if (!feed_) {
    ++frames_;
    return;
  }
  if (!active_) return;
  // Filled in place once it exists, so that whoever shows it keeps the same texture.
  std::shared_ptr<Texture> next = image_ ? image_ : std::make_shared<Texture>();
  // Without a new picture the shown image and the frame count stay as they were.
  if (!feed_->latest(*next)) return;
  next->name = "camera";
  image_ = std::move(next);
  ++frames_;
}

bool HeadlessDeviceCamera::setTorch(bool on) {
  // Switching off succeeds even when the camera is stopped or has no torch.
  if (!on) {
    torch_ = false;
    return true;
  }
  if (!active_ || !torchSupported_) return false;
  torch_ = true;
  return true;
}

bool HeadlessDeviceCamera::setFocusMode(FocusMode mode) {
  if (!active_) return false;
  if (mode == FocusMode::Continuous && !autofocusSupported_) return false;
  focus_ = mode;
  return true;
}

std::shared_ptr<Texture> HeadlessDeviceCamera::image() const { return active_ ? image_ : nullptr; }

// ---------------------------------------------------------------- marker tracker

bool HeadlessMarkerTracker::owns(const Dataset& d) const {
  // Compared by address: an equal dataset loaded elsewhere does not count as owned.
  return std::any_of(datasets_.begin(), datasets_.end(), [&d](const auto& p) { return p.get() == &d; });
}

Dataset* HeadlessMarkerTracker::loadDataset(const std::string& path, std::string& error) {
  // A path loaded before gives back the same object, so its callers share one active state.
  for (const auto& d : datasets_) {
    if (d->path() == path) return d.get();
  }
  namespace fs = std::filesystem;
  DatasetFiles files;
  if (!locateDatasetFiles(folder_, path, files, error)) return nullptr;
  const fs::path& file = files.xml;
  const fs::path& dat = files.dat;
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  // The size is checked before reading; exactly 1048576 bytes (1 << 20) still passes.
  if (ec || bytes > kMaxDescriptionBytes) {
    error = path + ": the description is too large (over " + std::to_string(kMaxDescriptionBytes) + " bytes)";
    return nullptr;
  }
  // On failure file_size returns a huge value rather than 0, so the error code has to be tested as
  // well.
  if (fs::file_size(dat, ec) == 0 || ec) {
    error = path + ": its tracking data " + dat.filename().string() + " is empty";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = path + ": cannot be read";
    return nullptr;
  }
  try {
    // Parsing comes before the insertion, so a description that throws leaves the list unchanged.
    // Each dataset has its own allocation, which keeps pointers handed out earlier valid while the
    // vector grows.
    datasets_.push_back(std::make_unique<Dataset>(path, parseDatasetXml(text, path)));
  } catch (const DatasetError& e) {
    error = e.what();
    return nullptr;
  }
  return datasets_.back().get();
}

bool HeadlessMarkerTracker::activateDataset(Dataset& dataset) {
  if (!owns(dataset)) return false;
  markActive(dataset, true);
  return true;
}

bool HeadlessMarkerTracker::deactivateDataset(Dataset& dataset) {
  if (!owns(dataset)) return false;
  markActive(dataset, false);
  return true;
}

std::vector<Dataset*> HeadlessMarkerTracker::datasets() const {
  std::vector<Dataset*> out;
  out.reserve(datasets_.size());
  for (const auto& d : datasets_) out.push_back(d.get());
  return out;
}

// ---------------------------------------------------------------- SDK

HeadlessTrackingSdk::HeadlessTrackingSdk(std::filesystem::path streamingAssets)
    : streamingAssets_(std::move(streamingAssets)),
      tracker_(std::make_unique<HeadlessMarkerTracker>(streamingAssets_)) {}

void HeadlessTrackingSdk::setMarkerTrackerPresent(bool present) {
  if (present && !tracker_) {
    tracker_ = std::make_unique<HeadlessMarkerTracker>(streamingAssets_);
  } else if (!present) {
    // The datasets are destroyed with their tracker, so pointers from loadDataset() must not be
    // used after this.
    tracker_.reset();
    extended_.clear();
  }
}

void HeadlessTrackingSdk::start() {
  if (running_) return;
  if (startFailure_) {
    // The failure is used up here, so the start after this one can succeed. Moving from an
    // optional leaves it engaged, hence the reset.
    pendingError_ = std::move(startFailure_);
    startFailure_.reset();
    return;
  }
  running_ = true;
  camera_.start();
  if (trackerWasRunning_ && tracker_) tracker_->start();
  trackerWasRunning_ = false;
  startedOnce_ = true;
}

void HeadlessTrackingSdk::stop() {
  if (!running_) return;
  running_ = false;
  camera_.stop();
  // Read before the tracker is stopped, because stopping clears its running flag.
  trackerWasRunning_ = tracker_ && tracker_->running();
  if (tracker_) tracker_->stop();
}

void HeadlessTrackingSdk::setApplicationPaused(bool paused) {
  if (paused) {
    // Remembered so that resuming does not switch on a camera that was already off.
    cameraBeforePause_ = running_ && camera_.active();
    if (cameraBeforePause_) camera_.stop();
  } else {
    // The SDK may have been stopped during the pause; then the camera stays off.
    if (cameraBeforePause_ && running_) camera_.start();
    cameraBeforePause_ = false;
  }
  firePaused(paused);
}

bool HeadlessTrackingSdk::startExtendedTracking(const std::string& target) {
  if (!tracker_ || !tracker_->knowsTarget(target)) return false;
  if (std::find(extended_.begin(), extended_.end(), target) == extended_.end()) extended_.push_back(target);
  return true;
}

bool HeadlessTrackingSdk::stopExtendedTracking(const std::string& target) {
  if (!tracker_ || !tracker_->knowsTarget(target)) return false;
  std::erase(extended_, target);
  return true;
}

void HeadlessTrackingSdk::pump() {
  if (pendingError_) {
    const std::string message = std::move(*pendingError_);
    // Cleared before the callback, so an error set by a handler that starts again is not lost.
    pendingError_.reset();
    fireInitError(message);
  }
  if (startedOnce_) fireEngineStarted();
  // Reports made by the callbacks themselves wait for the next pump.
  std::deque<std::pair<std::string, TargetStatus>> due;
  due.swap(reports_);
  for (const auto& [target, status] : due) fireTargetStatus(target, status);
  std::deque<std::pair<std::string, TargetPose>> poses;
  // Taken only after the status callbacks ran, so a pose they report still goes out in this pump.
  poses.swap(poses_);
  for (const auto& [target, pose] : poses) fireTargetPose(target, pose);
  if (videoRendering()) camera_.captureFrame();
}

void installHeadlessTracking(Engine& engine, const HeadlessPlatform::Options& options) {
  auto sdk = std::make_shared<HeadlessTrackingSdk>(options.assetsDir / "StreamingAssets");
  Services& services = engine.services();
  services.provide<TrackingSdk>(sdk);
  services.provide<HeadlessTrackingSdk>(sdk);
  // This pointer aims at the camera but shares ownership of the whole SDK, which therefore
  // outlives its users.
  services.provide<DeviceCamera>(std::shared_ptr<DeviceCamera>(sdk, &sdk->camera()));
  services.addPump([sdk] { sdk->pump(); });
}

}  // namespace dolvik
