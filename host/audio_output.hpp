#pragma once
// The app's sounds through SDL's audio device. Each frame the host hands over what the app's
// audio sources play (clip, position, volume, loop); the device's thread mixes them. Sound
// files are read off the main thread; a sound starts once its file is read, as far into the
// clip as the app says it is. Only WAV files (PCM or float) are decoded here.

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace dolvik {
class Audio;
class AudioSource;
}  // namespace dolvik

namespace dolvik::host {

// A decoded sound: interleaved samples in -1..1.
struct Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;
  [[nodiscard]] std::size_t frames() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
};

// Decodes a WAV file's bytes (8-, 16-, 24- or 32-bit PCM, or 32-bit float); throws
// std::runtime_error, naming `what`, for anything else.
Pcm decodeWav(std::span<const std::uint8_t> bytes, const std::string& what);

// Mixes voices into stereo floats at the device's rate. set() from the main thread, mix()
// from the device's; a voice keeps its place across set() calls while its key and start
// number stay the same.
class Mixer {
 public:
  struct Voice {
    const void* key = nullptr;  // the source that plays it
    std::uint64_t start = 0;    // a new number: the sound starts again from `offset`
    std::shared_ptr<const Pcm> pcm;
    double offset = 0;  // seconds into the clip where it starts
    float volume = 1;
    bool loop = false;
  };

  explicit Mixer(int rate) : rate_(rate) {}
  void set(const std::vector<Voice>& voices);
  // Writes `frames` stereo frames (left, right) into `out`, overwriting it.
  void mix(float* out, int frames);
  [[nodiscard]] std::size_t playing() const;

 private:
  struct Playing {
    Voice voice;
    double position = 0;  // in the clip's frames
    bool ended = false;
  };
  int rate_;
  mutable std::mutex mutex_;
  std::vector<Playing> playing_;
};

class AudioOutput {
 public:
  // Null, with the reason in `error`, when there is no sound device.
  static std::unique_ptr<AudioOutput> open(std::string& error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // What the app plays now; once a frame, after the engine's frame.
  void sync(const Audio& audio);
  [[nodiscard]] std::string description() const;

 private:
  AudioOutput(std::uint32_t device, int rate);
  std::shared_ptr<const Pcm> pcmOf(const std::filesystem::path& file);

  std::uint32_t device_;
  int rate_;
  Mixer mixer_;
  struct Track {
    float lastTime = 0;
    std::uint64_t start = 0;
    bool wasPlaying = false;
  };
  std::map<const AudioSource*, Track> tracks_;
  std::uint64_t nextStart_ = 1;
  std::map<std::filesystem::path, std::shared_future<std::shared_ptr<const Pcm>>> files_;
  std::vector<std::string> reported_;  // files that could not be played, said once each
};

}  // namespace dolvik::host
