#pragma once
// Animation playback as timing: which state or clip plays, how far it is, and the events it
// passes. Poses are the renderer's business; the timing is what app code waits on.
//
// In scene data:
//   { "type": "Animator", "fields": { "states": [
//       { "name": "Closed" },
//       { "name": "Open", "length": 1.5, "events": [{ "time": 1.5, "message": "OnDoorOpened" }] } ] } }

#include <cstdint>
#include <string>
#include <vector>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

// Sends `message` to the animated object when playback passes `time` (seconds into the state).
struct AnimationEvent {
  float time = 0;
  std::string message;

  static void reflect(TypeBuilder<AnimationEvent>& t);
};

struct AnimatorState {
  std::string name;
  float length = 1.0f;  // seconds
  bool loop = false;
  float speed = 1.0f;
  std::vector<AnimationEvent> events;

  static void reflect(TypeBuilder<AnimatorState>& t);
};

class Animator : public Component {
 public:
  std::vector<AnimatorState> states;
  std::string defaultState;  // entered whenever the animator is enabled; the first state when empty
  float speed = 1.0f;

  [[nodiscard]] const std::string& currentState() const { return current_; }
  // Progress through the current state: 0 at its start, 1 at its end; a looping state counts
  // on (1.5 is halfway through its second loop). A state without length reads as finished.
  [[nodiscard]] float normalizedTime() const;
  // Jumps within the current state; no event in between fires.
  void setNormalizedTime(float t);
  [[nodiscard]] bool isInTransition() const { return transitionLeft_ > 0; }
  [[nodiscard]] bool hasState(const std::string& name) const { return find(name) != nullptr; }

  // Starts a state from its beginning; the current state keeps playing. An unknown state is
  // reported as a diagnostic and changes nothing.
  bool play(const std::string& state);
  // Starts a state at a normalised time; events before that point do not fire.
  bool playAt(const std::string& state, float normalizedTime);
  // Moves to a state, blending over a fraction of its length; the new state is the current
  // one at once.
  bool crossFade(const std::string& state, float normalizedDuration);

  // Called by Audio once a frame.
  void advance(float dt);

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Animator>& t);

 private:
  [[nodiscard]] const AnimatorState* find(const std::string& name) const;
  [[nodiscard]] const AnimatorState* state() const { return find(current_); }
  bool enter(const std::string& name, float normalizedTime, const char* what);
  void fireEvents(const AnimatorState& s, double from, double to, bool includeFrom);

  std::string current_;
  double time_ = 0;  // seconds since the state began
  // Events at exactly time_ are still due (the state has just been entered there).
  bool due_ = false;
  float transitionLeft_ = 0;      // seconds
  std::uint64_t generation_ = 0;  // changes with every state change, events included
  struct Due {
    double at;          // seconds since the state began
    std::size_t index;  // in the state's events
  };
  std::vector<Due> scratch_;  // events due this frame
};

struct AnimationClipInfo {
  std::string name;
  float length = 1.0f;  // seconds
  bool loop = false;

  static void reflect(TypeBuilder<AnimationClipInfo>& t);
};

// The legacy clip player: one clip at a time, by name.
class Animation : public Component {
 public:
  std::vector<AnimationClipInfo> clips;
  std::string clip;  // played automatically; the first clip when empty
  bool playAutomatically = true;

  [[nodiscard]] bool isPlaying() const { return !playing_.empty(); }
  [[nodiscard]] bool isPlayingClip(const std::string& name) const { return !name.empty() && playing_ == name; }
  [[nodiscard]] const std::string& playingClip() const { return playing_; }
  [[nodiscard]] float time() const { return time_; }

  bool play();  // the default clip
  // From the start. An unknown clip is reported as a diagnostic and changes nothing.
  bool play(const std::string& name);
  void stop();

  // Called by Audio once a frame.
  void advance(float dt);

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Animation>& t);

 private:
  [[nodiscard]] const AnimationClipInfo* find(const std::string& name) const;
  [[nodiscard]] const std::string& defaultClip() const;

  std::string playing_;
  float time_ = 0;
};

}  // namespace dolvik
