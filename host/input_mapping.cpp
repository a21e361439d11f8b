/*
 * Turns SDL events into the touches, keys and sensors of a simulated phone. handle() queues mouse
 * moves, extra buttons and wheel steps at once and passes typed text straight to the field, but
 * only records fingers and keys. flush() then advances the wheel pinch and the reset gesture and
 * reports the recorded state once a frame. A finger has id -1 until its Began is sent, and stays
 * in the list until its Ended or Canceled has been sent. Positions depend on the sizes given to
 * setWindow(), so those must be current before events are handled.
 */
#include "host/input_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik::host {

namespace {

// UTF-8 continuation bytes have the bits 10xxxxxx: 0xA9 & 0xC0 is 0x80, while a lead byte such as
// 0xC3 gives 0xC0.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// ---------------------------------------------------------------- the focused field

bool FocusedFieldTarget::focused() const { return engine_.ui().focusedField() != nullptr; }

// Text is appended at the end of the field, and dropped when no field has the focus.
void FocusedFieldTarget::insert(std::string_view utf8) {
  if (InputField* f = engine_.ui().focusedField()) f->setText(f->text() + std::string(utf8));
}

void FocusedFieldTarget::eraseLast() {
  InputField* f = engine_.ui().focusedField();
  if (!f || f->text().empty()) return;
  // Strips the trailing continuation bytes, then the lead byte: 61 C3 A9 loses A9 in the loop and
  // C3 after it, leaving 61. This removes one code point, so a combining accent goes without its
  // letter.
  std::string t = f->text();
  while (!t.empty() && isContinuationByte(t.back())) t.pop_back();
  if (!t.empty()) t.pop_back();
  f->setText(std::move(t));
}

void FocusedFieldTarget::submit() {
  if (InputField* f = engine_.ui().focusedField()) f->endEdit();
}

// ---------------------------------------------------------------- the simulated phone

Quat phoneAttitude(float yawDegrees, float pitchDegrees) {
  // The gyroscope rig turns an attitude into the camera's rotation as
  // (0.5, 0.5, -0.5, 0.5) * attitude * (0, 0, 1, 0); this is its inverse for a camera turned
  // by the yaw about the vertical, then by the pitch about its own right axis.
  const Quat view = math::angleAxis(yawDegrees, math::kUp) * math::angleAxis(pitchDegrees, math::kRight);
  // Quat takes w first, while the tuples above put it last: (0.5, 0.5, -0.5, 0.5) becomes
  // Quat(0.5, 0.5, 0.5, -0.5).
  const Quat toCamera(0.5f, 0.5f, 0.5f, -0.5f);
  const Quat flip(0.0f, 0.0f, 0.0f, 1.0f);
  return glm::normalize(glm::inverse(toCamera) * view * glm::inverse(flip));
}

// The identity attitude, a phone lying face up, gives (0, 0, -1).
Vec3 phoneAcceleration(const Quat& attitude) {
  // The attitude turns the phone's axes (x right, y up the screen, z out of it) into a frame
  // whose z is up; gravity, seen from the phone, is the world's down turned back.
  return glm::inverse(attitude) * Vec3(0.0f, 0.0f, -1.0f);
}

// ---------------------------------------------------------------- fingers

void InputMapper::setWindow(int width, int height, int pixelWidth, int pixelHeight) {
  // Sizes below 1 count as 1, which keeps the divisions defined. A window of 540 by 960 units with
  // 1080 by 1920 pixels gives a scale of 2 on both axes.
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  scaleX_ = static_cast<float>(std::max(1, pixelWidth)) / static_cast<float>(width_);
  scaleY_ = static_cast<float>(std::max(1, pixelHeight)) / static_cast<float>(height_);
}

// With a height of 960 and scales of 2, the top left point (0, 0) becomes (1, 1919).
Vec2 InputMapper::toPixels(float x, float y) const {
  // The centre of the pixel under the pointer; SDL counts rows from the top.
  return {(x + 0.5f) * scaleX_, (static_cast<float>(height_) - y - 0.5f) * scaleY_};
}

// The SDL id matters only for Screen fingers. Lifted ones are passed over, so a finger that comes
// down again before the flush gets a new entry.
InputMapper::Finger* InputMapper::find(Source source, SDL_FingerID sdlId) {
  for (Finger& f : fingers_) {
    if (f.source == source && !f.lifted && (source != Source::Screen || f.sdlId == sdlId)) return &f;
  }
  return nullptr;
}

// Growing the vector can move its contents, so pointers and references from earlier find() or
// add() calls must not be used afterwards.
InputMapper::Finger& InputMapper::add(Source source, Vec2 position, SDL_FingerID sdlId) {
  Finger f;
  f.source = source;
  f.sdlId = sdlId;
  f.position = position;
  fingers_.push_back(f);
  return fingers_.back();
}

// Only marks the finger; flush() still needs the entry to send the last phase, and sends Began
// first if that is outstanding.
void InputMapper::lift(Finger& f, bool canceled) {
  f.lifted = true;
  f.canceled = canceled;
}

// Moves between two flushes merge into one Moved at the last position. Before Began is sent, a
// move just shifts where the finger starts.
void InputMapper::moveTo(Finger& f, Vec2 position) {
  if (f.position == position) return;
  f.position = position;
  f.moved = true;
}

void InputMapper::liftAll(Source source, bool canceled) {
  for (Finger& f : fingers_) {
    if (f.source == source && !f.lifted) lift(f, canceled);
  }
}

bool InputMapper::any(Source source) const {
  return std::any_of(fingers_.begin(), fingers_.end(),
                     [source](const Finger& f) { return f.source == source && !f.lifted; });
}

// Does nothing while a mirror finger is down, so a repeating Ctrl key cannot shift the pivot. The
// pivot is copied before add(), which may invalidate `mouse`.
void InputMapper::beginMirror() {
  Finger* mouse = find(Source::Mouse);
  if (!mouse || any(Source::Mirror)) return;
  mirrorPivot_ = mouse->position;
  add(Source::Mirror, mirrorPivot_);
}

// ---------------------------------------------------------------- events

HostAction InputMapper::handle(const SDL_Event& e, Input& input, TextTarget* text) {
  switch (e.type) {
    case SDL_QUIT:
      return HostAction::Quit;

    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // a touch screen's finger, seen as fingers
      pointer_ = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      input.queueMouseMove(pointer_);
      if (Finger* f = find(Source::Mouse)) moveTo(*f, pointer_);
      // Point reflection through the pivot: pivot (100, 100) and pointer (130, 90) put the second
      // finger at (70, 110).
      if (Finger* f = find(Source::Mirror)) moveTo(*f, 2.0f * mirrorPivot_ - pointer_);
      if (rightDown_) {
        turnPhone(static_cast<float>(e.motion.xrel) * options_.gyroDegreesPerPixel,
                  static_cast<float>(e.motion.yrel) * options_.gyroDegreesPerPixel);
      }
      break;
    }

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      pointer_ = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      input.queueMouseMove(pointer_);
      if (e.button.button == SDL_BUTTON_LEFT) {
        // Comparing with leftDown_ ignores a release that arrives after releaseAll() has already
        // let the finger go.
        if (down && !leftDown_) {
          liftAll(Source::Wheel, true);  // a press ends a wheel pinch
          add(Source::Mouse, pointer_);
          if (ctrl_) beginMirror();
        } else if (!down && leftDown_) {
          if (Finger* f = find(Source::Mouse)) moveTo(*f, pointer_);
          liftAll(Source::Mouse, false);
          liftAll(Source::Mirror, false);
        }
        leftDown_ = down;
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        rightDown_ = down;
        input.queueMouseButton(1, down);
      } else if (e.button.button == SDL_BUTTON_MIDDLE) {
        input.queueMouseButton(2, down);
      }
      break;
    }

    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // The precise value keeps fractions of a step; the whole-number one serves when it is zero.
      // A flipped wheel is negated so that forward stays positive.
      float steps = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      if (steps == 0.0f) break;
      input.queueMouseWheel(steps);
      // The pinch only while no other finger is down, so that it cannot join another gesture.
      if (leftDown_ || any(Source::Screen) || any(Source::Reset)) break;
      if (!any(Source::Wheel)) {
        wheelCentre_ = pointer_;
        wheelRadius_ = options_.wheelPinchRadius;
        add(Source::Wheel, wheelCentre_ - Vec2(wheelRadius_, 0.0f));
        add(Source::Wheel, wheelCentre_ + Vec2(wheelRadius_, 0.0f));
        wheelSteps_ = 0;
      }
      // Steps add up here until stepWheelPinch() turns them into travel, and each new step
      // restarts the idle count.
      wheelSteps_ += steps;
      wheelIdle_ = 0;
      break;
    }

    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse, seen as the mouse
      // Normalised from the top left; the engine counts pixels from the bottom left.
      const Vec2 p{e.tfinger.x * static_cast<float>(width_) * scaleX_,
                   (1.0f - e.tfinger.y) * static_cast<float>(height_) * scaleY_};
      Finger* f = find(Source::Screen, e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (!f) {
          liftAll(Source::Wheel, true);
          add(Source::Screen, p, e.tfinger.fingerId);
        }
      } else if (f) {
        // The position is taken before the lift so that Ended carries the place where the finger
        // left the screen.
        moveTo(*f, p);
        if (e.type == SDL_FINGERUP) lift(*f);
      }
      break;
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const SDL_Keycode sym = e.key.keysym.sym;
      if (sym == SDLK_F2 && down && !e.key.repeat) return HostAction::Rotate;
      onKey(e.key, down, text);
      break;
    }

    case SDL_TEXTINPUT:
      if (text && text->focused()) text->insert(e.text.text);
      break;

    default:
      break;
  }
  return HostAction::None;
}

// held_ keeps the keys down until release, and tapped_ makes them count as down for one flush even
// if the release comes first. Entries go by physical key, so letting go of Escape leaves Back down
// while Backspace still holds it.
void InputMapper::pressKey(SDL_Scancode code, std::initializer_list<Key> keys) {
  held_[code] = std::vector<Key>(keys);
  for (Key k : keys) tapped_[static_cast<std::size_t>(k)] = true;
}

void InputMapper::onKey(const SDL_KeyboardEvent& key, bool down, TextTarget* text) {
  const SDL_Keycode sym = key.keysym.sym;
  const SDL_Scancode code = key.keysym.scancode;
  if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) {
    ctrl_ = down;
    // Covers Ctrl pressed after the button; handle() covers Ctrl held before it.
    if (down && leftDown_) beginMirror();
    if (!down) liftAll(Source::Mirror, false);
  }
  // Released by scancode, whatever the focus or Shift is now, so a key pressed before a field took
  // the focus is still let go.
  if (!down) {
    held_.erase(code);
    return;
  }
  const bool repeat = key.repeat != 0;
  const bool focused = text && text->focused();
  const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  const float turn = options_.gyroDegreesPerKey;
  switch (sym) {
    case SDLK_ESCAPE:
      if (!repeat) pressKey(code, {Key::Back, Key::Escape});
      break;
    case SDLK_BACKSPACE:
      // Key repeat keeps erasing in a field, but must not press Back again.
      if (focused) {
        text->eraseLast();
      } else if (!repeat) {
        pressKey(code, {Key::Back});
      }
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (focused && !repeat) text->submit();
      break;
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT: {
      // Repeats are let through, so holding the arrow keeps turning the phone, by 5 degrees an
      // event with the default options.
      if (shift) {
        turnPhone(sym == SDLK_LEFT    ? -turn
                  : sym == SDLK_RIGHT ? turn
                                      : 0.0f,
                  sym == SDLK_UP     ? -turn
                  : sym == SDLK_DOWN ? turn
                                     : 0.0f);
      } else if (!repeat) {
        pressKey(code, {sym == SDLK_UP     ? Key::Up
                        : sym == SDLK_DOWN ? Key::Down
                        : sym == SDLK_LEFT ? Key::Left
                                           : Key::Right});
      }
      break;
    }
    case SDLK_j:
      if (!focused && !repeat) pressKey(code, {Key::J});
      break;
    case SDLK_HOME:
      yaw_ = pitch_ = 0;
      break;
    case SDLK_F3:
      // The list also holds lifted fingers awaiting their report, so the gesture starts only when
      // nothing else is pending.
      if (!repeat && fingers_.empty()) {
        // One finger at the pointer, two beside it below; the one at the pointer lifts first.
        const float r = options_.resetGestureRadius;
        add(Source::Reset, pointer_);
        // With a radius of 60 the two lower fingers sit about 52 pixels to either side and 30
        // below, each 60 from the pointer.
        add(Source::Reset, pointer_ + Vec2(-0.866f * r, -0.5f * r));
        add(Source::Reset, pointer_ + Vec2(0.866f * r, -0.5f * r));
        resetFrames_ = 0;
      }
      break;
    default:
      break;
  }
}

// Yaw wraps and keeps its sign: 358 + 5 gives 3, and -358 - 5 gives -3. Pitch stops at straight up
// or down.
void InputMapper::turnPhone(float dYaw, float dPitch) {
  yaw_ = std::fmod(yaw_ + dYaw, 360.0f);
  pitch_ = std::clamp(pitch_ + dPitch, -90.0f, 90.0f);
}

// Fingers are cancelled, not ended, and stay listed until flush() reports them, so flushing must
// go on after the focus is lost. Yaw and pitch are kept.
void InputMapper::releaseAll() {
  held_.clear();
  leftDown_ = rightDown_ = ctrl_ = false;
  for (Finger& f : fingers_) {
    if (!f.lifted) lift(f, true);
  }
}

// ---------------------------------------------------------------- once a frame

void InputMapper::stepWheelPinch() {
  std::vector<Finger*> pair;
  for (Finger& f : fingers_) {
    if (f.source == Source::Wheel && !f.lifted) pair.push_back(&f);
  }
  // The steps move the fingers only once their press has been reported.
  if (pair.size() != 2 || pair[0]->id < 0 || pair[1]->id < 0) return;
  // The radius grows geometrically: from 120, two steps forward at 1.15 give about 159, and one
  // step back gives about 104. Frames without a step count towards the idle limit instead.
  if (wheelSteps_ != 0.0f) {
    wheelRadius_ = std::clamp(wheelRadius_ * std::pow(options_.wheelPinchFactor, wheelSteps_), 4.0f, 8192.0f);
    moveTo(*pair[0], wheelCentre_ - Vec2(wheelRadius_, 0.0f));
    moveTo(*pair[1], wheelCentre_ + Vec2(wheelRadius_, 0.0f));
    wheelSteps_ = 0;
    wheelIdle_ = 0;
  } else if (++wheelIdle_ >= options_.wheelPinchIdleFrames) {
    // Cancelled, not ended: the pinch must not click what lies under a finger.
    for (Finger* f : pair) lift(*f, true);
  }
}

void InputMapper::stepResetGesture() {
  std::vector<Finger*> three;
  for (Finger& f : fingers_) {
    if (f.source == Source::Reset && !f.lifted) three.push_back(&f);
  }
  // Counting starts on the flush after Began was sent. With a hold of 6, the first finger lifts at
  // count 6 and the other two at count 12.
  if (three.empty() || three.front()->id < 0) return;
  ++resetFrames_;
  if (three.size() == 3 && resetFrames_ >= options_.resetGestureHoldFrames) {
    lift(*three.front());
  } else if (three.size() < 3 && resetFrames_ >= 2 * options_.resetGestureHoldFrames) {
    for (Finger* f : three) lift(*f);
  }
}

void InputMapper::flush(Input& input, const TextTarget* text) {
  // Both gestures step before the report, so their moves and lifts go out in this same frame.
  stepWheelPinch();
  stepResetGesture();

  // A finger that went down while others were lifted waits one frame: the engine lists
  // fingers in the order they went down, and the pointer is the first of them, so a new press
  // must not share its frame with the lift of an older finger.
  const bool lifting =
      std::any_of(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.id >= 0 && f.lifted; });
  for (Finger& f : fingers_) {
    if (f.id < 0) {
      if (lifting) continue;
      // Takes the lowest free id: with 0 and 2 in use, the new finger gets 1.
      int id = 0;
      while (std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& o) { return o.id == id; })) ++id;
      f.id = id;
      f.moved = false;
      input.queueTouch(f.id, TouchPhase::Began, f.position);
    } else if (f.lifted) {
      // A move still pending is folded into this last report, which already has the final
      // position.
      input.queueTouch(f.id, f.canceled ? TouchPhase::Canceled : TouchPhase::Ended, f.position);
    } else if (f.moved) {
      f.moved = false;
      input.queueTouch(f.id, TouchPhase::Moved, f.position);
    }
  }
  // `lifting` was settled before the loop. Without it, a finger pressed and released between two
  // flushes would get its id above and be erased here with only Began sent; instead it stays and
  // ends on the next flush.
  std::erase_if(fingers_, [lifting](const Finger& f) { return lifting && f.id >= 0 && f.lifted; });

  std::array<bool, static_cast<std::size_t>(Key::Count)> down = tapped_;
  for (const auto& [code, keys] : held_) {
    for (Key k : keys) down[static_cast<std::size_t>(k)] = true;
  }
  // Keys that are up are queued too, so a release needs no record of its own.
  for (std::size_t k = 0; k < down.size(); ++k) input.queueKey(static_cast<Key>(k), down[k]);
  tapped_ = {};

  // Both sensors come from one attitude, so they agree, and they are sent on each flush even if
  // the phone has not turned.
  const Quat attitude = phoneAttitude(yaw_, pitch_);
  input.setGyroAttitude(attitude);
  input.setAcceleration(phoneAcceleration(attitude));
  input.setKeyboardVisible(text && text->focused());
}

}  // namespace dolvik::host
