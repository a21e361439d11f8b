#pragma once
// The desktop's cloud speech-to-text client: records the microphone on a worker thread into a
// WAV file in the app's data folder (played back by playLastRecording), stops by itself after
// the longest recording, and sends the recording to the speech-to-text service of the
// settings through the HTTP service, as a form post over HTTPS:
//   key              the service's key (setting speechToTextKey)
//   languageCode     the language asked for ("fr-FR"), empty for the service's own
//   encoding         LINEAR16
//   sampleRateHertz  16000
//   audio            the WAV file, base64
// The reply's JSON goes to the transcription handlers; a recording or request that failed (no
// microphone, a microphone gone, no service set, an HTTP error) to the failure handlers.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/speech.hpp"
#include "platform/speech/audio.hpp"

namespace dolvik {
class Engine;
}

namespace dolvik::speech {

class CloudSpeechClient : public CloudSpeechToText {
 public:
  struct Options {
    CaptureFactory capture;               // the microphone
    AudioPlayer player;                   // the loudspeaker
    std::function<bool()> permitted;      // the microphone permission; granted when empty
    std::filesystem::path recordingFile;  // where the last recording is kept
    double longestRecordingSeconds = 10;
    std::string endpoint;  // the service's address; none is built in
    std::string key;
  };

  CloudSpeechClient(Engine& engine, Options options);
  ~CloudSpeechClient() override;

  bool startRecording() override;
  bool stopRecording() override;
  bool playLastRecording() override;
  [[nodiscard]] bool recording() const override { return recording_; }

  // Finishes a recording that ended by itself and delivers failures; on the main thread.
  void pump();

  [[nodiscard]] static std::string base64(std::string_view bytes);

 private:
  enum class Ended { No, Stopped, Longest, Lost, NoMicrophone };
  void record(std::unique_ptr<AudioCapture> mic);
  void finish();
  void send();

  Engine& engine_;
  Options options_;
  bool recording_ = false;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<Ended> ended_{Ended::No};
  std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  std::string why_;  // what the worker found wrong
  bool hasRecording_ = false;
};

}  // namespace dolvik::speech
