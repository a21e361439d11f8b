#pragma once
// The desktop's offline speech recognizer: pocketsphinx (the 5prealpha API of Debian 12) on
// the US English acoustic model, listening on a grammar of the catalogue's model names and the
// view commands (vocabulary.hpp), fed by the microphone (audio.hpp). It stands where the
// Android plug-in stands, calling back by name:
//   -1 when the microphone is open, -2 when speech begins, -3 when it ends (the voice activity
//   detector's silence after speech, a stop, or the longest utterance), then the results, at
//   most five alternatives joined by "/::/";
//   error 3 when there is no microphone or it goes away, 5 without the acoustic model, 6 when
//   nothing is heard in time, 7 when nothing in the grammar matched, 8 when asked to listen
//   while still listening or deciding, 9 without the microphone permission.
// Decoding runs on a worker thread; callbacks wait for the engine's pump.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/speech.hpp"
#include "platform/speech/audio.hpp"
#include "platform/speech/vocabulary.hpp"

struct ps_decoder_s;
struct cmd_ln_s;

namespace dolvik::speech {

struct SphinxOptions {
  // Holds en-us/en-us (the acoustic model) and en-us/cmudict-en-us.dict.
  std::filesystem::path modelRoot = "/usr/share/pocketsphinx/model";
  std::string modelLanguage = "en-us";
  Vocabulary vocabulary;
  // Where the grammar's dictionary file is written; a fresh temporary folder when empty.
  std::filesystem::path workDir;
};

// A decoder over one utterance at a time, on the calling thread.
class SphinxDecoder {
 public:
  ~SphinxDecoder();
  SphinxDecoder(const SphinxDecoder&) = delete;
  SphinxDecoder& operator=(const SphinxDecoder&) = delete;

  // Null, with a reason, when the model or the grammar cannot be loaded.
  static std::unique_ptr<SphinxDecoder> create(const SphinxOptions& options, std::string& error);
  // Whether the acoustic model of these options is installed.
  static bool modelInstalled(const SphinxOptions& options);

  void begin();
  // Returns whether the voice activity detector hears speech at the end of these samples.
  bool feed(const std::int16_t* samples, std::size_t count);
  // Ends the utterance: the distinct phrases recognized, best first, at most `maxResults`.
  std::vector<std::string> end(int maxResults);

  [[nodiscard]] const Grammar& grammar() const { return grammar_; }

 private:
  SphinxDecoder() = default;
  // The least loudness (RMS of 16-bit samples, about -40 dBFS) at which speech may begin.
  static constexpr double kSpeechLevel = 300;
  ps_decoder_s* ps_ = nullptr;
  bool speaking_ = false;
  cmd_ln_s* config_ = nullptr;
  bool inUtterance_ = false;
  Grammar grammar_;
};

class SphinxSpeechRecognizer : public SpeechRecognizer {
 public:
  struct Options {
    SphinxOptions decoder;
    CaptureFactory capture;           // the microphone
    std::function<bool()> permitted;  // the microphone permission; granted when empty
    std::chrono::milliseconds noSpeechTimeout{5000};
    std::chrono::milliseconds longestUtterance{10000};
  };

  SphinxSpeechRecognizer(Engine& engine, Options options);
  ~SphinxSpeechRecognizer() override;

  [[nodiscard]] bool available() const override { return installed_; }
  [[nodiscard]] bool supportsPlatform(std::string_view platform) const override { return platform == "Linux"; }
  void create(const std::string& objectName) override;
  void startListening(int maxResults, const std::string& language = {}) override;
  void stopListening() override;
  void cancel() override;
  void release() override;
  [[nodiscard]] std::string boundObject() const override { return callbacks_.boundObject(); }
  [[nodiscard]] bool listening() const override;

  void pump() { callbacks_.deliver(engine_); }

  // Seconds from the end of speech to the results of the last recognition.
  [[nodiscard]] double lastLatency() const;

 private:
  enum class State { Idle, Listening, Deciding };
  void run();
  void listenOnce(int maxResults);
  void post(const char* message, std::string argument);

  Engine& engine_;
  Options options_;
  bool installed_ = false;
  SpeechCallbacks callbacks_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::Idle;
  bool requested_ = false;
  int maxResults_ = 5;
  bool stop_ = false;
  bool cancel_ = false;
  bool quit_ = false;
  double lastLatency_ = 0;
  std::unique_ptr<SphinxDecoder> decoder_;  // the worker's, made on its first request
  std::thread worker_;
};

}  // namespace dolvik::speech
