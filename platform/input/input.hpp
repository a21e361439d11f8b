#pragma once
// Input as components read it during a frame, and the calls a platform backend makes to feed
// it. What a backend queues takes effect at the start of the next frame.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace dolvik {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0};       // screen pixels, origin bottom left
  Vec2 deltaPosition{0};  // travel since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Back, Escape, Up, Down, Left, Right, J, Count };

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

const char* toString(DeviceOrientation o);
const char* toString(ScreenOrientation o);
bool parseDeviceOrientation(std::string_view name, DeviceOrientation& out);
bool parseKey(std::string_view name, Key& out);
bool parseTouchPhase(std::string_view name, TouchPhase& out);

struct Gyroscope {
  bool supported = true;
  bool enabled = false;
  float updateInterval = 0.0167f;
  Quat attitude{1, 0, 0, 0};
};

struct CompassState {
  bool enabled = false;
  float magneticHeading = 0;  // degrees
};

// The screen: size and density, and its orientation with the auto-rotation settings.
class Screen {
 public:
  [[nodiscard]] int width() const;  // pixels in the current orientation
  [[nodiscard]] int height() const;
  [[nodiscard]] float dpi() const { return dpi_; }
  // The orientation the screen is in now.
  [[nodiscard]] ScreenOrientation orientation() const { return current_; }
  // Asks for a fixed orientation, or for auto-rotation within the allowed ones.
  void setOrientation(ScreenOrientation o);
  [[nodiscard]] ScreenOrientation requestedOrientation() const { return requested_; }
  bool autorotateToPortrait = true;
  bool autorotateToPortraitUpsideDown = true;
  bool autorotateToLandscapeLeft = true;
  bool autorotateToLandscapeRight = true;

  // Backend: the panel's size in its natural (portrait) orientation.
  void setPanel(int portraitWidth, int portraitHeight, float dpi);
  // Follows the device when auto-rotating.
  void followDevice(DeviceOrientation device);

 private:
  int panelWidth_ = 1080;
  int panelHeight_ = 1920;
  float dpi_ = 420;
  ScreenOrientation requested_ = ScreenOrientation::AutoRotation;
  ScreenOrientation current_ = ScreenOrientation::Portrait;
};

class Input {
 public:
  // ---- Frame state ----
  [[nodiscard]] int touchCount() const { return static_cast<int>(touches_.size()); }
  [[nodiscard]] const Touch& touch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }
  [[nodiscard]] const std::vector<Touch>& touches() const { return touches_; }

  // The pointer: the mouse, or the first touch while one is down (as on a phone).
  [[nodiscard]] Vec2 mousePosition() const;
  [[nodiscard]] bool mouseButton(int button) const;
  [[nodiscard]] bool mouseButtonDown(int button) const;
  [[nodiscard]] bool mouseButtonUp(int button) const;
  [[nodiscard]] float mouseScroll() const { return scroll_; }  // wheel steps this frame, positive forward
  bool simulateMouseWithTouches = true;

  [[nodiscard]] bool key(Key k) const { return keys_[idx(k)]; }
  [[nodiscard]] bool keyDown(Key k) const { return keys_[idx(k)] && !prevKeys_[idx(k)]; }
  [[nodiscard]] bool keyUp(Key k) const { return !keys_[idx(k)] && prevKeys_[idx(k)]; }

  Gyroscope gyro;
  CompassState compass;
  [[nodiscard]] Vec3 acceleration() const { return acceleration_; }
  [[nodiscard]] DeviceOrientation deviceOrientation() const { return device_; }
  [[nodiscard]] bool keyboardVisible() const { return keyboardVisible_; }
  Screen& screen() { return screen_; }
  [[nodiscard]] const Screen& screen() const { return screen_; }

  // ---- Fed by the platform backend ----
  void queueTouch(int finger, TouchPhase phase, Vec2 position);
  void queueKey(Key k, bool down);
  void queueMouseMove(Vec2 position);
  void queueMouseButton(int button, bool down);
  void queueMouseWheel(float steps);
  void setGyroAttitude(const Quat& q) {
    pendingAttitude_ = q;
    hasAttitude_ = true;
  }
  void setAcceleration(Vec3 a) {
    pendingAccel_ = a;
    hasAccel_ = true;
  }
  void setCompassHeading(float degrees) {
    pendingHeading_ = degrees;
    hasHeading_ = true;
  }
  void setDeviceOrientation(DeviceOrientation o) {
    pendingDevice_ = o;
    hasDevice_ = true;
  }
  void setKeyboardVisible(bool v) { keyboardVisible_ = v; }

  // ---- Engine ----
  void beginFrame();

 private:
  static std::size_t idx(Key k) { return static_cast<std::size_t>(k); }
  struct QueuedTouch {
    int finger;
    TouchPhase phase;
    Vec2 position;
  };
  std::vector<Touch> touches_;
  std::vector<QueuedTouch> queuedTouches_;

  Vec2 mouse_{0};
  std::array<bool, 3> mouseButtons_{};
  std::array<bool, 3> prevMouseButtons_{};
  std::array<bool, 3> queuedMouseButtons_{};
  std::array<bool, 3> queuedMouseSet_{};
  Vec2 queuedMouse_{0};
  bool mouseMoved_ = false;
  float scroll_ = 0;
  float queuedScroll_ = 0;
  // Touch-driven pointer, as on a phone.
  bool touchPointer_ = false;
  bool prevTouchPointer_ = false;
  Vec2 touchPointerPos_{0};

  std::array<bool, static_cast<std::size_t>(Key::Count)> keys_{};
  std::array<bool, static_cast<std::size_t>(Key::Count)> prevKeys_{};
  std::array<bool, static_cast<std::size_t>(Key::Count)> queuedKeys_{};

  Vec3 acceleration_{0, -1, 0};
  DeviceOrientation device_ = DeviceOrientation::Portrait;
  bool keyboardVisible_ = false;
  Screen screen_;

  Quat pendingAttitude_{1, 0, 0, 0};
  Vec3 pendingAccel_{0};
  float pendingHeading_ = 0;
  DeviceOrientation pendingDevice_ = DeviceOrientation::Portrait;
  bool hasAttitude_ = false, hasAccel_ = false, hasHeading_ = false, hasDevice_ = false;
};

}  // namespace dolvik
