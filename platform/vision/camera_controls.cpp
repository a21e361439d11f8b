/*
 * Turns torch and focus requests into V4L2 control ioctls on a video device. A request first asks
 * has() whether the control can be written, which also opens the device, and then writes through
 * set(), which relies on that descriptor being open.
 */
#include "platform/vision/camera_controls.hpp"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace dolvik::vision {

namespace {

int retryIoctl(int fd, unsigned long request, void* arg) {
  int r = 0;
  // A signal can interrupt the call, so EINTR repeats it; other errors go back as -1.
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

}  // namespace

V4l2CameraControls::V4l2CameraControls(std::string device) : device_(std::move(device)) {}

V4l2CameraControls::~V4l2CameraControls() {
  if (fd_ >= 0) ::close(fd_);
}

std::string V4l2CameraControls::deviceOf(const std::string& camera) {
  if (camera.empty() || camera == "auto") return "/dev/video0";
  std::string digits = camera;
  // The prefix is 10 characters, so "/dev/video2" and "2" both leave "2"; "clip.mp4" fails the
  // digit check and gives an empty string.
  if (digits.rfind("/dev/video", 0) == 0) digits = digits.substr(10);
  if (digits.empty() || digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return {};
  }
  return "/dev/video" + digits;
}

bool V4l2CameraControls::has(unsigned id) {
  if (!opened_) {
    // Set before the attempt: a failed open is not retried, and has() stays false from then on.
    opened_ = true;
    if (!device_.empty()) fd_ = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd_ < 0) return false;
  v4l2_queryctrl q{};
  q.id = id;
  if (retryIoctl(fd_, VIDIOC_QUERYCTRL, &q) != 0) return false;
  // A control that is listed but disabled or read-only counts as absent.
  return (q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) == 0;
}

bool V4l2CameraControls::set(unsigned id, int value) {
  v4l2_control c{};
  c.id = id;
  c.value = value;
  return retryIoctl(fd_, VIDIOC_S_CTRL, &c) == 0;
}

bool V4l2CameraControls::setTorch(bool on) {
  if (!has(V4L2_CID_FLASH_LED_MODE)) return !on;  // no torch: off is all it can be
  return set(V4L2_CID_FLASH_LED_MODE, on ? V4L2_FLASH_LED_MODE_TORCH : V4L2_FLASH_LED_MODE_NONE);
}

bool V4l2CameraControls::setFocusMode(FocusMode mode) {
  switch (mode) {
    case FocusMode::Continuous:
      return has(V4L2_CID_FOCUS_AUTO) && set(V4L2_CID_FOCUS_AUTO, 1);
    case FocusMode::Triggered:
      if (!has(V4L2_CID_AUTO_FOCUS_START)) return false;
      // Continuous focus goes off first; if that fails, no single autofocus is started.
      if (has(V4L2_CID_FOCUS_AUTO) && !set(V4L2_CID_FOCUS_AUTO, 0)) return false;
      return set(V4L2_CID_AUTO_FOCUS_START, 1);
    case FocusMode::Normal:
    default:
      return !has(V4L2_CID_FOCUS_AUTO) || set(V4L2_CID_FOCUS_AUTO, 0);
  }
}

}  // namespace dolvik::vision
