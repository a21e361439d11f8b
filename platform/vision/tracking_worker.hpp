#pragma once
// Runs an ImageTracker on a thread of its own. The main thread hands over camera pictures and
// takes the newest finished result, each without waiting: a picture handed over while the
// worker is busy replaces the one not yet begun, and results not taken in time are dropped
// for newer ones.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/tracking_data.hpp"
#include "platform/vision/image_tracker.hpp"

namespace dolvik {
class Texture;
}

namespace dolvik::vision {

class TrackingWorker {
 public:
  struct Result {
    std::uint64_t picture = 0;     // the number it was handed over with
    std::uint64_t generation = 0;  // of the reset before it
    std::vector<TargetReport> reports;
    double seconds = 0;  // the tracker's time on the picture
  };

  explicit TrackingWorker(ImageTrackerOptions options = {});
  ~TrackingWorker();
  TrackingWorker(const TrackingWorker&) = delete;
  TrackingWorker& operator=(const TrackingWorker&) = delete;

  // Targets whose features the worker computes before its next picture; those it finds too
  // plain to track are named to `unusable` on the worker's thread (may be empty).
  void prepare(std::vector<TrackingImage> targets);
  void setActiveTargets(std::vector<std::string> names);
  void setExtendedTracking(const std::string& target, bool on);
  void setIntrinsics(const CameraIntrinsics& k, int width, int height);
  // Every target lost; results of pictures handed over before it are not given out.
  void reset();
  [[nodiscard]] std::uint64_t generation() const;

  // Pictures wider than this are tracked at this width: the pose does not need more.
  static constexpr int kMaxTrackedWidth = 800;

  // A camera picture (RGB24, rows bottom to top, as a camera texture holds it), copied.
  void submit(const Texture& picture, std::uint64_t number);
  // A grey picture, rows from the top, copied.
  void submitGrey(int width, int height, const std::uint8_t* grey, std::uint64_t number);
  // The worker would begin a picture handed over now (it is idle and none is waiting), so
  // that the main thread copies no picture only to have it replaced. Never waits.
  [[nodiscard]] bool ready();
  // The newest result since the last call; false when none came.
  bool take(Result& out);
  // Waits until every picture handed over has been tracked (tests and benchmarks).
  void drain();

  // Names of prepared targets that have too little texture to be tracked.
  [[nodiscard]] std::vector<std::string> unusableTargets() const;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool stop_ = false;
  bool busy_ = false;
  std::vector<std::function<void(ImageTracker&)>> commands_;
  bool havePicture_ = false;
  bool pictureIsRgb_ = false;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> picture_;
  std::uint64_t pictureNumber_ = 0;
  std::uint64_t pictureGeneration_ = 0;
  std::uint64_t generation_ = 0;
  bool haveResult_ = false;
  Result result_;
  std::vector<std::string> unusable_;
  ImageTracker tracker_;  // the worker's alone
  std::thread thread_;
};

}  // namespace dolvik::vision
