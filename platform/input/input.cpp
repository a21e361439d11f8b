/*
 * Turns queued events into input state that changes once a frame. The queue calls only store what
 * came in; beginFrame() applies it, after saving the previous pointer, button and key states that
 * presses and releases are worked out from. The oldest touch can double as the left mouse button.
 * Screen holds the panel size and the current orientation, and beginFrame() finishes by letting it
 * follow the device. The name helpers translate between script words and enum values.
 */
#include "platform/input/input.hpp"

#include <algorithm>

namespace dolvik {

namespace {
bool isLandscape(ScreenOrientation o) {
  return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}
}  // namespace

const char* toString(DeviceOrientation o) {
  switch (o) {
    case DeviceOrientation::Portrait:
      return "portrait";
    case DeviceOrientation::PortraitUpsideDown:
      return "portraitupsidedown";
    case DeviceOrientation::LandscapeLeft:
      return "landscapeleft";
    case DeviceOrientation::LandscapeRight:
      return "landscaperight";
    case DeviceOrientation::FaceUp:
      return "faceup";
    case DeviceOrientation::FaceDown:
      return "facedown";
    default:
      return "unknown";
  }
}

const char* toString(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::Portrait:
      return "portrait";
    case ScreenOrientation::PortraitUpsideDown:
      return "portraitupsidedown";
    case ScreenOrientation::LandscapeLeft:
      return "landscapeleft";
    case ScreenOrientation::LandscapeRight:
      return "landscaperight";
    default:
      // AutoRotation ends up here, along with values outside the four fixed orientations.
      return "autorotation";
  }
}

// Accepts the words toString() gives for a device orientation, matched exactly and in lower case.
// On failure out is left untouched.
bool parseDeviceOrientation(std::string_view n, DeviceOrientation& out) {
  static const std::pair<const char*, DeviceOrientation> kNames[] = {
      {"portrait", DeviceOrientation::Portrait},
      {"portraitupsidedown", DeviceOrientation::PortraitUpsideDown},
      {"landscapeleft", DeviceOrientation::LandscapeLeft},
      {"landscaperight", DeviceOrientation::LandscapeRight},
      {"faceup", DeviceOrientation::FaceUp},
      {"facedown", DeviceOrientation::FaceDown},
      {"unknown", DeviceOrientation::Unknown}};
  for (auto& [name, o] : kNames) {
    if (n == name) {
      out = o;
      return true;
    }
  }
  return false;
}

// Exact, lower-case match; an unknown name returns false and leaves out as it was.
bool parseKey(std::string_view n, Key& out) {
  static const std::pair<const char*, Key> kNames[] = {
      {"back", Key::Back}, {"escape", Key::Escape}, {"up", Key::Up}, {"down", Key::Down},
      {"left", Key::Left}, {"right", Key::Right},   {"j", Key::J}};
  for (auto& [name, k] : kNames) {
    if (n == name) {
      out = k;
      return true;
    }
  }
  return false;
}

bool parseTouchPhase(std::string_view n, TouchPhase& out) {
  static const std::pair<const char*, TouchPhase> kNames[] = {{"began", TouchPhase::Began},
                                                              {"moved", TouchPhase::Moved},
                                                              {"stationary", TouchPhase::Stationary},
                                                              {"ended", TouchPhase::Ended},
                                                              {"canceled", TouchPhase::Canceled}};
  for (auto& [name, p] : kNames) {
    if (n == name) {
      out = p;
      return true;
    }
  }
  return false;
}

// ---- Screen ----

int Screen::width() const { return isLandscape(current_) ? panelHeight_ : panelWidth_; }
// The panel is stored upright, so landscape swaps its sides: a 1080 by 1920 panel is 1920 high in
// portrait and 1080 high in landscape.
int Screen::height() const { return isLandscape(current_) ? panelWidth_ : panelHeight_; }

void Screen::setPanel(int w, int h, float dpi) {
  // Sorting the sides makes the argument order irrelevant: (1920, 1080) and (1080, 1920) give the
  // same panel.
  panelWidth_ = std::min(w, h);
  panelHeight_ = std::max(w, h);
  dpi_ = dpi;
}

void Screen::setOrientation(ScreenOrientation o) {
  requested_ = o;
  // Asking for auto-rotation keeps the current orientation until followDevice() picks another.
  if (o != ScreenOrientation::AutoRotation) current_ = o;
}

void Screen::followDevice(DeviceOrientation d) {
  // A fixed orientation overrides however the device is held.
  if (requested_ != ScreenOrientation::AutoRotation) return;
  switch (d) {
    case DeviceOrientation::Portrait:
      // A direction that is not allowed leaves the screen as it was.
      if (autorotateToPortrait) current_ = ScreenOrientation::Portrait;
      break;
    case DeviceOrientation::PortraitUpsideDown:
      if (autorotateToPortraitUpsideDown) current_ = ScreenOrientation::PortraitUpsideDown;
      break;
    case DeviceOrientation::LandscapeLeft:
      if (autorotateToLandscapeLeft) current_ = ScreenOrientation::LandscapeLeft;
      break;
    case DeviceOrientation::LandscapeRight:
      if (autorotateToLandscapeRight) current_ = ScreenOrientation::LandscapeRight;
      break;
    default:
      break;  // flat or unknown: the screen stays as it is
  }
}

// ---- Input ----

Vec2 Input::mousePosition() const {
  // The previous state counts too, so in the frame of the release the position is still where the
  // finger lifted, in step with mouseButtonUp(0).
  if (simulateMouseWithTouches && (touchPointer_ || prevTouchPointer_)) return touchPointerPos_;
  return mouse_;
}

bool Input::mouseButton(int b) const {
  if (b < 0 || b > 2) return false;
  bool touch = simulateMouseWithTouches && b == 0 && touchPointer_;
  return mouseButtons_[static_cast<std::size_t>(b)] || touch;
}

bool Input::mouseButtonDown(int b) const {
  if (b < 0 || b > 2) return false;
  auto i = static_cast<std::size_t>(b);
  // True just in the first frame of the touch: pointer down now, but not in the frame before.
  bool touch = simulateMouseWithTouches && b == 0 && touchPointer_ && !prevTouchPointer_;
  return (mouseButtons_[i] && !prevMouseButtons_[i]) || touch;
}

bool Input::mouseButtonUp(int b) const {
  if (b < 0 || b > 2) return false;
  auto i = static_cast<std::size_t>(b);
  bool touch = simulateMouseWithTouches && b == 0 && !touchPointer_ && prevTouchPointer_;
  return (!mouseButtons_[i] && prevMouseButtons_[i]) || touch;
}

void Input::queueTouch(int finger, TouchPhase phase, Vec2 position) {
  queuedTouches_.push_back({finger, phase, position});
}

// Holds the key's latest state, not a list of events: a press and release queued between two
// frames cancel out.
void Input::queueKey(Key k, bool down) { queuedKeys_[idx(k)] = down; }

void Input::queueMouseMove(Vec2 p) {
  queuedMouse_ = p;
  mouseMoved_ = true;
}

void Input::queueMouseButton(int b, bool down) {
  if (b < 0 || b > 2) return;
  queuedMouseButtons_[static_cast<std::size_t>(b)] = down;
  // Marks the button as changed, so that beginFrame() leaves the others alone.
  queuedMouseSet_[static_cast<std::size_t>(b)] = true;
}

// Steps add up within a frame: 1 and then 2 are read as 3.
void Input::queueMouseWheel(float steps) { queuedScroll_ += steps; }

void Input::beginFrame() {
  // Fingers that ended or were cancelled last frame are gone; the others stay down, still.
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vec2(0);
  }
  for (const QueuedTouch& q : queuedTouches_) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == q.finger; });
    // A finger not yet listed is added whatever its phase, with no movement since it has no
    // earlier position.
    if (it == touches_.end()) {
      Touch t;
      t.fingerId = q.finger;
      t.position = q.position;
      t.phase = q.phase;
      touches_.push_back(t);  // listed in the order they began
    } else {
      // Several moves in one frame add up: from x = 10 to 14 and then 20 gives 4 + 6 = 10. The
      // last queued phase wins.
      it->deltaPosition += q.position - it->position;
      it->position = q.position;
      it->phase = q.phase;
    }
  }
  queuedTouches_.clear();

  prevTouchPointer_ = touchPointer_;
  touchPointer_ = false;
  if (!touches_.empty()) {
    // The oldest finger drives the pointer. When it lifts while another is held, the pointer is up
    // for that frame, and in the next the other finger moves to the front and counts as a new
    // press.
    const Touch& t0 = touches_.front();
    touchPointer_ = t0.phase != TouchPhase::Ended && t0.phase != TouchPhase::Canceled;
    touchPointerPos_ = t0.position;
  }

  // Saved before the queued changes are applied; otherwise presses and releases could not be told
  // from held buttons.
  prevMouseButtons_ = mouseButtons_;
  for (std::size_t i = 0; i < 3; ++i) {
    if (queuedMouseSet_[i]) mouseButtons_[i] = queuedMouseButtons_[i];
    queuedMouseSet_[i] = false;
  }
  if (mouseMoved_) mouse_ = queuedMouse_;
  mouseMoved_ = false;
  // Scrolling lasts one frame: with nothing queued, the next frame reads 0.
  scroll_ = queuedScroll_;
  queuedScroll_ = 0;

  prevKeys_ = keys_;
  // The queued states are not cleared, so a key stays down until its release is queued.
  keys_ = queuedKeys_;

  // Sensors without a new reading keep their last value.
  if (hasAttitude_) gyro.attitude = pendingAttitude_;
  if (hasAccel_) acceleration_ = pendingAccel_;
  if (hasHeading_) compass.magneticHeading = pendingHeading_;
  if (hasDevice_) device_ = pendingDevice_;
  hasAttitude_ = hasAccel_ = hasHeading_ = hasDevice_ = false;
  // Runs every frame and after device_ is updated, so a switch to auto-rotation takes effect at
  // the next frame even if the device has not turned.
  screen_.followDevice(device_);
}

}  // namespace dolvik
