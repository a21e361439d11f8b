/*
 * Moves image tracking to a single background thread fed by one mutex-guarded mailbox: a command
 * queue, one waiting picture and one finished result. Callers fill the mailbox and wake the loop,
 * which takes everything out under the lock, then runs the commands and tracks the picture with
 * the lock released. A generation number, raised at each reset, ties pictures and results to the
 * run they belong to, so late results can be told apart and dropped.
 */
#include "platform/vision/tracking_worker.hpp"

#include <algorithm>
#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/render/texture.hpp"

namespace dolvik::vision {

// The thread starts in the body, once every member the loop reads has been built.
TrackingWorker::TrackingWorker(ImageTrackerOptions options) : tracker_(options) {
  thread_ = std::thread([this] { run(); });
}

// Setting the flag under the mutex keeps the worker from missing it between testing its condition
// and going to sleep. A picture in progress is finished first; waiting commands and pictures are
// dropped.
TrackingWorker::~TrackingWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TrackingWorker::prepare(std::vector<TrackingImage> targets) {
  std::lock_guard lock(mutex_);
  commands_.push_back([this, targets = std::move(targets)](ImageTracker& t) {
    for (const TrackingImage& image : targets) {
      if (!t.addTarget(image.name, image.size, image.width, image.height, image.grey.data())) {
        // The command runs on the worker with the mutex released, so taking it here cannot
        // deadlock with the lock held while queueing.
        std::lock_guard l(mutex_);
        unusable_.push_back(image.name);
      }
    }
  });
  wake_.notify_all();
}

void TrackingWorker::setActiveTargets(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  commands_.push_back([names = std::move(names)](ImageTracker& t) { t.setActiveTargets(names); });
  wake_.notify_all();
}

void TrackingWorker::setExtendedTracking(const std::string& target, bool on) {
  std::lock_guard lock(mutex_);
  commands_.push_back([target, on](ImageTracker& t) { t.setExtendedTracking(target, on); });
  wake_.notify_all();
}

void TrackingWorker::setIntrinsics(const CameraIntrinsics& k, int width, int height) {
  std::lock_guard lock(mutex_);
  commands_.push_back([k, width, height](ImageTracker& t) { t.setIntrinsics(k, width, height); });
  wake_.notify_all();
}

void TrackingWorker::reset() {
  std::lock_guard lock(mutex_);
  // A picture may be waiting, in progress or finished. The flags below discard the first and last;
  // the new number makes the worker discard the one in progress.
  ++generation_;
  havePicture_ = false;
  haveResult_ = false;
  commands_.push_back([](ImageTracker& t) { t.reset(); });
  wake_.notify_all();
}

std::uint64_t TrackingWorker::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void TrackingWorker::submit(const Texture& picture, std::uint64_t number) {
  // A 640 x 480 picture needs 921600 bytes. One that fails the test is ignored and leaves a
  // waiting picture as it was.
  if (picture.format != TextureFormat::RGB24 || picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3) {
    return;
  }
  std::lock_guard lock(mutex_);
  // The copy is the main thread's only work; the conversion is the worker's.
  picture_.assign(picture.pixels.begin(), picture.pixels.end());
  width_ = picture.width;
  height_ = picture.height;
  pictureIsRgb_ = true;
  pictureNumber_ = number;
  pictureGeneration_ = generation_;
  havePicture_ = true;
  wake_.notify_all();
}

// The caller must provide width x height readable bytes, with no padding between rows.
void TrackingWorker::submitGrey(int width, int height, const std::uint8_t* grey, std::uint64_t number) {
  std::lock_guard lock(mutex_);
  picture_.assign(grey, grey + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  width_ = width;
  height_ = height;
  pictureIsRgb_ = false;
  pictureNumber_ = number;
  pictureGeneration_ = generation_;
  havePicture_ = true;
  wake_.notify_all();
}

bool TrackingWorker::ready() {
  // A lock held elsewhere counts as not ready, which costs the caller one picture at most instead
  // of a wait.
  std::unique_lock lock(mutex_, std::try_to_lock);
  return lock.owns_lock() && !busy_ && !havePicture_;
}

bool TrackingWorker::take(Result& out) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !haveResult_) return false;
  out = std::move(result_);
  haveResult_ = false;
  return true;
}

void TrackingWorker::drain() {
  std::unique_lock lock(mutex_);
  // The worker sets busy_ under the same lock with which it empties the mailbox, so there is no
  // moment when work in progress looks like idleness.
  idle_.wait(lock, [this] { return !havePicture_ && commands_.empty() && !busy_; });
}

std::vector<std::string> TrackingWorker::unusableTargets() const {
  std::lock_guard lock(mutex_);
  return unusable_;
}

void TrackingWorker::run() {
  std::vector<std::uint8_t> pixels;
  cv::Mat grey;
  for (;;) {
    std::vector<std::function<void(ImageTracker&)>> commands;
    int w = 0, h = 0;
    bool rgb = false, picture = false;
    std::uint64_t number = 0, generation = 0;
    {
      std::unique_lock lock(mutex_);
      // Every path through the loop, including each continue, comes back here, so this is the one
      // place where the worker is declared idle.
      busy_ = false;
      idle_.notify_all();
      wake_.wait(lock, [this] { return stop_ || havePicture_ || !commands_.empty(); });
      if (stop_) return;
      busy_ = true;
      commands.swap(commands_);
      if (havePicture_) {
        picture = true;
        havePicture_ = false;
        // Swapping hands the previous buffer back for the next submit to fill, and no pixels are
        // copied under the lock.
        pixels.swap(picture_);
        w = width_;
        h = height_;
        rgb = pictureIsRgb_;
        number = pictureNumber_;
        generation = pictureGeneration_;
      }
    }
    // Commands run before the picture taken with them, even if they were queued after it.
    for (auto& c : commands) c(tracker_);
    if (!picture) continue;
    const auto start = std::chrono::steady_clock::now();
    if (rgb) {
      const cv::Mat up(h, w, CV_8UC3, pixels.data());
      cv::Mat g;
      cv::cvtColor(up, g, cv::COLOR_RGB2GRAY);
      cv::flip(g, grey, 0);
    } else {
      // The clone gives grey its own memory; a bare header would point into a buffer that the next
      // swap gives to the main thread.
      grey = cv::Mat(h, w, CV_8UC1, pixels.data()).clone();
    }
    if (grey.cols > kMaxTrackedWidth) {
      cv::Mat smaller;
      // Keeps the proportions: 1024 x 683 gives s = 0.78125 and 533.59 rows, rounded to 534. The
      // minimum of 1 keeps a very flat picture from getting no rows.
      const double s = static_cast<double>(kMaxTrackedWidth) / grey.cols;
      cv::resize(grey, smaller, cv::Size(kMaxTrackedWidth, std::max(1, static_cast<int>(grey.rows * s + 0.5))), 0, 0,
                 cv::INTER_AREA);
      grey = smaller;
    }
    Result r;
    r.picture = number;
    r.generation = generation;
    r.reports = tracker_.process(grey);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard lock(mutex_);
    if (generation != generation_) continue;  // handed over before a reset
    // Reports of a picture not taken yet must not be lost with it: a status change in the
    // older result stays unless the newer one reports that target too.
    if (haveResult_) {
      for (auto& old : result_.reports) {
        bool again = false;
        for (const auto& n : r.reports) again = again || n.name == old.name;
        if (!again) r.reports.push_back(std::move(old));
      }
    }
    result_ = std::move(r);
    haveResult_ = true;
  }
}

}  // namespace dolvik::vision
