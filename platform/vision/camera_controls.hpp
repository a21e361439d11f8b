#pragma once
// The controls of a real camera that the device camera's requests reach: the torch and the
// focus. A control the camera does not offer refuses (false), as a phone without a torch does.

#include <string>

#include "platform/services/tracking.hpp"

namespace dolvik::vision {

class CameraControls {
 public:
  virtual ~CameraControls() = default;
  virtual bool setTorch(bool on) = 0;
  virtual bool setFocusMode(FocusMode mode) = 0;
};

// A V4L2 device's controls: the torch as the flash LED in torch mode (V4L2_CID_FLASH_LED_MODE),
// continuous focus as V4L2_CID_FOCUS_AUTO, a single autofocus as V4L2_CID_AUTO_FOCUS_START.
// Normal focus turns continuous focus off where there is one; a fixed-focus camera is always
// in normal focus. The device is opened beside whoever films with it, at the first request.
class V4l2CameraControls : public CameraControls {
 public:
  explicit V4l2CameraControls(std::string device);
  ~V4l2CameraControls() override;
  V4l2CameraControls(const V4l2CameraControls&) = delete;
  V4l2CameraControls& operator=(const V4l2CameraControls&) = delete;

  // The webcam a camera name means ("", "auto", "N", "/dev/videoN"), or empty for a file.
  static std::string deviceOf(const std::string& camera);

  bool setTorch(bool on) override;
  bool setFocusMode(FocusMode mode) override;

 private:
  bool has(unsigned id);
  bool set(unsigned id, int value);
  std::string device_;
  int fd_ = -1;
  bool opened_ = false;
};

}  // namespace dolvik::vision
