/*
 * Drives the device's speech plug-in and turns its callbacks into status texts, view changes and a
 * model search. start asks for the microphone and creates the recognizer; speechManager_ is set
 * only if that succeeds, and starting, stopping and cancelling a session all depend on it. Results
 * and errors both end in the RepaintUI task, which restores the idle interface after a short wait.
 * isListening guards against a second start and is cleared by a stop, a cancel or that task.
 */
#include "app/voice/halvane_speech_recognizer.hpp"

#include <charconv>
#include <vector>

#include "app/catalogue/loader_script_object_new.hpp"
#include "app/shell/scene_texts.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/services/speech.hpp"
#include "platform/services/text_lookup.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

// These texts double as lookup keys and are shown as they stand when there is no lookup. The
// spelling is therefore part of the key, that of kNoMatch included: changing it asks for another
// entry.
constexpr const char* kSpeakNow = "PARLEZ MAINTENANT";
constexpr const char* kListening = "ECOUTE EN COURS";
constexpr const char* kSearching = "RECHERCHE EN COURS";
constexpr const char* kNoMatch = "No Match founded";

// The command words, tested in this order on every alternative: the last one found decides.
struct Command {
  const char* word;
  const char* view;  // the view-mode controller's operation
};
// A word is compared byte for byte, case included, and may stand anywhere in the alternative.
constexpr Command kCommands[] = {
    {"gyro", "ViewGYRO"},
    {"ra", "ViewAR"},
    {"réalité augmentée", "ViewAR"},
    {"3d", "View3D"},
};

struct ErrorText {
  int code;
  const char* log;    // null: nothing logged
  const char* shown;  // null: the text shown stays; else a key or a text
  bool localizedShown;
};
// An entry without a shown text leaves errorMessageText alone, so the previous error's text
// appears again: code 8 after code 6 still shows "NO SPEECH INPUT".
constexpr ErrorText kErrors[] = {
    {1, "A network timeout occured. Make sure the device has internet access.", nullptr, false},
    {2, "A network error occured. Make sure the device has internet access.", nullptr, false},
    {3, "Error during recording the audio.", "ERROR DURING RECORDING. TRY AGAIN", false},
    {4, "Server sends error status.", nullptr, false},
    {5, "Error on the client side.", nullptr, false},
    {6, nullptr, "NO SPEECH INPUT", false},
    {7, "No recognition result matched.", kNoMatch, true},
    {8, "Speech recognizer service is busy.", nullptr, false},
    {9, "Insufficient permissions. Do the RECORD_AUDIO and INTERNET permissions have been added to the manifest?",
     nullptr, false},
    {-1, "Speech recognizer is not initialized.", nullptr, false},
};

void showObject(const Ref<SceneObject>& obj, bool active) { setActiveIfPresent(obj, active); }

}  // namespace

// Trims blanks and line ends, then demands that the number fill the rest: " 7\n" gives 7, while
// "7a", "+7", an empty text and a number too large for an int give none.
std::optional<int> HalvaneSpeechRecognizer::parseCode(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

void HalvaneSpeechRecognizer::say(std::string line) {
  // The line must be written before it is moved into message, as the move leaves it without a
  // dependable content.
  engine().log().write(line);
  message = std::move(line);
}

std::string HalvaneSpeechRecognizer::localized(const char* key) const {
  // Without a text lookup the key is shown.
  const TextLookup* lookup = sceneTexts(engine());
  return lookup ? lookup->get(key) : std::string(key);
}

// Both panels get the same text, so it does not matter which of them is in view.
void HalvaneSpeechRecognizer::showStatus(const std::string& text) {
  if (Text* t = textVoiceRecord.get()) t->text = text;
  if (Text* t = textVoiceRecord02.get()) t->text = text;
}

LoaderScriptObjectNew* HalvaneSpeechRecognizer::loader() {
  // The singleton is looked up when first needed and kept. The result can still be null, and the
  // caller has to test it.
  if (!loaderScript) loaderScript = singletonOf<LoaderScriptObjectNew>(engine());
  return loaderScript.get();
}

void HalvaneSpeechRecognizer::start() {
  // A platform without runtime permissions has none to ask for; the answer is not waited for,
  // since listening without it ends in the plug-in's permission error.
  if (Permissions* p = optionalService<Permissions>(engine()); p && !p->granted(kMicrophonePermission)) {
    p->request(kMicrophonePermission, [](bool) {});
  }
  createRecognizer();
}

void HalvaneSpeechRecognizer::createRecognizer() {
  const SystemInfo* system = requiredService<SystemInfo>(engine());
  // A platform without the plug-in has no recognizer at all.
  SpeechRecognizer* recognizer = optionalService<SpeechRecognizer>(engine());
  // A missing system service, a missing plug-in and an unsupported platform all end in the same
  // message.
  if (!system || !recognizer || !recognizer->supportsPlatform(system->platform)) {
    say("Speech recognition is only available on Android platform.");
    return;
  }
  if (!recognizer->available()) {
    say("Speech recognition is not available on this device.");
    return;
  }
  // The plug-in calls back to the scene object of this name, and onDestroy compares the same name,
  // so the object must not be renamed in between.
  recognizer->create(object().name());
  // Set only after every test has passed: a non-null pointer means that the recognizer was
  // created.
  speechManager_ = recognizer;
}

void HalvaneSpeechRecognizer::onDestroy() {
  // Another scene's recognizer may have taken the plug-in since.
  if (speechManager_ && speechManager_->boundObject() == object().name()) speechManager_->release();
  speechManager_ = nullptr;
}

void HalvaneSpeechRecognizer::StartSpeechRecognize() {
  // A second press during a session does nothing. After a result this lasts until RepaintUI has
  // cleared isListening, unless a stop cleared it before.
  if (!speechManager_ || isListening) return;
  speechManager_->startListening(kMaxResults);
  isListening = true;
  showObject(panelVoiceRecord, true);
  showObject(panelVoiceRecord02, true);
  showObject(boutonRecordMenu, false);
  showStatus(localized(kSpeakNow));
}

// Ends the recording but leaves the panels open; they close in RepaintUI once the results or an
// error have come in.
void HalvaneSpeechRecognizer::StopSpeechRecognize() {
  if (!speechManager_ || !isListening) return;
  speechManager_->stopListening();
  isListening = false;
}

void HalvaneSpeechRecognizer::CancelSpeechRecognize() {
  if (speechManager_ && isListening) {
    speechManager_->cancel();
    isListening = false;
  }
  // This part runs even without a recognizer or a session, so cancelling always closes the panels.
  showObject(panelVoiceRecord, false);
  showObject(panelVoiceRecord02, false);
  showObject(boutonRecordMenu, true);
  // Here the button's parent is shown, whereas RepaintUI shows the button itself.
  if (SceneObject* b = boutonRecordVueNav.get(); b && b->parent()) b->parent()->setActive(true);
}

void HalvaneSpeechRecognizer::OnSpeechEvent(const std::string& e) {
  const std::optional<int> code = parseCode(e);
  if (!code) {
    // A plug-in that sends anything but a number is ignored rather than trusted.
    say("Speech event ignored, not a number: \"" + e + "\"");
    return;
  }
  // Event codes and error codes are separate sets: -1 means ready here, but not initialized in
  // kErrors.
  switch (*code) {
    case -1:
      say("Ready for speech");
      showStatus(localized(kSpeakNow));
      break;
    case -2:
      say("User started speaking");
      showStatus(localized(kListening));
      break;
    case -3:
      say("User stopped speaking");
      showStatus(localized(kSearching));
      break;
    default:
      // Other numbers are dropped without a log line or a change of text.
      break;
  }
}

void HalvaneSpeechRecognizer::OnSpeechResults(const std::string& results) {
  const std::vector<std::string> pieces = splitSpeechAlternatives(results);
  // The view controller is reached by name, and its operations as well, so this code needs no
  // header of its class.
  Component* views = namedSingleton(engine(), "SceneManagerCatalogueAR");
  for (const std::string& piece : pieces) {
    for (const Command& c : kCommands) {
      // There is no break, so every word found makes its call: "gyro 3d" calls ViewGYRO, then
      // View3D, and the later call has the last word. The same holds from one alternative to the
      // next.
      if (piece.find(c.word) != std::string::npos) callNamed(views, c.view);
    }
  }
  std::string line = "Speech results:\n   ";
  // Each alternative gets an indented line of its own under the heading.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) line += "\n   ";
    line += pieces[i];
  }
  say(std::move(line));
  if (LoaderScriptObjectNew* l = loader()) l->SearchModelByVoice(results);
  // The task is started by name, so this string, the one in OnSpeechError and the one in reflect
  // must change together.
  startTask("RepaintUI");
  if (SceneObject* b = boutonRecordVueNav.get(); b && b->parent()) b->parent()->setActive(true);
}

void HalvaneSpeechRecognizer::OnSpeechError(const std::string& error) {
  const std::optional<int> code = parseCode(error);
  if (!code) {
    // Listening has ended all the same: the interface goes back to idle as for any error.
    say("Speech error code not a number: \"" + error + "\"");
  } else {
    // The first entry with the code is used. A code not in the table, such as 42, logs nothing and
    // keeps the old text, yet the interface still goes back to idle.
    for (const ErrorText& t : kErrors) {
      if (t.code != *code) continue;
      if (t.log) say(t.log);
      if (t.shown) errorMessageText = t.localizedShown ? localized(t.shown) : std::string(t.shown);
      break;
    }
  }
  // The text stays in view for kRepaintDelay, until RepaintUI hides the panels.
  showStatus(errorMessageText);
  startTask("RepaintUI");
}

Task HalvaneSpeechRecognizer::RepaintUI() {
  // What follows runs after the delay, when a scene object may have gone; the references are
  // therefore read only now.
  co_await wait(kRepaintDelay);
  showObject(panelVoiceRecord, false);
  showObject(panelVoiceRecord02, false);
  showObject(boutonRecordMenu, true);
  if (SceneObject* b = boutonRecordVueNav.get(); b && !b->activeSelf()) b->setActive(true);
  // Cleared last, so that a new session cannot start before the idle interface is back, unless a
  // stop has already cleared it.
  isListening = false;
}

void HalvaneSpeechRecognizer::reflect(TypeBuilder<HalvaneSpeechRecognizer>& t) {
  using S = HalvaneSpeechRecognizer;
  // speechManager is given by its getter alone. The operation names count as well as the fields:
  // the plug-in finds OnSpeechEvent, OnSpeechResults and OnSpeechError by name.
  t.property("speechManager", &S::speechManager)
      .field("isListening", &S::isListening)
      .field("message", &S::message)
      .field("errorMessageText", &S::errorMessageText)
      .field("panelVoiceRecord", &S::panelVoiceRecord)
      .field("panelVoiceRecord02", &S::panelVoiceRecord02)
      .field("textVoiceRecord", &S::textVoiceRecord)
      .field("textVoiceRecord02", &S::textVoiceRecord02)
      .field("boutonRecordMenu", &S::boutonRecordMenu)
      .field("boutonRecordVueNav", &S::boutonRecordVueNav)
      .field("loaderScript", &S::loaderScript)
      .op("StartSpeechRecognize", &S::StartSpeechRecognize)
      .op("StopSpeechRecognize", &S::StopSpeechRecognize)
      .op("CancelSpeechRecognize", &S::CancelSpeechRecognize)
      .op("OnSpeechEvent", &S::OnSpeechEvent)
      .op("OnSpeechResults", &S::OnSpeechResults)
      .op("OnSpeechError", &S::OnSpeechError)
      .op("RepaintUI", &S::RepaintUI);
}

}  // namespace dolvik::app
