#pragma once
// Named tweens: a scene object's position, scale or rotation, or a plain number, driven from
// a start to an end over time. The engine steps them once per frame, after the component
// updates and before the delayed tasks.
//
// Timing, exactly:
//   - A tween advances by the frame's scaled delta time in every tween step that begins after
//     it was created. One made in a component update runs in that frame's step; one made from
//     a completion handler, a task or lateUpdate first runs in the next frame.
//   - The delay is counted on the same clock. In the step where it has elapsed the start value
//     is read (so whatever moved the object during the delay is taken into account) and the
//     remainder of that step already counts towards the tween.
//   - The step in which the time run since the start reaches `time` (within a microsecond, so
//     that frames which add up to it by floating-point sums land on it) sets the exact end
//     value and then sends onComplete. A zero time finishes in its first step.
//   - A tween holds while its object is inactive and resumes when the object is active again.
//   - A tween whose object is destroyed ends silently, without completion.
//   - Tweens run in creation order. A new tween cancels nothing, so two tweens on the same
//     property both apply and the later one wins each frame; punchScale is the one exception
//     (see there).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace dolvik {

class Engine;
class SceneObject;

template <class E>
struct EnumNames;

enum class Ease { linear, easeInQuad, easeOutQuad, easeInOutQuad, easeInExpo, easeOutExpo, easeInOutExpo };

template <>
struct EnumNames<Ease> {
  static constexpr std::array<std::string_view, 7> names{"linear",     "easeInQuad",  "easeOutQuad",  "easeInOutQuad",
                                                         "easeInExpo", "easeOutExpo", "easeInOutExpo"};
};

// The eased fraction for a linear fraction t in [0, 1]; every curve gives 0 at 0 and 1 at 1.
float applyEase(Ease ease, float t);

struct TweenParams {
  std::string name;   // for stopByName; an empty name is never matched
  float time = 1.0f;  // seconds; negative reads as zero
  float delay = 0.0f;
  Ease ease = Ease::linear;
  bool isLocal = false;               // moveTo and rotateTo: the local pose instead of the world one
  std::string onComplete;             // message sent once, after the end value is set
  Ref<SceneObject> onCompleteTarget;  // empty: the tweened object
  std::string onUpdate;               // valueTo: message that receives each step's value
  Ref<SceneObject> onUpdateTarget;    // empty: the tweened object

  TweenParams& setName(std::string n) {
    name = std::move(n);
    return *this;
  }
  TweenParams& setTime(float seconds) {
    time = seconds;
    return *this;
  }
  TweenParams& setDelay(float seconds) {
    delay = seconds;
    return *this;
  }
  TweenParams& setEase(Ease e) {
    ease = e;
    return *this;
  }
  TweenParams& setLocal(bool local = true) {
    isLocal = local;
    return *this;
  }
  TweenParams& setOnComplete(std::string message, SceneObject* target = nullptr) {
    onComplete = std::move(message);
    onCompleteTarget = target;
    return *this;
  }
  TweenParams& setOnUpdate(std::string message, SceneObject* target = nullptr) {
    onUpdate = std::move(message);
    onUpdateTarget = target;
    return *this;
  }
};

using TweenId = std::uint64_t;

class Tweens {
 public:
  explicit Tweens(Engine& engine);
  ~Tweens();
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  // World position, or the local one with isLocal.
  TweenId moveTo(SceneObject& obj, Vec3 position, const TweenParams& p);
  // Local scale.
  TweenId scaleTo(SceneObject& obj, Vec3 scale, const TweenParams& p);
  // Euler degrees, world or local; turns along the shortest arc and ends on exactly
  // math::euler(degrees).
  TweenId rotateTo(SceneObject& obj, Vec3 eulerDegrees, const TweenParams& p);
  // Turns the world rotation until the object's forward faces the world point (up stays up).
  // The facing is recomputed each step, so it stays right while the object also moves.
  // isLocal does not apply.
  TweenId lookTo(SceneObject& obj, Vec3 worldPoint, const TweenParams& p);
  // A number eased from `from` to `to`, sent as the argument of onUpdate every step (the last
  // step sends exactly `to`); the object only anchors its lifetime and the default receiver.
  TweenId valueTo(SceneObject& obj, float from, float to, const TweenParams& p);
  // The local scale springs out by up to `amount` per axis and settles back to where it
  // started, ending on exactly that scale. The spring has its own curve, so ease is ignored.
  // A punch started while another punch runs on the same object first puts the scale back to
  // the earlier punch's start and stops it, so that repeated taps never leave it enlarged.
  TweenId punchScale(SceneObject& obj, Vec3 amount, const TweenParams& p);

  // Without completion messages. Each returns the number of tweens stopped.
  int stopByName(std::string_view name);  // on every object
  int stop(SceneObject& obj);             // every tween of that object
  bool stop(TweenId id);

  [[nodiscard]] bool isRunning(TweenId id) const;
  [[nodiscard]] int count() const;
  [[nodiscard]] int count(const SceneObject& obj) const;

  // Engine: one step, once per frame.
  void update();

 private:
  enum class Kind { Move, Scale, Rotate, Look, Value, Punch };
  struct Tween;

  TweenId add(Kind kind, SceneObject& obj, Vec4 target, const TweenParams& p);
  void begin(Tween& t, SceneObject& obj);
  void apply(Tween& t, SceneObject& obj, float linear);

  Engine& engine_;
  std::vector<std::unique_ptr<Tween>> tweens_;
  TweenId nextId_ = 1;
};

}  // namespace dolvik
