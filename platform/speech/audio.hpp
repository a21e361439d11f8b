#pragma once
// Sound in and out for the desktop speech services: 16 kHz mono 16-bit samples, the rate the
// acoustic model was trained on. A capture is read from a worker thread; the microphone's
// samples come from SDL's audio thread in between.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dolvik::speech {

inline constexpr int kSampleRate = 16000;

// A WAV file's samples, mixed to mono and brought to kSampleRate.
struct Wav {
  std::vector<std::int16_t> samples;
  int rate = kSampleRate;
};
// PCM 16-bit WAV files of any rate and channel count; false with a reason otherwise.
bool readWav(const std::filesystem::path& file, Wav& out, std::string& error);
bool parseWav(std::string_view bytes, Wav& out, std::string& error);
bool writeWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int rate,
              std::string& error);

class AudioCapture {
 public:
  enum class Read {
    Samples,  // some samples were appended (possibly none, when the wait ran out)
    Ended,    // the source has nothing more to give
    Lost,     // the device went away
  };
  virtual ~AudioCapture() = default;
  // False, with a reason, when there is no such device.
  virtual bool open(std::string& error) = 0;
  // Appends what came since the last read, waiting up to `wait` for something.
  virtual Read read(std::vector<std::int16_t>& out, std::chrono::milliseconds wait) = 0;
  virtual void close() = 0;
};

// Makes a capture each time listening or recording begins.
using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

// The default microphone through SDL's audio capture.
std::unique_ptr<AudioCapture> makeSdlMicrophone();

// A WAV file heard as a microphone would hear it: its samples, then `trailingSilence` of
// silence, then the end. In real time when `realTime`, else as fast as it is read.
std::unique_ptr<AudioCapture> makeWavCapture(
    std::filesystem::path file, bool realTime,
    std::chrono::milliseconds trailingSilence = std::chrono::milliseconds(1500));

// Plays samples on the default output; false with a reason when there is none.
using AudioPlayer = std::function<bool(const std::vector<std::int16_t>& samples, int rate, std::string& error)>;
AudioPlayer makeSdlPlayer();

}  // namespace dolvik::speech
