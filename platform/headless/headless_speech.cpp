/*
 * Simulates speech input: requests only change flags and counters, and what a script makes up is
 * held until a pump hands it on. The recognizer posts into its callbacks, which need a bound
 * object, so create() has to come before startListening() or a post. The cloud client counts the
 * recordings sent and matches them in order with queued replies. Both check the microphone
 * permission through the engine before they listen or record.
 */
#include "platform/headless/headless_speech.hpp"

#include <algorithm>
#include <memory>

#include "platform/engine/engine.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

namespace {

bool microphoneGranted(Engine& engine) {
  // A platform without runtime permissions has none to ask for.
  const Permissions* p = optionalService<Permissions>(engine);
  return !p || p->granted(kMicrophonePermission);
}

}  // namespace

// ---------------------------------------------------------------- recognition plug-in

void HeadlessSpeechRecognizer::create(const std::string& objectName) {
  callbacks_.bind(objectName);
  listening_ = false;
}

void HeadlessSpeechRecognizer::startListening(int maxResults, const std::string& language) {
  // With no object bound there is nobody to tell, so the request is not even counted.
  if (!callbacks_.bound()) return;
  ++listenRequests_;
  maxResults_ = maxResults;
  language_ = language;
  // Availability is tested first: with the recognizer off and the microphone denied, the app gets
  // the client error. Either error also ends a listening begun earlier, as postError() clears the
  // flag.
  if (!available_) {
    postError(kSpeechErrorClient);
  } else if (!microphoneGranted(engine_)) {
    postError(kSpeechErrorInsufficientPermissions);
  } else {
    listening_ = true;
  }
}

void HeadlessSpeechRecognizer::stopListening() { listening_ = false; }

void HeadlessSpeechRecognizer::cancel() { listening_ = false; }

void HeadlessSpeechRecognizer::release() {
  callbacks_.unbind();
  listening_ = false;
}

bool HeadlessSpeechRecognizer::postEvent(int code) { return callbacks_.post(kOnSpeechEvent, std::to_string(code)); }

bool HeadlessSpeechRecognizer::postResults(std::string text) {
  // Listening ends only once the post is accepted; a refused post changes nothing.
  if (!callbacks_.post(kOnSpeechResults, std::move(text))) return false;
  listening_ = false;
  return true;
}

bool HeadlessSpeechRecognizer::postError(int code) {
  if (!callbacks_.post(kOnSpeechError, std::to_string(code))) return false;
  listening_ = false;
  return true;
}

// ---------------------------------------------------------------- cloud speech-to-text

bool HeadlessCloudSpeechToText::startRecording() {
  if (recording_ || !microphoneGranted(engine_)) return false;
  recording_ = true;
  startedAt_ = engine_.time().unscaledTime();
  return true;
}

bool HeadlessCloudSpeechToText::stopRecording() {
  if (!recording_) return false;
  recording_ = false;
  hasRecording_ = true;
  lastSeconds_ = engine_.time().unscaledTime() - startedAt_;
  ++sent_;
  // Unlike sent_, a running total, this falls again as replies are delivered.
  ++awaiting_;
  return true;
}

bool HeadlessCloudSpeechToText::playLastRecording() {
  if (!hasRecording_) return false;
  ++playbacks_;
  return true;
}

bool HeadlessCloudSpeechToText::loseMicrophone() {
  if (!recording_) return false;
  recording_ = false;
  failures_.push_back("the microphone went away while recording");
  return true;
}

void HeadlessCloudSpeechToText::pump() {
  // The count is fixed beforehand, so a failure added by a handler waits for the next pump.
  for (std::size_t n = failures_.size(); n > 0; --n) {
    std::string what = std::move(failures_.front());
    failures_.pop_front();
    deliverFailure(what);
  }
  // Only the pairs complete when the pump began: a handler may send another recording.
  for (std::size_t n = std::min(static_cast<std::size_t>(awaiting_), replies_.size()); n > 0; --n) {
    // Taken off the queue before delivery, since the handler may queue more. With two recordings
    // awaiting and three replies, two are delivered and the third stays for a later recording.
    std::string reply = std::move(replies_.front());
    replies_.pop_front();
    --awaiting_;
    deliverTranscription(reply);
  }
}

void installHeadlessSpeech(Engine& engine, const HeadlessPlatform::Options& /*options*/) {
  Services& services = engine.services();
  auto recognizer = std::make_shared<HeadlessSpeechRecognizer>(engine);
  services.provide<SpeechRecognizer>(recognizer);
  services.provide<HeadlessSpeechRecognizer>(recognizer);
  auto cloud = std::make_shared<HeadlessCloudSpeechToText>(engine);
  services.provide<CloudSpeechToText>(cloud);
  services.provide<HeadlessCloudSpeechToText>(cloud);
  // The lambda shares ownership, so the object lives as long as its pump is kept.
  services.addPump([recognizer] { recognizer->pump(); });
  services.addPump([cloud] { cloud->pump(); });
}

}  // namespace dolvik
