#pragma once
// The headless speech plug-in and cloud speech-to-text client: they record what the app asks
// and call back only with what a script or a test makes up. Provided under their interfaces
// and as HeadlessSpeechRecognizer and HeadlessCloudSpeechToText.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/services/speech.hpp"

namespace dolvik {

class Engine;

class HeadlessSpeechRecognizer : public SpeechRecognizer {
 public:
  explicit HeadlessSpeechRecognizer(Engine& engine) : engine_(engine) {}

  [[nodiscard]] bool available() const override { return available_; }
  // The Android plug-in it stands in for.
  [[nodiscard]] bool supportsPlatform(std::string_view platform) const override { return platform == "Android"; }
  void create(const std::string& objectName) override;
  void startListening(int maxResults, const std::string& language = {}) override;
  void stopListening() override;
  void cancel() override;
  void release() override;
  [[nodiscard]] std::string boundObject() const override { return callbacks_.boundObject(); }
  [[nodiscard]] bool listening() const override { return listening_; }

  // system speech on|off.
  void setAvailable(bool available) { available_ = available; }

  // The plug-in calls back at the next pump; false (nothing posted) while no object is bound.
  // Results and errors end listening.
  bool postEvent(int code);
  bool postResults(std::string text);
  bool postError(int code);

  // What the app asked last.
  [[nodiscard]] int maxResults() const { return maxResults_; }
  [[nodiscard]] const std::string& language() const { return language_; }
  [[nodiscard]] int listenRequests() const { return listenRequests_; }

  void pump() { callbacks_.deliver(engine_); }

 private:
  Engine& engine_;
  SpeechCallbacks callbacks_;
  bool available_ = true;
  bool listening_ = false;
  int maxResults_ = 0;
  std::string language_;
  int listenRequests_ = 0;
};

class HeadlessCloudSpeechToText : public CloudSpeechToText {
 public:
  explicit HeadlessCloudSpeechToText(Engine& engine) : engine_(engine) {}

  bool startRecording() override;
  bool stopRecording() override;
  bool playLastRecording() override;
  [[nodiscard]] bool recording() const override { return recording_; }

  // The service's reply to a recording sent: replies and recordings are paired in order, and
  // each pair is delivered at the first pump after both are there.
  void queueReply(std::string json) { replies_.push_back(std::move(json)); }
  // The microphone goes away: a recording under way ends, and the failure comes at the next
  // pump. False when nothing was being recorded.
  bool loseMicrophone();

  [[nodiscard]] int recordingsSent() const { return sent_; }
  [[nodiscard]] int playbacks() const { return playbacks_; }
  // Simulated seconds of the last recording.
  [[nodiscard]] double lastRecordingSeconds() const { return lastSeconds_; }

  void pump();

 private:
  Engine& engine_;
  bool recording_ = false;
  bool hasRecording_ = false;
  double startedAt_ = 0;
  double lastSeconds_ = 0;
  int sent_ = 0;
  int awaiting_ = 0;  // sent recordings whose reply has not come yet
  int playbacks_ = 0;
  std::deque<std::string> replies_;
  std::deque<std::string> failures_;
};

}  // namespace dolvik
