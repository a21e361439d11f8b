#include "host/camera_source.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/codecs/image_codec.hpp"
#include "platform/core/value.hpp"
#include "platform/render/texture.hpp"

namespace dolvik::host {

namespace {

namespace fs = std::filesystem;

// A file read for a still image larger than this is refused unread.
constexpr std::uintmax_t kMaxImageBytes = 64u << 20;

// The webcam a name means, or -1 for a file.
int deviceNumber(const std::string& what) {
  if (what.empty() || what == "auto") return 0;
  std::string digits = what;
  if (digits.rfind("/dev/video", 0) == 0) digits = digits.substr(10);
  if (digits.empty() || digits.size() > 3) return -1;
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return -1;
  return std::stoi(digits);
}

std::string devicePath(int n) { return "/dev/video" + std::to_string(n); }

// A texture that carries a revision is told of new pixels, so that a GPU backend uploads it
// again.
template <class T>
void markChanged(T& texture) {
  if constexpr (requires { texture.markChanged(); }) texture.markChanged();
}

bool isStillImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint8_t head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return in.gcount() == sizeof head && sniffImage(head) != ImageFileKind::Unknown;
}

// Any 8-bit picture OpenCV gives (grey, BGR, BGRA) as RGB, scaled down to the size limit, with
// its rows turned bottom to top into `picture`.
void convert(const cv::Mat& frame, CameraSource::Picture& picture, bool isBgr) {
  cv::Mat eight = frame;
  if (frame.depth() != CV_8U) frame.convertTo(eight, CV_8U);
  cv::Mat rgb;
  switch (eight.channels()) {
    case 1:
      cv::cvtColor(eight, rgb, cv::COLOR_GRAY2RGB);
      break;
    case 4:
      cv::cvtColor(eight, rgb, isBgr ? cv::COLOR_BGRA2RGB : cv::COLOR_RGBA2RGB);
      break;
    default:
      if (isBgr) {
        cv::cvtColor(eight, rgb, cv::COLOR_BGR2RGB);
      } else {
        rgb = eight;
      }
      break;
  }
  const int side = std::max(rgb.cols, rgb.rows);
  if (side > CameraSource::kMaxSide) {
    const double s = static_cast<double>(CameraSource::kMaxSide) / side;
    cv::Mat smaller;
    cv::resize(rgb, smaller,
               cv::Size(std::max(1, static_cast<int>(rgb.cols * s)), std::max(1, static_cast<int>(rgb.rows * s))), 0, 0,
               cv::INTER_AREA);
    rgb = smaller;
  }
  picture.width = rgb.cols;
  picture.height = rgb.rows;
  picture.rgb.resize(static_cast<std::size_t>(rgb.cols) * static_cast<std::size_t>(rgb.rows) * 3);
  cv::Mat rows(rgb.rows, rgb.cols, CV_8UC3, picture.rgb.data());
  cv::flip(rgb, rows, 0);
}

}  // namespace

CameraSource::CameraSource(std::string what) : what_(std::move(what)) {
  device_ = deviceNumber(what_);
  if (device_ >= 0) {
    kind_ = Kind::Webcam;
    path_ = devicePath(device_);
  } else {
    path_ = what_;
    kind_ = isStillImage(path_) ? Kind::Image : Kind::Video;
  }
}

CameraSource::~CameraSource() { close(); }

bool CameraSource::available(const std::string& what, std::string& reason) {
  std::error_code ec;
  const int device = deviceNumber(what);
  if (device >= 0) {
    if (fs::exists(devicePath(device), ec)) return true;
    reason = "no webcam at " + devicePath(device) + "; give a video file or an image with --camera FILE";
    return false;
  }
  if (!fs::exists(what, ec)) {
    reason = "there is no camera file " + what;
    return false;
  }
  if (fs::is_directory(what, ec)) {
    reason = what + " is a folder, not a video or an image";
    return false;
  }
  return true;
}

std::string CameraSource::description() const {
  switch (kind_) {
    case Kind::Webcam:
      return "webcam " + path_;
    case Kind::Image:
      return "image " + path_;
    default:
      return "video " + path_;
  }
}

bool CameraSource::open(std::string& error) {
  if (worker_.joinable()) return true;
  if (!available(what_, error)) return false;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
    fresh_ = false;
    error_.clear();
  }
  worker_ = std::thread([this] { run(); });
  return true;
}

void CameraSource::close() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool CameraSource::latestPicture(Picture& out) {
  // Never waits: while the worker hands a picture over, this frame goes without.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !fresh_) return false;
  std::swap(out, pending_);
  fresh_ = false;
  return true;
}

bool CameraSource::latest(Texture& image) {
  if (!latestPicture(taken_)) return false;
  image.width = taken_.width;
  image.height = taken_.height;
  image.format = TextureFormat::RGB24;
  image.mipmaps = false;
  image.pixels.swap(taken_.rgb);  // the texture's old buffer goes back to the worker
  markChanged(image);
  return true;
}

bool CameraSource::ended() const {
  std::lock_guard lock(mutex_);
  return ended_ && !fresh_;
}

std::string CameraSource::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

double CameraSource::framesPerSecond() const {
  std::lock_guard lock(mutex_);
  return fps_;
}

void CameraSource::publish(Picture& picture) {
  picture.handedOver = Clock::now();
  std::lock_guard lock(mutex_);
  std::swap(pending_, picture);  // the worker goes on in the buffer the main thread gave back
  fresh_ = true;
}

void CameraSource::fail(std::string message) {
  std::lock_guard lock(mutex_);
  error_ = std::move(message);
}

bool CameraSource::stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool CameraSource::sleepUntil(Clock::time_point t) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_until(lock, t, [this] { return stop_; });
}

void CameraSource::run() {
  try {
    if (kind_ == Kind::Image) {
      runImage();
    } else {
      runCapture();
    }
  } catch (const std::exception& e) {
    // OpenCV reports some failures by throwing; the camera then films nothing.
    fail(description() + ": " + e.what());
  }
}

void CameraSource::runImage() {
  std::error_code ec;
  const auto size = fs::file_size(path_, ec);
  if (ec || size > kMaxImageBytes) {
    fail(path_ + " cannot be read as an image");
    return;
  }
  std::ifstream in(path_, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::shared_ptr<Texture> decoded;
  try {
    decoded = decodeImage(bytes, path_);
  } catch (const ValueError& e) {
    fail(e.what());
    return;
  }
  const cv::Mat rowsUp(decoded->height, decoded->width, decoded->channels() == 4 ? CV_8UC4 : CV_8UC3,
                       decoded->pixels.data());
  cv::Mat topDown;
  cv::flip(rowsUp, topDown, 0);  // convert() turns rows bottom to top again
  Picture picture;
  convert(topDown, picture, false);
  publish(picture);
  // A still camera: the one picture stays until the camera closes.
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return stop_; });
}

void CameraSource::runCapture() {
  cv::VideoCapture capture;
  // Named backends only: the others (GStreamer, image sequences) would each try the file and
  // print their own complaints when it is no video.
  const bool opened = kind_ == Kind::Webcam
                          ? capture.open(device_, cv::CAP_V4L2)
                          : capture.open(path_, cv::CAP_FFMPEG) || capture.open(path_, cv::CAP_OPENCV_MJPEG);
  if (!opened || !capture.isOpened()) {
    fail(kind_ == Kind::Webcam ? "the webcam at " + path_ + " cannot be opened"
                               : path_ + " is no video OpenCV can read");
    return;
  }
  double fps = capture.get(cv::CAP_PROP_FPS);
  if (!(fps >= 1.0 && fps <= 240.0)) fps = 30.0;  // what a file that does not say is played at
  {
    std::lock_guard lock(mutex_);
    fps_ = fps;
  }
  const Clock::time_point start = Clock::now();
  std::uint64_t number = 0;  // pictures read since the start
  std::uint64_t inFile = 0;  // pictures read since the video last began
  cv::Mat frame;
  Picture picture;
  while (!stopping()) {
    if (!capture.read(frame) || frame.empty()) {
      if (kind_ == Kind::Webcam) {
        fail("the webcam at " + path_ + " stopped filming");
        return;
      }
      if (inFile == 0) {
        fail(path_ + " holds no picture OpenCV can read");
        return;
      }
      if (!loop_) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        return;
      }
      // A camera never runs out: the video starts again.
      if (!capture.set(cv::CAP_PROP_POS_FRAMES, 0)) {
        capture.release();
        if (!capture.open(path_, cv::CAP_FFMPEG) && !capture.open(path_, cv::CAP_OPENCV_MJPEG)) {
          fail(path_ + " cannot be read again from its start");
          return;
        }
      }
      inFile = 0;
      continue;
    }
    convert(frame, picture, true);
    picture.number = number;
    if (kind_ == Kind::Video) {
      picture.mediaTime = static_cast<double>(inFile) / fps;
      // A file is read as fast as the disk allows; it is shown at its own rate.
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(number) / fps));
      if (!sleepUntil(due)) return;
    } else {
      picture.mediaTime = std::chrono::duration<double>(Clock::now() - start).count();
    }
    publish(picture);
    ++number;
    ++inFile;
  }
}

}  // namespace dolvik::host
