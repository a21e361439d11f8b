#pragma once
// The desktop's mouse, keyboard and touch screen as the input of a phone. SDL events become
// the touches, keys, wheel, sensors and keyboard flag of the engine's Input, and the text that
// a focused input field receives:
//
//   left button                finger 0 (Began, Moved, Ended; the engine adds Stationary and
//                              the travel)
//   Ctrl while it is down      a second finger, mirrored around the point where Ctrl went
//                              down: spread or close for a pinch, circle for a two-finger turn
//   wheel                      the wheel steps, and a pinch around the pointer (forward spreads)
//   F3                         three fingers down, then the first lifted (the reset gesture)
//   a touch screen             its own fingers
//   Escape, Backspace          the back key (Backspace only while no field is focused)
//   arrows, J                  those keys (J only while no field is focused)
//   right drag, Shift+arrows   turn the simulated phone (gyroscope and accelerometer); Home
//                              levels it again
//   F2                         the host turns the phone between portrait and landscape
//   typed text                 into the focused field, Backspace erases, Return ends the edit;
//                              the on-screen keyboard flag is up while a field is focused
//
// Nothing here opens a window: the mapping is fed events and flushed once a frame, so that it
// can be tested with made-up events.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/input/input.hpp"

namespace dolvik {
class Engine;
}

namespace dolvik::host {

// Where typed text goes: the focused input field, if there is one.
class TextTarget {
 public:
  virtual ~TextTarget() = default;
  [[nodiscard]] virtual bool focused() const = 0;
  virtual void insert(std::string_view utf8) = 0;
  virtual void eraseLast() = 0;  // one character, not one byte
  virtual void submit() = 0;     // the keyboard's "done": the edit ends
};

// The engine's focused InputField.
class FocusedFieldTarget : public TextTarget {
 public:
  explicit FocusedFieldTarget(Engine& engine) : engine_(engine) {}
  [[nodiscard]] bool focused() const override;
  void insert(std::string_view utf8) override;
  void eraseLast() override;
  void submit() override;

 private:
  Engine& engine_;
};

// What an event asks of the host itself.
enum class HostAction { None, Quit, Rotate };

// The device attitude of a phone whose back camera looks `yawDegrees` to the right of the
// start direction and `pitchDegrees` below the horizon, as the gyroscope reports it.
Quat phoneAttitude(float yawDegrees, float pitchDegrees);
// The accelerometer of a phone at rest with that attitude (g units, (0, -1, 0) upright).
Vec3 phoneAcceleration(const Quat& attitude);

class InputMapper {
 public:
  struct Options {
    float wheelPinchRadius = 120.0f;   // pixels from the pointer to each finger as a wheel pinch begins
    float wheelPinchFactor = 1.15f;    // the fingers' distance grows by this per step forward
    int wheelPinchIdleFrames = 8;      // frames without a wheel step that end the pinch
    float resetGestureRadius = 60.0f;  // pixels from the pointer to the three fingers
    int resetGestureHoldFrames = 6;    // frames the three fingers stay down, then between lifts
    float gyroDegreesPerPixel = 0.25f;
    float gyroDegreesPerKey = 5.0f;
  };

  InputMapper() = default;
  explicit InputMapper(Options options) : options_(options) {}

  // The window's size in event coordinates and in drawable pixels (they differ on a display
  // that scales).
  void setWindow(int width, int height, int pixelWidth, int pixelHeight);

  // One event. Mouse movement and wheel steps are queued on `input` at once; touches, keys
  // and sensors wait for flush(). `text` may be null (no field can be focused).
  HostAction handle(const SDL_Event& event, Input& input, TextTarget* text);
  // Once a frame, before the engine's frame: the touches of this frame (at most one phase a
  // finger a frame, so that a press and a release between two frames are both seen), the
  // keys, the simulated sensors and the keyboard flag.
  void flush(Input& input, const TextTarget* text);
  // The window lost the focus: every button, key and finger is let go.
  void releaseAll();

  // Screen pixels (origin bottom left) of a point in event coordinates.
  [[nodiscard]] Vec2 toPixels(float x, float y) const;
  [[nodiscard]] float yaw() const { return yaw_; }
  [[nodiscard]] float pitch() const { return pitch_; }
  // Fingers down or still to be reported.
  [[nodiscard]] std::size_t fingerCount() const { return fingers_.size(); }

 private:
  enum class Source { Mouse, Mirror, Wheel, Reset, Screen };
  struct Finger {
    Source source = Source::Screen;
    SDL_FingerID sdlId = 0;  // Screen: SDL's finger
    int id = -1;             // the engine's finger id, from the Began report on
    Vec2 position{0};
    bool moved = false;
    bool lifted = false;
    bool canceled = false;
  };

  Finger* find(Source source, SDL_FingerID sdlId = 0);
  Finger& add(Source source, Vec2 position, SDL_FingerID sdlId = 0);
  void lift(Finger& f, bool canceled = false);
  void moveTo(Finger& f, Vec2 position);
  void liftAll(Source source, bool canceled);
  [[nodiscard]] bool any(Source source) const;
  void beginMirror();
  void onKey(const SDL_KeyboardEvent& key, bool down, TextTarget* text);
  void pressKey(SDL_Scancode code, std::initializer_list<Key> keys);
  void turnPhone(float dYaw, float dPitch);
  void stepWheelPinch();
  void stepResetGesture();

  Options options_;
  int width_ = 540, height_ = 960;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  Vec2 pointer_{0};  // the mouse, in screen pixels
  bool leftDown_ = false;
  bool rightDown_ = false;
  bool ctrl_ = false;
  Vec2 mirrorPivot_{0};

  std::vector<Finger> fingers_;  // in the order they went down

  float wheelRadius_ = 0;
  Vec2 wheelCentre_{0};
  float wheelSteps_ = 0;  // steps not yet turned into finger travel
  int wheelIdle_ = 0;
  int resetFrames_ = 0;

  // Keys: which engine keys each physical key holds down, and the ones that went down since
  // the last flush (a tap between two frames must still be seen).
  std::map<SDL_Scancode, std::vector<Key>> held_;
  std::array<bool, static_cast<std::size_t>(Key::Count)> tapped_{};

  float yaw_ = 0, pitch_ = 0;
};

}  // namespace dolvik::host
