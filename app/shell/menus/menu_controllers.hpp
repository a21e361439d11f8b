#pragma once
// Menu logic that is not a slide: the interactive icons of the house, the nine-step strip of
// the creation menu, the menu scenes' loaders and quit controls, the studio's contact links,
// and the frame rate of the menu scene.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

// Icons tagged "iconChange": shown within 5 m of the main camera and facing it; a press on
// one sends it `ShowMenu`.
class GroupIconTouch : public Component {
 public:
  static constexpr float kShowDistance = 5.0f;
  static constexpr const char* kIconTag = "iconChange";

  std::vector<Ref<SceneObject>> allIcon;
  std::int32_t layer = -1;

  void start() override;
  void update() override;

  static void reflect(TypeBuilder<GroupIconTouch>& t);
};

class ProcessusCreationMenu : public Component {
 public:
  static constexpr std::int32_t kSteps = 9;

  std::int32_t level = 0;
  std::vector<Ref<SceneObject>> rondStep;
  Ref<SceneObject> rondStepSelection;
  std::vector<Ref<SceneObject>> Panel;
  Ref<SceneObject> panelSlide;

  void update() override;
  void ChangeLevelUP();
  void ChangeLevelDown();
  void ChangePanel();

  static void reflect(TypeBuilder<ProcessusCreationMenu>& t);
};

class MenuController : public Component {
 public:
  std::string levelToLoad;
  Ref<SceneObject> groupSelectionModeStart;

  void LoadLevel();
  void QuitApp();
  void StartButton();

  static void reflect(TypeBuilder<MenuController>& t);
};

class MenuControllerUI : public Component {
 public:
  void update() override;
  void EmailToTavrelle();
  void Website();
  void QuiApplication();

  static void reflect(TypeBuilder<MenuControllerUI>& t);

 private:
  void openSetting(const char* key, const std::string& prefix);
};

class TagetrameRate : public Component {
 public:
  static constexpr int kFrameRate = 120;

  void start() override;

  static void reflect(TypeBuilder<TagetrameRate>& t);
};

class MenuManagerARCHI : public Component {
 public:
  void LoadVisite();

  static void reflect(TypeBuilder<MenuManagerARCHI>& t);
};

}  // namespace dolvik::app
