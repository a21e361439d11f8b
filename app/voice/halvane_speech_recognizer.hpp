#pragma once
// Voice commands and the spoken model search of the main scene. The component drives the
// device's speech plug-in (platform/services/speech.hpp), which calls back by name on the
// component's scene object: progress events switch the status texts of the two listening
// panels, and the recognized alternatives (joined by "/::/") switch the view mode by their
// command words and go whole to the product loader's voice search.
//
// idle -> listening (StartSpeechRecognize) -> events -> results or error -> RepaintUI after
// 0.2 s -> idle. CancelSpeechRecognize returns to idle at once.

#include <optional>
#include <string>
#include <string_view>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class SpeechRecognizer;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class LoaderScriptObjectNew;

class HalvaneSpeechRecognizer : public Component {
 public:
  static constexpr int kMaxResults = 5;
  static constexpr double kRepaintDelay = 0.2;

  bool isListening = false;
  std::string message;           // the last log line
  std::string errorMessageText;  // the last error text shown to the user
  Ref<SceneObject> panelVoiceRecord;
  Ref<SceneObject> panelVoiceRecord02;
  Ref<Text> textVoiceRecord;
  Ref<Text> textVoiceRecord02;
  Ref<SceneObject> boutonRecordMenu;
  Ref<SceneObject> boutonRecordVueNav;
  Ref<LoaderScriptObjectNew> loaderScript;  // the scene's singleton when not set

  void start() override;
  void onDestroy() override;

  void StartSpeechRecognize();
  void StopSpeechRecognize();
  void CancelSpeechRecognize();

  // The plug-in's callbacks.
  void OnSpeechEvent(const std::string& e);
  void OnSpeechResults(const std::string& results);
  void OnSpeechError(const std::string& error);

  Task RepaintUI();

  // The plug-in was created at start.
  [[nodiscard]] bool speechManager() const { return speechManager_ != nullptr; }

  // The code of an event or error as the plug-in sends it: a whole number, spaces around it
  // allowed; none for anything else.
  [[nodiscard]] static std::optional<int> parseCode(std::string_view text);

  static void reflect(TypeBuilder<HalvaneSpeechRecognizer>& t);

 private:
  void say(std::string line);
  void showStatus(const std::string& text);
  [[nodiscard]] std::string localized(const char* key) const;
  void createRecognizer();
  [[nodiscard]] LoaderScriptObjectNew* loader();

  SpeechRecognizer* speechManager_ = nullptr;
};

}  // namespace dolvik::app
