#pragma once
// Speech: the device's recognition plug-in, which calls back by name on a scene object, and a
// cloud speech-to-text client that records from the microphone and sends the recording for
// transcription. Both need the microphone permission (kMicrophonePermission, through the
// Permissions service; a platform without one has no runtime permissions to ask for).
//
// The plug-in's callbacks arrive as named messages with one text argument, at the pump, on the
// active object of the bound name:
//   OnSpeechEvent(code)      the recognizer's progress (ready, speech began, ended, ...)
//   OnSpeechResults(text)    the alternatives, best first, joined by "/::/"
//   OnSpeechError(code)      the recognizer's error number; listening has ended
//
//   recognizer->create(object().name());
//   recognizer->startListening(5);

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/services/component_callbacks.hpp"
#include "platform/services/device.hpp"

namespace dolvik {

class Component;
class Engine;

inline constexpr std::string_view kSpeechAlternativesSeparator = "/::/";

inline constexpr const char* kOnSpeechEvent = "OnSpeechEvent";
inline constexpr const char* kOnSpeechResults = "OnSpeechResults";
inline constexpr const char* kOnSpeechError = "OnSpeechError";

// Error numbers the recognizer reports itself (the others come from the platform's service).
inline constexpr int kSpeechErrorClient = 5;                   // no recognition service
inline constexpr int kSpeechErrorInsufficientPermissions = 9;  // no microphone permission

std::string joinSpeechAlternatives(const std::vector<std::string>& alternatives);
// Empty parts are kept: "a/::/" is {"a", ""}. An empty text has no alternatives.
std::vector<std::string> splitSpeechAlternatives(std::string_view text);

// The plug-in's side of callbacks by name: what was posted (from any thread) waits for the
// next delivery on the main thread.
class SpeechCallbacks {
 public:
  void bind(std::string objectName);
  // Forgets the name and whatever was not delivered yet.
  void unbind();
  [[nodiscard]] std::string boundObject() const;
  [[nodiscard]] bool bound() const;
  // False (and nothing is posted) while no object is bound.
  bool post(std::string message, std::string argument);
  // Sends the messages posted so far, in order, to the active object of the bound name; with
  // no such object they are dropped, as the platform drops messages to absent objects.
  void deliver(Engine& engine);

 private:
  mutable std::mutex mutex_;
  std::string object_;
  std::uint64_t binding_ = 0;  // changes with every bind and unbind
  std::deque<std::pair<std::string, std::string>> queue_;
};

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;

  // A recognition service is present on the device.
  [[nodiscard]] virtual bool available() const = 0;
  // The plug-in works on the running platform of that name (SystemInfo::platform).
  [[nodiscard]] virtual bool supportsPlatform(std::string_view platform) const = 0;
  // Creates the recognizer, calling back on the scene object of that name; replaces an
  // earlier one.
  virtual void create(const std::string& objectName) = 0;
  // An empty language is the device's own. Without a service the plug-in answers with
  // error kSpeechErrorClient, without the permission with kSpeechErrorInsufficientPermissions.
  virtual void startListening(int maxResults, const std::string& language = {}) = 0;
  // Stops listening: what was heard is recognized and delivered.
  virtual void stopListening() = 0;
  // Stops listening and drops what was heard.
  virtual void cancel() = 0;
  // Destroys the recognizer: no callbacks come after this, not even those already posted.
  virtual void release() = 0;
  [[nodiscard]] virtual std::string boundObject() const = 0;  // empty when none
  [[nodiscard]] virtual bool listening() const = 0;
};

// One alternative of a transcription reply.
struct TranscriptAlternative {
  std::string transcript;
  double confidence = 0;
  bool hasConfidence = false;  // the reply gave one
};

// The alternatives of the first result of a reply
//   {"results": [{"alternatives": [{"transcript": "...", "confidence": 0.9}]}]}
// in order; empty when the reply has none or is not such JSON. An alternative without a
// confidence reads 0.
std::vector<TranscriptAlternative> parseTranscription(std::string_view json);
// The same for every result of the reply, result by result (a service cuts a long recording
// into several results).
std::vector<TranscriptAlternative> parseTranscriptionResults(std::string_view json);

class CloudSpeechToText {
 public:
  using Handler = std::function<void(const std::string& json)>;
  using HandlerId = ComponentCallbacks<const std::string&>::Id;

  virtual ~CloudSpeechToText() = default;

  // The language the service is asked to transcribe ("fr-FR"); empty is the service's default.
  void setLanguage(std::string code) { language_ = std::move(code); }
  [[nodiscard]] const std::string& language() const { return language_; }

  // False without the microphone permission, or while recording already.
  virtual bool startRecording() = 0;
  // Ends the recording and sends it for transcription; the reply comes to the handlers at a
  // later pump. False when nothing was being recorded.
  virtual bool stopRecording() = 0;
  // False when there is no recording yet.
  virtual bool playLastRecording() = 0;
  [[nodiscard]] virtual bool recording() const = 0;

  // The reply to each recording sent, as the service's JSON text (see parseTranscription),
  // to every handler. A handler belongs to its component and goes with it.
  HandlerId onTranscription(Component& owner, Handler handler);
  // A recording or a transcription that failed (the microphone went away, the service did not
  // answer): what went wrong, as one line. Recording has ended; nothing more comes of it.
  HandlerId onFailure(Component& owner, Handler handler);
  bool removeHandler(HandlerId id);

 protected:
  // What a handler throws is diagnosed on its component's engine.
  void deliverTranscription(const std::string& json);
  void deliverFailure(const std::string& what);

 private:
  ComponentCallbacks<const std::string&> handlers_;
  ComponentCallbacks<const std::string&> failureHandlers_;
  HandlerId nextId_ = 1;
  std::string language_;
};

}  // namespace dolvik
