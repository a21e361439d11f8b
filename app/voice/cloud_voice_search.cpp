/*
 * Ties the cloud speech service to three buttons, a running log and the catalogue. start looks the
 * service up and leaves it two callbacks; Record and Stop drive it, and its answer comes back
 * later through transcribed or failed. transcribed first searches the catalogue with every
 * alternative, then logs what was understood. While cloud_ is null, Record, Stop and Play do
 * nothing.
 */
#include "app/voice/cloud_voice_search.hpp"

#include <charconv>
#include <vector>

#include "app/catalogue/info_models.hpp"
#include "app/catalogue/loader_script_object_new.hpp"
#include "app/catalogue/model_search.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/services.hpp"
#include "platform/services/speech.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

std::string number(double v) {
  char buf[32];
  // to_chars writes the shortest digits that read back as the same double, with a point in any
  // locale; 32 characters are enough for any double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

void setInteractable(const Ref<Button>& b, bool on) {
  if (Button* button = b.get()) button->interactable = on;
}

}  // namespace

void CloudVoiceSearch::start() {
  // Without the package the buttons stay as the scene made them.
  cloud_ = optionalService<CloudSpeechToText>(engine());
  if (!cloud_) return;
  cloud_->onTranscription(*this, [this](const std::string& json) { transcribed(json); });
  cloud_->onFailure(*this, [this](const std::string& what) { failed(what); });
  // The callbacks are set before recording is offered, so no answer can come without a receiver.
  buttons(true, false, false);
}

void CloudVoiceSearch::append(const std::string& text) {
  // The log string holds the whole history and the text is only a copy of it, so logging goes on
  // when no text is set.
  log += text;
  if (Text* t = logText.get()) t->text = log;
}

void CloudVoiceSearch::buttons(bool record, bool stop, bool play) {
  setInteractable(recordButton, record);
  setInteractable(stopButton, stop);
  setInteractable(playButton, play);
}

void CloudVoiceSearch::Record() {
  // If the service refuses to start, the log and the buttons stay as they were.
  if (!cloud_ || !cloud_->startRecording()) return;
  append("Record start\n");
  buttons(false, true, false);
}

void CloudVoiceSearch::Stop() {
  if (!cloud_) return;
  // The language goes first, because stopping is what sends the recording off.
  cloud_->setLanguage(languageCode);
  // On a refusal the stop button stays enabled and can be pressed again.
  if (!cloud_->stopRecording()) return;
  hasRecording_ = true;
  append("Record complete\n");
  buttons(true, false, true);
  append("Translate start, language: " + languageCode);
}

void CloudVoiceSearch::Play() {
  if (cloud_) cloud_->playLastRecording();
}

void CloudVoiceSearch::failed(const std::string& what) {
  // Stop leaves its last line open, so a break is added before the failure: "language: fr-FR" is
  // closed first, while an empty log or a finished line gets none. The empty test must precede
  // back(), which needs a character.
  append(std::string(log.empty() || log.back() == '\n' ? "" : "\n") + "Record failed: " + what + "\n");
  // Play stays on offer if an earlier recording was completed, even when this one failed.
  buttons(true, false, hasRecording_);
}

void CloudVoiceSearch::loadMatching(const std::string& transcript) {
  // An empty transcript would be contained in every name and load the whole catalogue.
  if (transcript.empty()) return;
  // References not set in the scene are looked up at the first transcript and kept; one still
  // empty is tried again at the next.
  if (!infoModels) infoModels = engine().findObjectOfType<InfoModels>();
  if (!loaderScript) loaderScript = singletonOf<LoaderScriptObjectNew>(engine());
  if (!mocamStep) mocamStep = engine().findObjectOfType<MoveCamStep>();
  InfoModels* catalogue = infoModels.get();
  LoaderScriptObjectNew* loader = loaderScript.get();
  // The catalogue and the loader are both needed; the browser is optional and tested at its use.
  if (!catalogue || !loader) return;
  const std::string wanted = lowerCase(transcript);
  for (Gamme g : kAllGammes) {
    for (const Models& record : catalogue->groupList(g)) {
      // Both sides are in lower case and the transcript may stand anywhere in the name: "Ver"
      // would match "Nouveau Vertical".
      if (lowerCase(record.nameShort).find(wanted) == std::string::npos) continue;
      // The search does not stop at a match: each further one is handed to the loader too, in the
      // order of kAllGammes.
      loader->LoadProduct(record.namePrefabInstallToLoad);
      if (MoveCamStep* browser = mocamStep.get()) browser->LoadScreenForLoad();
    }
  }
}

void CloudVoiceSearch::transcribed(const std::string& json) {
  append("Translate complete, response: " + json);
  const std::vector<TranscriptAlternative> alternatives = parseTranscriptionResults(json);
  for (const TranscriptAlternative& a : alternatives) loadMatching(a.transcript);
  append("\nParsed response:\n");
  if (alternatives.empty()) {
    append("No transcript");
    return;
  }
  std::string best = "Best coincidence: " + alternatives.front().transcript;
  if (alternatives.front().hasConfidence) best += " [confidence: " + number(alternatives.front().confidence) + "]";
  append(best);
  std::string others;
  // The first alternative is already logged as the best. With three, "a", "b" and "c", this writes
  // "b, c"; with one, the list stays empty.
  for (std::size_t i = 1; i < alternatives.size(); ++i) {
    if (i > 1) others += ", ";
    others += alternatives[i].transcript;
  }
  append("\nOther transcripts: " + others);
}

void CloudVoiceSearch::reflect(TypeBuilder<CloudVoiceSearch>& t) {
  using S = CloudVoiceSearch;
  t.field("recordButton", &S::recordButton)
      .field("stopButton", &S::stopButton)
      .field("playButton", &S::playButton)
      .field("logText", &S::logText)
      .field("log", &S::log)
      .field("languageCode", &S::languageCode)
      .field("infoModels", &S::infoModels)
      .field("loaderScript", &S::loaderScript)
      .field("mocamStep", &S::mocamStep)
      .op("Record", &S::Record)
      .op("Stop", &S::Stop)
      .op("Play", &S::Play);
}

}  // namespace dolvik::app
