#pragma once
// Menus and panels that slide in and out: the burger menu with its black overlay, the
// navigation slide menu and the tutorial, the credits, the banners dimmed while a tool is
// active, the menu shown after the intro cameras, the tutorial's steps, and small helpers
// (a fade played on show and hide, a hide button, a touch hint that goes by itself).
// Their motions are tweens of one local coordinate, eased in and out exponentially.

#include <cstdint>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Animation;
class Camera;
class CanvasGroup;
class Image;
}  // namespace dolvik

namespace dolvik::app {

class MoveCamStep;

class MenuBurgerHalvane : public Component {
 public:
  static constexpr float kSlideSeconds = 0.5f;
  static constexpr float kOpenX = -45;
  static constexpr float kClosedX = -760;
  static constexpr float kOverlayAlpha = 0.5f;

  Ref<SceneObject> menuBurger;
  Ref<Image> imageOverlay;
  Ref<SceneObject> boutonClose;
  Ref<Camera> camGalery3D;
  Ref<Camera> camGalery3DBis;
  std::int32_t seeNothingLayerMask = 0;
  std::int32_t layerCamGaleryA = 0;
  std::int32_t layerCamGaleryB = 0;
  std::int32_t layerCamGalerySeeHouseA = 0;
  std::int32_t layerCamGalerySeeHouseB = 0;
  Ref<MoveCamStep> movecamStep;

  void OpenMenuBurger(bool open);
  void FadeBlackOverlay(float o);
  void CamSeeNormal();
  Task DelayClose();

  static void reflect(TypeBuilder<MenuBurgerHalvane>& t);

 private:
  void masks(std::int32_t a, std::int32_t b);
  void fadeTo(float alpha);
};

class UserNav : public Component {
 public:
  static constexpr float kMenuSeconds = 0.4f;
  static constexpr float kTutoSeconds = 0.6f;
  static constexpr double kTutoHideSeconds = 0.65;

  Ref<SceneObject> menuSlide;
  Ref<SceneObject> ecranTuto;

  void start() override;
  void BackMenu();
  void MenuOpen(bool value);
  void BackTuto();
  void CloseTuto();
  Task DelayHide();

  static void reflect(TypeBuilder<UserNav>& t);
};

class CreditScriptMove : public Component {
 public:
  static constexpr float kSeconds = 0.5f;

  void CreditOpen(bool active);
  Task DelayClose();

  static void reflect(TypeBuilder<CreditScriptMove>& t);
};

class HideEcran : public Component {
 public:
  static constexpr float kDimmedAlpha = 0.6f;

  Ref<SceneObject> GO;
  Ref<CanvasGroup> canvasBandoBas;
  Ref<CanvasGroup> canvasBandoUp;

  void Hide();
  void DesactiveSlide();
  void ActivSlide();

  static void reflect(TypeBuilder<HideEcran>& t);

 private:
  void banners(bool takeTouches, float alpha);
};

class ShowMENU : public Component {
 public:
  Ref<SceneObject> menuUI;
  Ref<SceneObject> CameraPOI;
  Ref<SceneObject> CameraIntro;

  void start() override;
  void ShowUI();

  static void reflect(TypeBuilder<ShowMENU>& t);
};

class ShowTutoNextBack : public Component {
 public:
  Ref<SceneObject> tutoNext;
  Ref<SceneObject> tutoBack;
  Ref<SceneObject> tutoEnCours;

  void NextTuto();
  void BackTuto();

  static void reflect(TypeBuilder<ShowTutoNextBack>& t);
};

class TouchScreenStart : public Component {
 public:
  static constexpr double kShownSeconds = 3.0;

  void start() override;
  Task DelayHide();

  static void reflect(TypeBuilder<TouchScreenStart>& t);
};

class FadeBlack : public Component {
 public:
  Ref<Animation> anim;

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<FadeBlack>& t);
};

class HideObject : public Component {
 public:
  Ref<SceneObject> GO;

  void Hide();

  static void reflect(TypeBuilder<HideObject>& t);
};

}  // namespace dolvik::app
