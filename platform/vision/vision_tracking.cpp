/*
 * Joins a camera, a marker tracker and the tracking worker into one SDK driven from the main
 * thread by pump(). Loaded datasets go to the worker as images, and the names of the active ones
 * as a list. Each pump captures a picture, offers it to the worker if that is idle, and turns the
 * newest result into status and pose events. Starting, stopping and pausing mostly set state and
 * leave failures and losses for the next pump to report. The install functions at the end build
 * the SDK and register it with the engine's services.
 */
#include "platform/vision/vision_tracking.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/vision/camera_calibration.hpp"

namespace dolvik::vision {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- camera

bool FeedCamera::start() {
  if (active_) return true;
  error_.clear();
  if (!feed_) {
    error_ = "there is no camera";
    return false;
  }
  if (!feed_->open(error_)) return false;
  active_ = true;
  return true;
}

void FeedCamera::stop() {
  // The torch goes off before the feed closes, and the flag is cleared so that a later start does
  // not claim it is still lit.
  if (torch_ && controls_) controls_->setTorch(false);
  torch_ = false;
  if (active_ && feed_) feed_->close();
  active_ = false;
}

bool FeedCamera::setTorch(bool on) {
  // Switching off succeeds even without an active camera or controls; switching on needs both, and
  // the controls' consent.
  if (!on) {
    if (torch_ && controls_) controls_->setTorch(false);
    torch_ = false;
    return true;
  }
  if (!active_ || !controls_ || !controls_->setTorch(true)) return false;
  torch_ = true;
  return true;
}

bool FeedCamera::setFocusMode(FocusMode mode) {
  if (!active_) return false;
  // A camera without controls has a fixed focus: normal is what it does anyway.
  const bool accepted = controls_ ? controls_->setFocusMode(mode) : mode == FocusMode::Normal;
  if (accepted) focus_ = mode;
  return accepted;
}

// A stopped camera shows no image but keeps the texture, so a restart fills the same one.
std::shared_ptr<Texture> FeedCamera::image() const { return active_ ? image_ : nullptr; }

bool FeedCamera::capture() {
  if (!active_ || !feed_) return false;
  // Filled in place once it exists, so that whoever shows it keeps the same texture.
  std::shared_ptr<Texture> next = image_ ? image_ : std::make_shared<Texture>();
  // Without a new picture the current image and the frame count stay as they are.
  if (!feed_->latest(*next)) return false;
  next->name = "camera";
  image_ = std::move(next);
  ++frames_;
  return true;
}

// ---------------------------------------------------------------- marker tracker

namespace {

// The size is tested before reading, so an oversized file is never loaded; a file of exactly the
// limit passes. Comparing the sizes afterwards catches a short read or a file that changed
// meanwhile.
bool readFile(const fs::path& file, std::uintmax_t limit, std::vector<std::uint8_t>& out) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > limit) return false;
  std::ifstream in(file, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && out.size() == size;
}

}  // namespace

bool VisionMarkerTracker::start() {
  // Nothing to look for: a dataset that did not load (missing, damaged) leaves it stopped.
  if (datasets_.empty()) return false;
  running_ = true;
  return true;
}

// Loading a path again returns the dataset already held. Nothing is stored or sent to the worker
// until every check has passed, so a failure leaves the tracker unchanged. The returned pointer
// stays valid as more datasets load, because the list holds them through unique_ptr.
Dataset* VisionMarkerTracker::loadDataset(const std::string& path, std::string& error) {
  for (const auto& d : datasets_) {
    if (d->path() == path) return d.get();
  }
  DatasetFiles files;
  if (!locateDatasetFiles(folder_, path, files, error)) return nullptr;
  const fs::path& file = files.xml;
  const fs::path& dat = files.dat;
  const std::string& datName = files.datName;
  std::vector<std::uint8_t> xml, data;
  if (!readFile(file, kMaxDescriptionBytes, xml)) {
    error = path + ": the description cannot be read or is too large (over " + std::to_string(kMaxDescriptionBytes) +
            " bytes)";
    return nullptr;
  }
  if (!readFile(dat, kMaxTrackingDataBytes, data)) {
    error = path + ": its tracking data " + datName + " cannot be read or is too large";
    return nullptr;
  }
  std::vector<DatasetTarget> targets;
  std::vector<TrackingImage> images;
  try {
    targets = parseDatasetXml(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()), path);
    images = parseTrackingData(data, datName);
    checkTrackingDataMatches(targets, images, datName);
  } catch (const DatasetError& e) {
    error = path + ": " + e.what();
    return nullptr;
  }
  worker_.prepare(std::move(images));
  datasets_.push_back(std::make_unique<Dataset>(path, std::move(targets)));
  return datasets_.back().get();
}

bool VisionMarkerTracker::activateDataset(Dataset& dataset) {
  // The dataset is looked up by address, so one that this tracker did not load is refused and
  // nothing is published.
  for (const auto& d : datasets_) {
    if (d.get() != &dataset) continue;
    markActive(dataset, true);
    publishActive();
    return true;
  }
  return false;
}

bool VisionMarkerTracker::deactivateDataset(Dataset& dataset) {
  for (const auto& d : datasets_) {
    if (d.get() != &dataset) continue;
    markActive(dataset, false);
    publishActive();
    return true;
  }
  return false;
}

std::vector<Dataset*> VisionMarkerTracker::datasets() const {
  std::vector<Dataset*> out;
  for (const auto& d : datasets_) out.push_back(d.get());
  return out;
}

std::vector<std::string> VisionMarkerTracker::activeTargets() const {
  std::vector<std::string> out;
  for (const auto& d : datasets_) {
    if (!d->active()) continue;
    for (const auto& t : d->targets()) out.push_back(t.name);
  }
  return out;
}

// Sends the whole list each time, not the difference, so it must follow each change of a dataset's
// active mark.
void VisionMarkerTracker::publishActive() { worker_.setActiveTargets(activeTargets()); }

// ---------------------------------------------------------------- SDK

VisionTrackingSdk::VisionTrackingSdk(VisionTrackingOptions options)
    : options_(std::move(options)),
      worker_(std::make_unique<TrackingWorker>(options_.tracker)),
      camera_(options_.feed, options_.controls),
      tracker_(options_.streamingAssets, *worker_) {
  // Queued before any picture can be, so no target is active until a dataset is activated.
  worker_->setActiveTargets({});
  if (options_.intrinsics) {
    worker_->setIntrinsics(*options_.intrinsics, options_.intrinsicsWidth, options_.intrinsicsHeight);
  }
}

VisionTrackingSdk::~VisionTrackingSdk() {
  camera_.stop();
  worker_.reset();  // joins the worker before the tracker it reports to goes
}

void VisionTrackingSdk::start() {
  if (running_) return;
  if (!camera_.start()) {
    // The SDK cannot run without its camera: it says so and stays stopped.
    pendingError_ = "the camera cannot be opened: " + camera_.error();
    return;
  }
  running_ = true;
  if (trackerWasRunning_) tracker_.start();
  trackerWasRunning_ = false;
  startedOnce_ = true;
}

void VisionTrackingSdk::stop() {
  if (!running_) return;
  running_ = false;
  camera_.stop();
  // Must be read before the tracker stops, since start() uses it to decide whether to run the
  // tracker again.
  trackerWasRunning_ = tracker_.running();
  tracker_.stop();
}

void VisionTrackingSdk::setApplicationPaused(bool paused) {
  if (paused) {
    // Remembers whether the pause itself closes the camera, so that resuming does not open one
    // that was already stopped. running_ stays true throughout; the closed camera is what halts
    // the pictures.
    cameraBeforePause_ = running_ && camera_.active();
    if (cameraBeforePause_) camera_.stop();
  } else {
    if (cameraBeforePause_ && running_ && !camera_.start())
      pendingError_ = "the camera cannot be opened: " + camera_.error();
    cameraBeforePause_ = false;
  }
  firePaused(paused);
}

bool VisionTrackingSdk::startExtendedTracking(const std::string& target) {
  if (!tracker_.knowsTarget(target)) return false;
  // The list holds each name once, but the worker is told every time.
  if (std::find(extended_.begin(), extended_.end(), target) == extended_.end()) extended_.push_back(target);
  worker_->setExtendedTracking(target, true);
  return true;
}

bool VisionTrackingSdk::stopExtendedTracking(const std::string& target) {
  if (!tracker_.knowsTarget(target)) return false;
  std::erase(extended_, target);
  worker_->setExtendedTracking(target, false);
  return true;
}

void VisionTrackingSdk::loseAll() {
  // The worker is reset first, so that no result from before the loss can bring a target back
  // after its NoPose has been fired. Targets already without a pose fire nothing.
  worker_->reset();
  trackerFed_ = false;
  for (auto& [name, status] : reported_) {
    if (status == TargetStatus::NoPose) continue;
    status = TargetStatus::NoPose;
    fireTargetStatus(name, TargetStatus::NoPose);
  }
}

void VisionTrackingSdk::pump() {
  if (pendingError_) {
    // Moved out and cleared before firing, so a handler that calls start() again can leave a new
    // error without it being erased.
    const std::string message = std::move(*pendingError_);
    pendingError_.reset();
    fireInitError(message);
  }
  if (startedOnce_) fireEngineStarted();
  const bool tracking = running_ && tracker_.running();
  // A stopped tracker (or SDK) knows of no pose: what was found is lost.
  if (!tracking && trackerFed_) loseAll();
  // The order matters: capture() comes before the tracking test, so the camera image keeps moving
  // while the tracker is stopped or has no active targets.
  if (videoRendering() && camera_.capture() && tracking && !tracker_.activeTargets().empty()) {
    // A picture is copied only when the worker can begin it at once; the others are shown
    // and left.
    if (auto image = camera_.image(); image && worker_->ready()) {
      worker_->submit(*image, ++submitted_);
      trackerFed_ = true;
    }
  }
  if (!tracking) return;
  TrackingWorker::Result result;
  if (!worker_->take(result)) return;
  ++taken_;
  for (const TargetReport& r : result.reports) {
    // An unknown target starts as NoPose, so a first report of NoPose fires no status. A later
    // change fires once, while a pose is fired with every result that has one.
    TargetStatus& last = reported_.try_emplace(r.name, TargetStatus::NoPose).first->second;
    if (r.status != last) {
      last = r.status;
      fireTargetStatus(r.name, r.status);
    }
    if (r.pose) fireTargetPose(r.name, *r.pose);
  }
}

std::shared_ptr<VisionTrackingSdk> installVisionTracking(Engine& engine, VisionTrackingOptions options) {
  auto sdk = std::make_shared<VisionTrackingSdk>(std::move(options));
  Services& services = engine.services();
  services.provide<TrackingSdk>(sdk);
  services.provide<VisionTrackingSdk>(sdk);
  // Shares ownership of the whole SDK while pointing at its camera member, so the camera cannot
  // outlive the object that contains it.
  services.provide<DeviceCamera>(std::shared_ptr<DeviceCamera>(sdk, &sdk->camera()));
  // The pump holds only a weak pointer: it does not keep the SDK alive and does nothing once it is
  // gone.
  std::weak_ptr<VisionTrackingSdk> weak = sdk;
  services.addPump([weak] {
    if (auto s = weak.lock()) s->pump();
  });
  return sdk;
}

std::shared_ptr<VisionTrackingSdk> installVisionTracking(Engine& engine, const std::filesystem::path& assetsDir,
                                                         const std::string& cameraName,
                                                         std::shared_ptr<CameraFeed> feed) {
  VisionTrackingOptions o;
  o.streamingAssets = assetsDir / "StreamingAssets";
  o.feed = std::move(feed);
  // With no device for this name the controls stay null, and the camera then accepts only normal
  // focus and no torch.
  if (std::string device = V4l2CameraControls::deviceOf(cameraName); !device.empty()) {
    o.controls = std::make_shared<V4l2CameraControls>(device);
  }
  // A calibration made with dolvik-calibrate, where there is one.
  const fs::path calibration = engine.config().dataDir / "camera_calibration.json";
  std::error_code ec;
  // The error_code overload treats an unreadable path as no calibration instead of throwing.
  if (fs::is_regular_file(calibration, ec)) {
    std::string error;
    if (auto c = readCalibration(calibration, error)) {
      o.intrinsics = c->intrinsics;
      o.intrinsicsWidth = c->width;
      o.intrinsicsHeight = c->height;
    } else {
      // An unreadable calibration is reported but does not stop the installation; the intrinsics
      // stay empty.
      engine.diagnose(error);
    }
  }
  return installVisionTracking(engine, std::move(o));
}

}  // namespace dolvik::vision
