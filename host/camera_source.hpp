#pragma once
// The device camera of the desktop: a webcam through V4L2, or a video file or a still image
// given instead, so that the camera views can be tried, and tested, without a webcam.
// Pictures are read and converted (RGB, rows bottom to top, at most kMaxSide pixels on the
// long side) on a worker thread, at the source's own rate: a webcam as fast as it films, a
// video file at its frame rate, from the start again at its end; a still image once. The main
// thread takes the newest picture without waiting: when it is late, older pictures are lost.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/tracking.hpp"

namespace dolvik::host {

class CameraSource : public CameraFeed {
 public:
  static constexpr int kMaxSide = 1920;
  using Clock = std::chrono::steady_clock;

  // What to film: empty or "auto" for the first webcam, "/dev/videoN" or "N" for that one,
  // anything else is a file (a video, or a PNG or JPEG image).
  explicit CameraSource(std::string what);
  ~CameraSource() override;
  CameraSource(const CameraSource&) = delete;
  CameraSource& operator=(const CameraSource&) = delete;

  // Whether the source is there at all (the webcam's device node, the file), without opening
  // it; when not, `reason` says so in a sentence fit for the user.
  static bool available(const std::string& what, std::string& reason);

  // Starts the worker. False at once, with the reason, for a source that is not there; a file
  // that turns out to be no video is reported later by error().
  bool open(std::string& error) override;
  // Stops the worker (waiting for the picture it is reading, if any).
  void close() override;
  bool latest(Texture& image) override;

  struct Picture {
    std::uint64_t number = 0;  // in the order read, from 0
    double mediaTime = 0;      // seconds into the video (a webcam's: since it opened)
    Clock::time_point handedOver{};
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows bottom to top
  };
  // The newest picture since the last call, into `out` (its buffer is reused).
  bool latestPicture(Picture& out);

  // A video file played once rather than from the start again (before open()); ended() says
  // when its last picture has been handed over.
  void setLoop(bool loop) { loop_ = loop; }
  [[nodiscard]] bool ended() const;

  // What went wrong in the worker ("... is no video OpenCV can read"); empty while all is well.
  [[nodiscard]] std::string error() const;
  // "webcam /dev/video0", "video FILE", "image FILE".
  [[nodiscard]] std::string description() const;
  // The source's frame rate once the worker has opened it (0 before, and for an image).
  [[nodiscard]] double framesPerSecond() const;

 private:
  enum class Kind { Webcam, Video, Image };
  void run();
  void runImage();
  void runCapture();
  void publish(Picture& picture);
  void fail(std::string message);
  // Sleeps until `t`; false when asked to stop meanwhile.
  bool sleepUntil(Clock::time_point t);
  [[nodiscard]] bool stopping();

  std::string what_;
  Kind kind_ = Kind::Video;
  int device_ = 0;
  std::string path_;

  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool fresh_ = false;
  Picture pending_;
  Picture taken_;  // main thread: what latest() last took
  std::string error_;
  double fps_ = 0;
  bool loop_ = true;
  bool ended_ = false;
};

}  // namespace dolvik::host
