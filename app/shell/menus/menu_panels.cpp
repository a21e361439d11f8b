/*
 * Shows and hides panels by pairing a named tween with a delayed task. Closing starts the slide
 * and a task that deactivates the panel once the slide has had time to finish; opening first stops
 * that task, so a late hide cannot undo it. Tween names carry the component's address, which lets
 * a new motion replace its own predecessor and no other component's. The remaining components
 * switch objects on or off, dim the banners or play an animation, with no tween involved.
 */
#include "app/shell/menus/menu_panels.hpp"

#include "app/catalogue/move_cam_step.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/engine/engine.hpp"
#include "platform/media/animation.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/tween/tweens.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

namespace {

// Slides an object along one local axis, keeping the other two; a slide of the same name still
// running is stopped first, so a quick second press does not fight the first.
void slide(SceneObject& obj, int axis, float to, float seconds, const std::string& name) {
  Tweens& tweens = obj.engine().tweens();
  tweens.stopByName(name);
  // Read after the old tween is stopped, so the new slide starts from wherever the object was
  // halted, and only the chosen coordinate differs in the goal.
  Vec3 p = obj.localPosition();
  p[axis] = to;
  tweens.moveTo(obj, p, TweenParams().setName(name).setTime(seconds).setEase(Ease::easeInOutExpo).setLocal());
}

// The address keeps two live components of one type from stopping each other's tweens, and the
// leading word keeps the motions of a single component apart, such as the burger's slide and its
// overlay fade.
std::string tweenName(const Component& c, const char* what) {
  return std::string(what) + "#" + std::to_string(reinterpret_cast<std::uintptr_t>(&c));
}

}  // namespace

// ---------------------------------------------------------------- MenuBurgerHalvane

void MenuBurgerHalvane::masks(std::int32_t a, std::int32_t b) {
  if (Camera* c = camGalery3D.get()) c->cullingMask = a;
  if (Camera* c = camGalery3DBis.get()) c->cullingMask = b;
}

// Starts from the overlay's present alpha, not from a fixed end, so a reversal midway does not
// jump: closing at 0.3 fades from 0.3 to 0. The tween hands its values to FadeBlackOverlay by
// name, so that string and the operation listed in reflect must stay the same.
void MenuBurgerHalvane::fadeTo(float alpha) {
  Image* overlay = imageOverlay.get();
  if (!overlay) return;
  Tweens& tweens = engine().tweens();
  const std::string name = tweenName(*this, "BurgerOverlay");
  tweens.stopByName(name);
  tweens.valueTo(object(), overlay->color.a, alpha,
                 TweenParams().setName(name).setTime(kSlideSeconds).setOnUpdate("FadeBlackOverlay", &object()));
}

// Opening also blanks both gallery cameras through their masks. Closing does not restore them:
// that is left to CamSeeNormal, which has to be called separately.
void MenuBurgerHalvane::OpenMenuBurger(bool open) {
  SceneObject* menu = menuBurger.get();
  if (open) {
    // A close still under way must not hide the menu just opened again.
    stopTask("DelayClose");
    masks(seeNothingLayerMask, seeNothingLayerMask);
    setActiveIfPresent(boutonClose, true);
    if (Image* overlay = imageOverlay.get()) {
      // Both switches are needed: DelayClose disables only the image, while its object may have
      // been inactive from the start.
      overlay->object().setActive(true);
      overlay->setEnabled(true);
    }
    fadeTo(kOverlayAlpha);
    // Hidden by the last close: shown again, or it would slide in unseen.
    if (menu) menu->setActive(true);
    if (menu) slide(*menu, 0, kOpenX, kSlideSeconds, tweenName(*this, "BurgerMenu"));
  } else {
    fadeTo(0);
    if (menu) slide(*menu, 0, kClosedX, kSlideSeconds, tweenName(*this, "BurgerMenu"));
    // A second close replaces the pending task, so the wait counts from the latest slide.
    stopTask("DelayClose");
    startTask("DelayClose", DelayClose());
  }
}

// Waits as long as the slide and fade last, so the menu is hidden only when it should have reached
// x -760.
Task MenuBurgerHalvane::DelayClose() {
  co_await wait(kSlideSeconds);
  if (Image* overlay = imageOverlay.get()) overlay->setEnabled(false);
  setActiveIfPresent(boutonClose, false);
  setActiveIfPresent(menuBurger, false);
}

void MenuBurgerHalvane::FadeBlackOverlay(float o) {
  if (Image* overlay = imageOverlay.get()) overlay->color = Color{0, 0, 0, o};
}

// Without a browser the masks are those of the plain gallery, as when its house mode is off.
void MenuBurgerHalvane::CamSeeNormal() {
  const MoveCamStep* browser = movecamStep.get();
  if (browser && browser->galeryHouse3DMode) {
    masks(layerCamGalerySeeHouseA, layerCamGalerySeeHouseB);
  } else {
    masks(layerCamGaleryA, layerCamGaleryB);
  }
}

void MenuBurgerHalvane::reflect(TypeBuilder<MenuBurgerHalvane>& t) {
  using M = MenuBurgerHalvane;
  t.field("menuBurger", &M::menuBurger)
      .field("imageOverlay", &M::imageOverlay)
      .field("boutonClose", &M::boutonClose)
      .field("camGalery3D", &M::camGalery3D)
      .field("camGalery3DBis", &M::camGalery3DBis)
      .field("seeNothingLayerMask", &M::seeNothingLayerMask)
      .field("layerCamGaleryA", &M::layerCamGaleryA)
      .field("layerCamGaleryB", &M::layerCamGaleryB)
      .field("layerCamGalerySeeHouseA", &M::layerCamGalerySeeHouseA)
      .field("layerCamGalerySeeHouseB", &M::layerCamGalerySeeHouseB)
      .field("movecamStep", &M::movecamStep)
      .op("OpenMenuBurger", &M::OpenMenuBurger)
      .op("FadeBlackOverlay", &M::FadeBlackOverlay)
      .op("CamSeeNormal", &M::CamSeeNormal)
      .op("DelayClose", &M::DelayClose);
}

// ---------------------------------------------------------------- UserNav

void UserNav::start() { engine().time().setTimeScale(1); }

void UserNav::BackMenu() { engine().loadScene("MenuRUVA"); }

// Slides between x -73 when open and -400 when closed. Unlike the burger menu, the object is not
// deactivated after closing.
void UserNav::MenuOpen(bool value) {
  if (SceneObject* menu = menuSlide.get())
    slide(*menu, 0, value ? -73.0f : -400.0f, kMenuSeconds, tweenName(*this, "NavSlide"));
}

void UserNav::BackTuto() {
  SceneObject* tuto = ecranTuto.get();
  if (!tuto) return;
  // Called back while it closes: the close must not hide it afterwards.
  stopTask("DelayHide");
  // A slide still running would go on carrying the panel down towards y -800 after it is put back
  // at zero below.
  engine().tweens().stopByName(tweenName(*this, "Tuto"));
  tuto->setActive(true);
  tuto->setLocalPosition(Vec3(0));
}

void UserNav::CloseTuto() {
  // Stored at once, before the slide ends, so the tutorial counts as closed even if the scene is
  // left during the motion.
  prefs(engine()).setInt(keys::tuto, 1);
  if (SceneObject* tuto = ecranTuto.get()) slide(*tuto, 1, -800, kTutoSeconds, tweenName(*this, "Tuto"));
  stopTask("DelayHide");
  startTask("DelayHide", DelayHide());
}

// The wait of 0.65 s outlasts the 0.6 s slide by 0.05 s, so the panel is not cut off while still
// moving.
Task UserNav::DelayHide() {
  co_await wait(kTutoHideSeconds);
  setActiveIfPresent(ecranTuto, false);
}

void UserNav::reflect(TypeBuilder<UserNav>& t) {
  t.field("menuSlide", &UserNav::menuSlide)
      .field("ecranTuto", &UserNav::ecranTuto)
      .op("BackMenu", &UserNav::BackMenu)
      .op("MenuOpen", &UserNav::MenuOpen)
      .op("BackTuto", &UserNav::BackTuto)
      .op("CloseTuto", &UserNav::CloseTuto)
      .op("DelayHide", &UserNav::DelayHide);
}

// ---------------------------------------------------------------- CreditScriptMove

void CreditScriptMove::CreditOpen(bool active) {
  // The credits hide their own object, so opening must cancel a pending hide and activate the
  // object before the slide begins.
  if (active) {
    stopTask("DelayClose");
    object().setActive(true);
  }
  // Moves along y: 0 is the shown position and -1200 the hidden one.
  slide(object(), 1, active ? 0.0f : -1200.0f, kSeconds, tweenName(*this, "Credits"));
  if (!active) {
    stopTask("DelayClose");
    startTask("DelayClose", DelayClose());
  }
}

Task CreditScriptMove::DelayClose() {
  co_await wait(kSeconds);
  object().setActive(false);
}

void CreditScriptMove::reflect(TypeBuilder<CreditScriptMove>& t) {
  t.op("CreditOpen", &CreditScriptMove::CreditOpen).op("DelayClose", &CreditScriptMove::DelayClose);
}

// ---------------------------------------------------------------- HideEcran

void HideEcran::Hide() { setActiveIfPresent(GO, false); }

// Applies one state to both banners, skipping a missing one. Touch handling and opacity change
// together, so a banner at alpha 0.6 does not take touches and one at full alpha does.
void HideEcran::banners(bool takeTouches, float alpha) {
  for (CanvasGroup* g : {canvasBandoBas.get(), canvasBandoUp.get()}) {
    if (!g) continue;
    g->setBlocksRaycasts(takeTouches);
    g->setInteractable(takeTouches);
    g->setAlpha(alpha);
  }
  engine().log().write("DesactiveSlide");
}

void HideEcran::DesactiveSlide() { banners(false, kDimmedAlpha); }

void HideEcran::ActivSlide() { banners(true, 1); }

void HideEcran::reflect(TypeBuilder<HideEcran>& t) {
  t.field("GO", &HideEcran::GO)
      .field("canvasBandoBas", &HideEcran::canvasBandoBas)
      .field("canvasBandoUp", &HideEcran::canvasBandoUp)
      .op("Hide", &HideEcran::Hide)
      .op("DesactiveSlide", &HideEcran::DesactiveSlide)
      .op("ActivSlide", &HideEcran::ActivSlide);
}

// ---------------------------------------------------------------- ShowMENU

void ShowMENU::start() { setActiveIfPresent(menuUI, false); }

// The second camera object is activated before the intro one is switched off, so the change leaves
// no moment with both inactive.
void ShowMENU::ShowUI() {
  setActiveIfPresent(menuUI, true);
  setActiveIfPresent(CameraPOI, true);
  setActiveIfPresent(CameraIntro, false);
}

void ShowMENU::reflect(TypeBuilder<ShowMENU>& t) {
  t.field("menuUI", &ShowMENU::menuUI)
      .field("CameraPOI", &ShowMENU::CameraPOI)
      .field("CameraIntro", &ShowMENU::CameraIntro)
      .op("ShowUI", &ShowMENU::ShowUI);
}

// ---------------------------------------------------------------- ShowTutoNextBack

void ShowTutoNextBack::NextTuto() {
  // The next step appears before the current one goes; BackTuto uses the same order with the
  // previous step.
  setActiveIfPresent(tutoNext, true);
  setActiveIfPresent(tutoEnCours, false);
}

void ShowTutoNextBack::BackTuto() {
  setActiveIfPresent(tutoBack, true);
  setActiveIfPresent(tutoEnCours, false);
}

void ShowTutoNextBack::reflect(TypeBuilder<ShowTutoNextBack>& t) {
  t.field("tutoNext", &ShowTutoNextBack::tutoNext)
      .field("tutoBack", &ShowTutoNextBack::tutoBack)
      .field("tutoEnCours", &ShowTutoNextBack::tutoEnCours)
      .op("NextTuto", &ShowTutoNextBack::NextTuto)
      .op("BackTuto", &ShowTutoNextBack::BackTuto);
}

// ---------------------------------------------------------------- small helpers

void TouchScreenStart::start() { startTask("DelayHide", DelayHide()); }

// The 3 s count from start, which launches this task, and it ends by deactivating the component's
// own object.
Task TouchScreenStart::DelayHide() {
  co_await wait(kShownSeconds);
  object().setActive(false);
}

void TouchScreenStart::reflect(TypeBuilder<TouchScreenStart>& t) { t.op("DelayHide", &TouchScreenStart::DelayHide); }

// Showing and hiding make the same play call; no clip or direction is chosen here.
void FadeBlack::onEnable() {
  if (Animation* a = anim.get()) a->play();
}

void FadeBlack::onDisable() {
  if (Animation* a = anim.get()) a->play();
}

void FadeBlack::reflect(TypeBuilder<FadeBlack>& t) { t.field("anim", &FadeBlack::anim); }

void HideObject::Hide() { setActiveIfPresent(GO, false); }

void HideObject::reflect(TypeBuilder<HideObject>& t) { t.field("GO", &HideObject::GO).op("Hide", &HideObject::Hide); }

}  // namespace dolvik::app
