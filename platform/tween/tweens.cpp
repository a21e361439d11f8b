/*
 * Steps a list of queued changes to objects' pose or to a number, frame by frame. The creating
 * calls only store a record through add; begin and apply touch the object later, from update,
 * though punchScale may restore a scale at once. Each update advances a record's clock, calls
 * begin once when the delay has passed, then apply with the elapsed fraction, and last sends the
 * completion message. Stopping only marks a record dead and the sweep ending update frees it, so
 * handlers called inside the loop can add or stop tweens without breaking it.
 */
#include "platform/tween/tweens.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/engine.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

namespace {
// Frames of 1/60 s summed in floating point miss a whole second by a few ulps either way.
constexpr double kEndTolerance = 1e-6;

bool usable(const SceneObject* o) { return o && !o->destroying(); }
}  // namespace

float applyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::linear:
      return t;
    case Ease::easeInQuad:
      return t * t;
    case Ease::easeOutQuad:
      return t * (2.0f - t);
    case Ease::easeInOutQuad:
      // Two parabolas that meet at 0.5 when t is 0.5. For t = 0.75 the second gives 1 - 0.5 * 0.5
      // * 0.5 = 0.875.
      return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) * 0.5f;
    case Ease::easeInExpo:
      // 2^-10 is about 0.001, not 0, so the start has to be pinned; at t = 1 the exponent is 0 and
      // the result is exactly 1.
      return t <= 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
    case Ease::easeOutExpo:
      return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Ease::easeInOutExpo:
      if (t <= 0.0f) return 0.0f;
      if (t >= 1.0f) return 1.0f;
      return t < 0.5f ? std::exp2(20.0f * t - 10.0f) * 0.5f : (2.0f - std::exp2(-20.0f * t + 10.0f)) * 0.5f;
  }
  return t;
}

// One queued change. Which start fields count depends on kind: startVec serves Move, Scale and
// Punch, startRot serves Rotate and Look, and endRot serves Rotate alone. They hold nothing
// meaningful until begin has set started.
struct Tweens::Tween {
  TweenId id = 0;
  Kind kind = Kind::Move;
  Ref<SceneObject> object;
  TweenParams params;
  Vec4 target{0};    // end position, scale, Euler degrees or look point; (from, to) for values
  double clock = 0;  // scaled seconds since creation, the delay included
  bool started = false;
  bool dead = false;
  Vec3 startVec{0};
  Quat startRot{1, 0, 0, 0};
  Quat endRot{1, 0, 0, 0};
};

Tweens::Tweens(Engine& engine) : engine_(engine) {}
Tweens::~Tweens() = default;

// The clamps keep time and delay from being negative. With 0.0f as the first argument, std::max
// also turns a NaN into 0, because the comparison fails.
TweenId Tweens::add(Kind kind, SceneObject& obj, Vec4 target, const TweenParams& p) {
  auto t = std::make_unique<Tween>();
  t->id = nextId_++;
  t->kind = kind;
  t->object = &obj;
  t->params = p;
  t->params.time = std::max(0.0f, p.time);
  t->params.delay = std::max(0.0f, p.delay);
  t->target = target;
  TweenId id = t->id;
  // The vector may reallocate here while update is looping, but the records sit behind unique_ptr,
  // so the Tween pointer update holds stays good.
  tweens_.push_back(std::move(t));
  return id;
}

TweenId Tweens::moveTo(SceneObject& obj, Vec3 position, const TweenParams& p) {
  return add(Kind::Move, obj, Vec4(position, 0), p);
}

TweenId Tweens::scaleTo(SceneObject& obj, Vec3 scale, const TweenParams& p) {
  return add(Kind::Scale, obj, Vec4(scale, 0), p);
}

TweenId Tweens::rotateTo(SceneObject& obj, Vec3 eulerDegrees, const TweenParams& p) {
  return add(Kind::Rotate, obj, Vec4(eulerDegrees, 0), p);
}

TweenId Tweens::lookTo(SceneObject& obj, Vec3 worldPoint, const TweenParams& p) {
  return add(Kind::Look, obj, Vec4(worldPoint, 0), p);
}

TweenId Tweens::valueTo(SceneObject& obj, float from, float to, const TweenParams& p) {
  return add(Kind::Value, obj, Vec4(from, to, 0, 0), p);
}

TweenId Tweens::punchScale(SceneObject& obj, Vec3 amount, const TweenParams& p) {
  for (auto& t : tweens_) {
    if (t->dead || t->kind != Kind::Punch || t->object.get() != &obj) continue;
    // A punch still waiting out its delay has a zero startVec, and restoring that would collapse
    // the object. Restoring before the new punch begins matters too: a scale caught at 1.1 on its
    // way from 1 goes back to 1, which the new punch then reads as its start.
    if (t->started) obj.setLocalScale(t->startVec);
    t->dead = true;
  }
  return add(Kind::Punch, obj, Vec4(amount, 0), p);
}

// Runs once per tween, in the step where its delay has elapsed, and must come before the first
// apply, which blends from the values read here.
void Tweens::begin(Tween& t, SceneObject& obj) {
  t.started = true;
  const bool local = t.params.isLocal;
  switch (t.kind) {
    case Kind::Move:
      t.startVec = local ? obj.localPosition() : obj.position();
      break;
    case Kind::Scale:
    case Kind::Punch:
      t.startVec = obj.localScale();
      break;
    case Kind::Rotate:
      t.startRot = local ? obj.localRotation() : obj.rotation();
      t.endRot = math::euler(Vec3(t.target));
      break;
    case Kind::Look:
      t.startRot = obj.rotation();
      break;
    case Kind::Value:
      break;
  }
}

void Tweens::apply(Tween& t, SceneObject& obj, float linear) {
  const float k = applyEase(t.params.ease, linear);
  const bool local = t.params.isLocal;
  // The last step assigns the target itself, since start + (target - start) * 1 can be off by
  // rounding.
  const bool end = linear >= 1.0f;
  switch (t.kind) {
    case Kind::Move: {
      Vec3 p = end ? Vec3(t.target) : t.startVec + (Vec3(t.target) - t.startVec) * k;
      if (local) {
        obj.setLocalPosition(p);
      } else {
        obj.setPosition(p);
      }
      break;
    }
    case Kind::Scale:
      obj.setLocalScale(end ? Vec3(t.target) : t.startVec + (Vec3(t.target) - t.startVec) * k);
      break;
    case Kind::Rotate: {
      Quat q = end ? t.endRot : math::slerp(t.startRot, t.endRot, k);
      if (local) {
        obj.setLocalRotation(q);
      } else {
        obj.setRotation(q);
      }
      break;
    }
    case Kind::Look: {
      // The direction is taken from the current position, while the blend still starts from the
      // fixed startRot. The test below is on squared length, so 1e-12 means a distance of one
      // millionth of a unit.
      Vec3 dir = Vec3(t.target) - obj.position();
      // Standing on the point: no direction to face, keep the pose it started with.
      Quat want = glm::dot(dir, dir) < 1e-12f ? t.startRot : math::lookRotation(dir);
      obj.setRotation(end ? want : math::slerp(t.startRot, want, k));
      break;
    }
    case Kind::Value: {
      float v = end ? t.target.y : t.target.x + (t.target.y - t.target.x) * k;
      if (!t.params.onUpdate.empty()) {
        SceneObject* to = t.params.onUpdateTarget ? t.params.onUpdateTarget.get() : &obj;
        if (usable(to)) engine_.sendMessage(*to, t.params.onUpdate, Value(v));
      }
      break;
    }
    case Kind::Punch: {
      // Each step adds its swing to the stored start, not to the current scale, so swings never
      // accumulate.
      Vec3 s = t.startVec;
      if (!end) {
        // Three damped swings that die out by the end.
        float swing = std::exp2(-10.0f * linear) * std::sin(6.0f * std::numbers::pi_v<float> * linear);
        s += Vec3(t.target) * swing;
      }
      obj.setLocalScale(s);
      break;
    }
  }
}

void Tweens::update() {
  const double dt = engine_.time().deltaTime();
  // Tweens added by the messages below wait for the next step.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Tween* t = tweens_[i].get();
    if (t->dead) continue;
    SceneObject* obj = t->object.get();
    if (!usable(obj)) {
      t->dead = true;
      continue;
    }
    // Skipped before the clock advances, so inactive time counts neither towards the delay nor the
    // run.
    if (!obj->activeInHierarchy()) continue;
    t->clock += dt;
    const double delay = t->params.delay;
    if (t->clock + kEndTolerance < delay) continue;
    if (!t->started) begin(*t, *obj);
    // The tolerance above can let a tween start a hair before its delay is up; the clamp makes
    // that a run of 0 instead of a negative one.
    const double run = std::max(0.0, t->clock - delay);
    const double duration = t->params.time;
    // A zero duration is done at once, so the division below never sees a zero divisor.
    const bool done = run + kEndTolerance >= duration;
    const float linear = done ? 1.0f : static_cast<float>(run / duration);
    apply(*t, *obj, linear);
    if (!done) continue;
    // Marked before the message goes out, so a completion handler already finds isRunning false
    // and this tween missing from the counts.
    t->dead = true;
    if (!t->params.onComplete.empty()) {
      // The message may add or stop tweens; t itself stays valid until the sweep below.
      SceneObject* to = t->params.onCompleteTarget ? t->params.onCompleteTarget.get() : t->object.get();
      // Checked again even for the tween's own object, because an onUpdate message sent by apply
      // may have begun destroying it.
      if (usable(to)) engine_.sendMessage(*to, t->params.onComplete);
    }
  }
  // Keeps the survivors in creation order. A handler must not call update itself: this sweep would
  // free records the outer loop still uses.
  std::erase_if(tweens_, [](const std::unique_ptr<Tween>& t) { return t->dead; });
}

int Tweens::stopByName(std::string_view name) {
  // Unnamed tweens all carry the empty name, so without this check an empty argument would stop
  // every one of them.
  if (name.empty()) return 0;
  int n = 0;
  for (auto& t : tweens_) {
    if (!t->dead && t->params.name == name) {
      t->dead = true;
      ++n;
    }
  }
  return n;
}

// The object keeps the value the last step gave it; nothing is rewound or moved to its end.
int Tweens::stop(SceneObject& obj) {
  int n = 0;
  for (auto& t : tweens_) {
    if (!t->dead && t->object.get() == &obj) {
      t->dead = true;
      ++n;
    }
  }
  return n;
}

bool Tweens::stop(TweenId id) {
  for (auto& t : tweens_) {
    if (!t->dead && t->id == id) {
      t->dead = true;
      return true;
    }
  }
  return false;
}

bool Tweens::isRunning(TweenId id) const {
  return std::any_of(tweens_.begin(), tweens_.end(), [&](const auto& t) { return !t->dead && t->id == id; });
}

// Stopped or finished records can remain in the list until the sweep, so they are filtered out
// instead of using the vector's size.
int Tweens::count() const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->dead; }));
}

int Tweens::count(const SceneObject& obj) const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(),
                                        [&](const auto& t) { return !t->dead && t->object.get() == &obj; }));
}

}  // namespace dolvik
