#pragma once
// Sound and animation playback state.
//
// Audio::update runs once a frame, after the per-frame updates: playing sounds advance by the
// unscaled frame time (a paused game still plays its menu music), animators and legacy
// animations by the scaled frame time. Nothing is heard on the headless platform; what plays,
// from where and for how long is all here, for a sound backend or a test to read.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/core/object.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Engine;
class Animator;
class Animation;

class AudioClip : public Asset {
 public:
  float length = 0;  // seconds; 0 when the format does not tell without decoding
  int channels = 0;
  int frequency = 0;           // samples a second
  std::int64_t samples = 0;    // per channel
  std::filesystem::path file;  // the sound file it was read from, for a backend that plays it

  static void reflect(TypeBuilder<AudioClip>& t);
};

// Reads a sound file (".wav", ".ogg", ".mp3"): a WAV file's header gives its length; the
// others are only checked to be what they claim. Throws ValueError for a damaged file.
std::shared_ptr<AudioClip> loadAudioClipFile(const std::filesystem::path& file);
// The clip described by a WAV file's header; `what` names it in the ValueError.
std::shared_ptr<AudioClip> parseWavHeader(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                                          const std::string& what);

class AudioSource : public Component {
 public:
  bool loop = false;
  bool playOnAwake = true;  // plays whenever it becomes enabled
  bool mute = false;

  [[nodiscard]] const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  void setClip(std::shared_ptr<AudioClip> c);  // a different clip stops playback
  [[nodiscard]] float volume() const { return volume_; }
  void setVolume(float v);  // clamped to 0..1
  [[nodiscard]] bool isPlaying() const { return playing_; }
  [[nodiscard]] bool isPaused() const { return paused_; }
  // Seconds into the clip; set within the clip's length when it is known.
  [[nodiscard]] float time() const { return time_; }
  void setTime(float t);

  void play();  // from the start; nothing without a clip
  void stop();
  void pause();
  void unPause();

  // Called by Audio once a frame.
  void advance(float dt);

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<AudioSource>& t);

 private:
  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1.0f;
  float time_ = 0;
  bool playing_ = false;
  bool paused_ = false;
};

// Where the app hears from (the AR camera, usually).
class AudioListener : public Component {
 public:
  void onEnable() override;
  void onDisable() override;
};

class Audio {
 public:
  // Registers the sound asset kinds and provides the headless movie player unless the
  // platform already provided one.
  explicit Audio(Engine& engine);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  void update();

  float volume = 1.0f;  // master volume, 0..1
  bool paused = false;  // holds every sound where it is

  // Components register themselves while enabled.
  void addSource(AudioSource& s);
  void removeSource(AudioSource& s);
  [[nodiscard]] std::vector<AudioSource*> sources() const;
  void addListener(AudioListener& l);
  void removeListener(AudioListener& l);
  // The listener enabled first, or null.
  [[nodiscard]] AudioListener* listener() const;
  void addAnimator(Animator& a);
  void removeAnimator(Animator& a);
  void addAnimation(Animation& a);
  void removeAnimation(Animation& a);

 private:
  Engine& engine_;
  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  std::vector<Ref<Animator>> animators_;
  std::vector<Ref<Animation>> animations_;
  // Callbacks during an update may add or remove entries: walk a copy, reused each frame.
  std::vector<Ref<AudioSource>> sourceScratch_;
  std::vector<Ref<Animator>> animatorScratch_;
  std::vector<Ref<Animation>> animationScratch_;
};

}  // namespace dolvik
