#pragma once
// The cloud voice search: three buttons record the microphone, stop (the recording then goes
// to the cloud speech-to-text service) and play the last recording back. The service's reply
// loads, transcript by transcript and group by group (Dolvik, Mirel, Ovra, Kesta), every model
// whose short name contains the transcript, case aside; the product loader keeps the first and
// drops the others while it is pending. A log text follows each step.
//
// Buttons: at start only record; while recording only stop; after a recording record and play.

#include <string>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Button;
class CloudSpeechToText;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class InfoModels;
class LoaderScriptObjectNew;
class MoveCamStep;

class CloudVoiceSearch : public Component {
 public:
  Ref<Button> recordButton;
  Ref<Button> stopButton;
  Ref<Button> playButton;
  Ref<Text> logText;
  std::string log;                          // what the log text shows
  std::string languageCode = "fr-FR";       // asked of the service
  Ref<InfoModels> infoModels;               // the scene's catalogue when not set
  Ref<LoaderScriptObjectNew> loaderScript;  // the scene's singleton when not set
  Ref<MoveCamStep> mocamStep;               // the scene's browser when not set

  void start() override;

  void Record();
  void Stop();
  void Play();

  static void reflect(TypeBuilder<CloudVoiceSearch>& t);

 private:
  void append(const std::string& text);
  void buttons(bool record, bool stop, bool play);
  void transcribed(const std::string& json);
  void failed(const std::string& what);
  void loadMatching(const std::string& transcript);

  CloudSpeechToText* cloud_ = nullptr;
  bool hasRecording_ = false;
};

}  // namespace dolvik::app
