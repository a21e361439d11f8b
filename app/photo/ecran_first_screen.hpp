#pragma once
// The first-use onboarding: a few introduction texts, then three steps that take the company,
// the salesperson's name and the user's height, each with its skip button; the fourth step
// marks the onboarding done (`firstUse` = 1) and loads the main scene through the loading
// screen. The validation, skip and step buttons are wired to ValidStep0N() and Step(N) in the
// scene; the skips move on without storing anything.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Animator;
class Button;
class Image;
class InputField;
class Slider;
class Sprite;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class EcranFirstScreen : public Component {
 public:
  static constexpr int kFrameRate = 60;

  // ---- The three steps ----
  Ref<SceneObject> panelStep01;
  Ref<SceneObject> panelStep02;
  Ref<SceneObject> panelStep03;
  Ref<SceneObject> boutonIgnorer01;
  Ref<SceneObject> boutonIgnorer02;
  Ref<SceneObject> boutonIgnorer03;
  Ref<Image> image;  // the progress picture
  std::shared_ptr<Sprite> rond01;
  std::shared_ptr<Sprite> rond02;
  std::shared_ptr<Sprite> rond03;
  Ref<Button> boutonRond01;
  Ref<Button> boutonRond02;
  Ref<Button> boutonRond03;

  // ---- What the user enters ----
  Ref<InputField> inputSociete;
  Ref<InputField> inputCommercial;
  Ref<Slider> sliderTaille;
  std::string societe;
  std::string commercial;
  Ref<Text> hauteurText;
  float hauteurUser = 0;  // centimetres; stays 0 until the slider moves
  Ref<SceneObject> loading;

  // ---- The introduction ----
  Ref<SceneObject> Text00;
  Ref<SceneObject> Text01;
  Ref<SceneObject> Text02;
  Ref<SceneObject> Text03;
  Ref<SceneObject> Text04;
  std::int32_t levelText = 0;
  Ref<SceneObject> fleche;
  Ref<Animator> animMenu;
  Ref<Button> boutonBack;

  void start() override;

  void ValidStep01();
  void ValidStep02();
  void ValidStep03();
  void OnSlideChanged(float value);
  void Step(std::int32_t number);
  void ShowPanel();
  void End();
  void NextText();
  void BackText();
  void ChangeText();
  void Nextscreen();

  static void reflect(TypeBuilder<EcranFirstScreen>& t);

 private:
  void hideIntroTexts();
};

}  // namespace dolvik::app
