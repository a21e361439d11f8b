/*
 * Runs the clocks of named states and clips. Enabled components register with Audio, whose update
 * calls advance once a frame. An Animator's clock keeps counting across loops, so an advance
 * covers a span from the old time to the new one, and the events inside that span go out as
 * messages after the new time is stored. Both components keep the current state or clip by name
 * and look it up when needed, so no pointer into the lists outlives a call. States are entered
 * through enter, whose generation count tells a running event loop that the state changed under
 * it.
 */
#include "platform/media/animation.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/media/audio.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

namespace {
// A huge frame over a very short looping state fires each event at most this many times.
constexpr double kMaxLoopsPerFrame = 64;
}  // namespace

void AnimationEvent::reflect(TypeBuilder<AnimationEvent>& t) {
  t.field("time", &AnimationEvent::time).field("message", &AnimationEvent::message);
}

void AnimatorState::reflect(TypeBuilder<AnimatorState>& t) {
  t.field("name", &AnimatorState::name)
      .field("length", &AnimatorState::length)
      .field("loop", &AnimatorState::loop)
      .field("speed", &AnimatorState::speed)
      .field("events", &AnimatorState::events);
}

// ---------------------------------------------------------------- Animator

const AnimatorState* Animator::find(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& s : states) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

float Animator::normalizedTime() const {
  const AnimatorState* s = state();
  if (!s) return 0;
  if (s->length <= 0) return 1;
  return static_cast<float>(time_ / static_cast<double>(s->length));
}

void Animator::setNormalizedTime(float t) {
  const AnimatorState* s = state();
  if (!s) return;
  // A looping state accepts values past 1: 1.5 on a 2-second loop puts time_ at 3, halfway through
  // the second loop. Without looping, 1.5 becomes 1 and time_ is 2.
  if (!s->loop) t = math::clamp01(t);
  time_ = static_cast<double>(std::max(0.0f, t)) * static_cast<double>(std::max(0.0f, s->length));
  // An event exactly at the landing point counts as passed, since the next advance then looks only
  // beyond time_.
  due_ = false;
}

// The lookup comes before any field is written, so a failed call leaves the old state playing.
// `what` is the operation named in the diagnostic.
bool Animator::enter(const std::string& name, float normalizedTime, const char* what) {
  const AnimatorState* s = find(name);
  if (!s) {
    engine().diagnose(std::string(what) + ": Animator on \"" + object().name() + "\" has no state \"" + name + "\"");
    return false;
  }
  current_ = name;
  // Counts up even when the same state is entered again, so fireEvents drops what was left of the
  // previous run.
  ++generation_;
  transitionLeft_ = 0;
  due_ = true;
  time_ = 0;
  setNormalizedTime(normalizedTime);
  // Set again because setNormalizedTime has just cleared it. Without this, an event at exactly the
  // entry time, such as 0, would not fire.
  due_ = true;
  return true;
}

bool Animator::play(const std::string& name) {
  // A finished state that does not loop is still the current one, so this does not restart it;
  // playAt with time 0 does.
  if (name == current_ && state()) return true;  // already playing: carries on
  return enter(name, 0, "Play");
}

bool Animator::playAt(const std::string& name, float normalizedTime) { return enter(name, normalizedTime, "Play"); }

bool Animator::crossFade(const std::string& name, float normalizedDuration) {
  if (name == current_ && state()) return true;
  if (!enter(name, 0, "CrossFade")) return false;
  // Must follow enter, which zeroes it. A duration of 0.25 into a 2-second state gives 0.5
  // seconds.
  transitionLeft_ = std::max(0.0f, normalizedDuration) * std::max(0.0f, state()->length);
  return true;
}

void Animator::advance(float dt) {
  const AnimatorState* s = state();
  if (!s) return;
  // The blend runs down by dt alone; the speed factors below affect only the state's clock.
  transitionLeft_ = std::max(0.0f, transitionLeft_ - dt);
  // Playback never runs backwards: a negative speed or dt holds the clock still.
  const double step = std::max(0.0, static_cast<double>(dt) * speed * s->speed);
  const double from = time_;
  double to = from + step;
  // The clock rests at the end. Later spans are then empty, so an event placed at the end fires
  // once.
  if (!s->loop) to = std::min(to, static_cast<double>(std::max(0.0f, s->length)));
  const bool includeFrom = due_;
  due_ = false;
  // Stored before the events go out, so a handler that reads or sets the time works on the new
  // value.
  time_ = to;
  fireEvents(*s, from, to, includeFrom);
}

void Animator::fireEvents(const AnimatorState& s, double from, double to, bool includeFrom) {
  if (s.events.empty()) return;
  scratch_.clear();
  auto consider = [&](double at, std::size_t i) {
    // The span leaves out its start, which the previous advance already covered, and includes its
    // end. Only a state just entered includes its start too.
    if ((includeFrom ? at >= from : at > from) && at <= to) scratch_.push_back({at, i});
  };
  const double length = s.length;
  if (!s.loop || length <= 0) {
    for (std::size_t i = 0; i < s.events.size(); ++i) consider(s.events[i].time, i);
  } else {
    const double last = std::floor(to / length);
    // Loops are numbered from 0. With length 2, from 1.5 and to 4.5, loops 0 to 2 are tried, and
    // an event at 0.5 fires for 2.5 and 4.5. On a huge step the oldest loops are dropped.
    const double first = std::max(std::floor(from / length), last - kMaxLoopsPerFrame);
    for (double c = first; c <= last; c += 1) {
      for (std::size_t i = 0; i < s.events.size(); ++i) {
        const double t = s.events[i].time;
        // An event beyond the loop's length is skipped; otherwise it would turn up inside the
        // following loop.
        if (t >= 0 && t <= length) consider(c * length + t, i);
      }
    }
  }
  // Events are collected in list order, so they need sorting by time. The stable sort keeps list
  // order for equal times.
  std::stable_sort(scratch_.begin(), scratch_.end(), [](const Due& a, const Due& b) { return a.at < b.at; });

  // Handlers may change the state, edit the states, or disable or destroy this animator: stop
  // at the first that changes the state or destroys it, and look the state up again each time.
  const Ref<Animator> self(this);
  const std::uint64_t generation = generation_;
  for (std::size_t k = 0; k < scratch_.size(); ++k) {
    const AnimatorState* cur = state();
    if (!cur || scratch_[k].index >= cur->events.size()) return;
    // Copied, because the handler may edit the event list that holds the text.
    const std::string message = cur->events[scratch_[k].index].message;
    if (message.empty()) continue;
    const int reached = engine().sendMessage(object(), message);
    // self is tested first, since the other checks read members of an animator that may be gone.
    if (!self || generation_ != generation || !isActiveAndEnabled()) return;
    if (reached == 0) {
      engine().diagnose("Animator on \"" + object().name() + "\": no receiver for the event \"" + message +
                        "\" of state \"" + current_ + "\"");
    }
  }
}

void Animator::onEnable() {
  engine().audio().addAnimator(*this);
  current_.clear();
  // Stops an event loop still running when a handler disables and re-enables this animator, which
  // the enabled check alone would miss.
  ++generation_;
  const std::string& entry =
      !defaultState.empty() ? defaultState : (states.empty() ? defaultState : states.front().name);
  if (!entry.empty()) enter(entry, 0, "default state");
}

void Animator::onDisable() { engine().audio().removeAnimator(*this); }

void Animator::reflect(TypeBuilder<Animator>& t) {
  t.field("states", &Animator::states)
      .field("defaultState", &Animator::defaultState)
      .field("speed", &Animator::speed)
      .property("currentState", &Animator::currentState)
      .property("normalizedTime", &Animator::normalizedTime, &Animator::setNormalizedTime)
      .property("isInTransition", &Animator::isInTransition)
      .op("Play", &Animator::play)
      .op("Play", &Animator::playAt)
      .op("CrossFade", &Animator::crossFade)
      .op("HasState", &Animator::hasState);
}

// ---------------------------------------------------------------- Animation (legacy)

void AnimationClipInfo::reflect(TypeBuilder<AnimationClipInfo>& t) {
  t.field("name", &AnimationClipInfo::name)
      .field("length", &AnimationClipInfo::length)
      .field("loop", &AnimationClipInfo::loop);
}

const AnimationClipInfo* Animation::find(const std::string& name) const {
  for (const auto& c : clips) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const std::string& Animation::defaultClip() const {
  return (clip.empty() && !clips.empty()) ? clips.front().name : clip;
}

bool Animation::play() {
  const std::string name = defaultClip();
  if (name.empty()) {
    engine().diagnose("Play: Animation on \"" + object().name() + "\" has no clip");
    return false;
  }
  return play(name);
}

bool Animation::play(const std::string& name) {
  // Unlike Animator::play, naming the clip that is already playing starts it over.
  if (!find(name)) {
    engine().diagnose("Play: Animation on \"" + object().name() + "\" has no clip \"" + name + "\"");
    return false;
  }
  playing_ = name;
  time_ = 0;
  return true;
}

void Animation::stop() {
  playing_.clear();
  time_ = 0;
}

void Animation::advance(float dt) {
  if (playing_.empty()) return;
  const AnimationClipInfo* c = find(playing_);
  // The clip may have been removed or renamed since it was started.
  if (!c) {
    stop();
    return;
  }
  time_ += std::max(0.0f, dt);
  if (time_ < c->length) return;
  if (c->loop && c->length > 0) {
    // Keeps the overshoot: 1.4 plus a step of 0.2 in a 1.5-second loop goes on from 0.1. A clip
    // without length stops at its first advance, even when it loops.
    time_ = std::fmod(time_, c->length);
  } else {
    stop();
  }
}

void Animation::onEnable() {
  engine().audio().addAnimation(*this);
  // The empty check keeps an Animation without clips from reporting a diagnostic each time it is
  // enabled.
  if (playAutomatically && !defaultClip().empty()) play();
}

void Animation::onDisable() {
  engine().audio().removeAnimation(*this);
  stop();
}

void Animation::reflect(TypeBuilder<Animation>& t) {
  t.field("clips", &Animation::clips)
      .field("clip", &Animation::clip)
      .field("playAutomatically", &Animation::playAutomatically)
      .property("isPlaying", &Animation::isPlaying)
      .property("time", &Animation::time)
      .op("Play", static_cast<bool (Animation::*)()>(&Animation::play))
      .op("Play", static_cast<bool (Animation::*)(const std::string&)>(&Animation::play))
      .op("Stop", &Animation::stop)
      .op("IsPlaying", &Animation::isPlayingClip);
}

}  // namespace dolvik
