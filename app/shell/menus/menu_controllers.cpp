/*
 * Gives scene objects their menu behaviour through small components. Those with per-frame work
 * read the engine's input, camera and clock in update, and the rest act when an operation
 * published by name in reflect is called. The icon group fills its list once in start, and update
 * works from that list afterwards. In the creation menu the operations change only level and the
 * step marker; update then eases the panel strip towards the panel that level selects. Quitting
 * only raises a flag on the app.
 */
#include "app/shell/menus/menu_controllers.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"

namespace dolvik::app {

// ---------------------------------------------------------------- GroupIconTouch

void GroupIconTouch::start() {
  // Cleared first, so that entries already in this reflected field do not end up in the list
  // twice.
  allIcon.clear();
  for (SceneObject* o : engine().findAllWithTag(kIconTag)) allIcon.emplace_back(o);
}

void GroupIconTouch::update() {
  Camera* cam = engine().graphics().mainCamera();
  if (!cam) return;
  const Vec3 eye = cam->object().position();
  // The references were taken at start, so an icon hidden on an earlier frame is still reached
  // here and shown again once the camera is near. The test is strict: at exactly 5 m an icon is
  // hidden.
  for (const auto& ref : allIcon) {
    SceneObject* icon = ref.get();
    if (!icon) continue;
    icon->setActive(glm::distance(icon->position(), eye) < kShowDistance);
    icon->lookAt(eye);
  }
  Input& input = engine().input();
  if (!input.mouseButton(0)) return;
  RaycastHit hit;
  // The default layer of -1 has every bit set, so as a mask it excludes no layer. A hit on an
  // object without the icon tag ends the press with no message sent.
  if (!engine().physics().raycast(cam->screenPointToRay(input.mousePosition()), hit, Physics::kInfinity, layer)) return;
  SceneObject* touched = hit.object();
  if (!touched || !touched->compareTag(kIconTag)) return;
  engine().log().write(touched->name());
  engine().sendMessage(*touched, "ShowMenu");
  object().setActive(false);
}

void GroupIconTouch::reflect(TypeBuilder<GroupIconTouch>& t) {
  t.field("allIcon", &GroupIconTouch::allIcon).field("layer", &GroupIconTouch::layer);
}

// ---------------------------------------------------------------- ProcessusCreationMenu

void ProcessusCreationMenu::ChangeLevelUP() {
  level += 1;
  ChangePanel();
}

void ProcessusCreationMenu::ChangeLevelDown() {
  level -= 1;
  ChangePanel();
}

// Wraps level at both ends before using it: 8 plus one gives 9, which becomes 0, and 0 less one
// gives -1, which becomes 8. Both level changes rely on this.
void ProcessusCreationMenu::ChangePanel() {
  if (level > kSteps - 1) level = 0;
  if (level < 0) level = kSteps - 1;
  SceneObject* marker = rondStepSelection.get();
  // A strip with fewer dots than steps leaves the marker where it is.
  if (!marker || static_cast<std::size_t>(level) >= rondStep.size()) return;
  if (SceneObject* dot = rondStep[static_cast<std::size_t>(level)].get()) {
    // The position is set after the new parent, so the marker ends on the dot whatever the change
    // of parent did to it.
    marker->setParent(dot);
    marker->setPosition(dot->position());
  }
}

void ProcessusCreationMenu::update() {
  SceneObject* strip = panelSlide.get();
  if (!strip || level < 0 || static_cast<std::size_t>(level) >= Panel.size()) return;
  const SceneObject* panel = Panel[static_cast<std::size_t>(level)].get();
  if (!panel) return;
  // The strip moves opposite to the panel's own offset: a panel at x 800 gives a goal of -800.
  const Vec3 goal(-panel->localPosition().x, 0, 0);
  const Vec3 from(strip->localPosition().x, 0, 0);
  // Each frame covers a share of the distance left, so the strip slows as it arrives: at 0.02 s a
  // frame the share is 0.06, and a strip at 0 heading for -800 moves to -48. Both ends of the
  // blend have y 0, so the strip's own y is added back; z becomes 0.
  strip->setLocalPosition(math::lerp(from, goal, 3 * engine().time().deltaTime()) +
                          Vec3(0, strip->localPosition().y, 0));
}

void ProcessusCreationMenu::reflect(TypeBuilder<ProcessusCreationMenu>& t) {
  using P = ProcessusCreationMenu;
  t.field("level", &P::level)
      .field("rondStep", &P::rondStep)
      .field("rondStepSelection", &P::rondStepSelection)
      .field("Panel", &P::Panel)
      .field("panelSlide", &P::panelSlide)
      .op("ChangeLevelUP", &P::ChangeLevelUP)
      .op("ChangeLevelDown", &P::ChangeLevelDown)
      .op("ChangePanel", &P::ChangePanel);
}

// ---------------------------------------------------------------- MenuController

void MenuController::LoadLevel() { engine().loadScene(levelToLoad); }

void MenuController::QuitApp() { engine().app().quitRequested = true; }

void MenuController::StartButton() { setActiveIfPresent(groupSelectionModeStart, true); }

void MenuController::reflect(TypeBuilder<MenuController>& t) {
  t.field("levelToLoad", &MenuController::levelToLoad)
      .field("groupSelectionModeStart", &MenuController::groupSelectionModeStart)
      .op("LoadLevel", &MenuController::LoadLevel)
      .op("QuitApp", &MenuController::QuitApp)
      .op("StartButton", &MenuController::StartButton);
}

// ---------------------------------------------------------------- MenuControllerUI

void MenuControllerUI::update() {
  const Input& input = engine().input();
  if (input.keyDown(Key::Back) || input.keyDown(Key::Escape)) QuiApplication();
}

void MenuControllerUI::openSetting(const char* key, const std::string& prefix) {
  const auto* settings = requiredService<Settings>(engine());
  const std::string value = settings ? settings->get(key) : std::string();
  // An installation without the studio's address opens nothing rather than an empty link.
  if (value.empty()) {
    engine().log().write(std::string("No ") + key + " set");
    return;
  }
  // The prefix turns the stored value into a link, as "mailto:" does for the address; the website
  // is stored whole and needs none.
  if (auto* opener = requiredService<UrlOpener>(engine())) opener->open(prefix + value);
}

void MenuControllerUI::EmailToTavrelle() { openSetting("studioEmail", "mailto:"); }

void MenuControllerUI::Website() { openSetting("studioWebsite", ""); }

void MenuControllerUI::QuiApplication() { engine().app().quitRequested = true; }

void MenuControllerUI::reflect(TypeBuilder<MenuControllerUI>& t) {
  t.op("EmailToTavrelle", &MenuControllerUI::EmailToTavrelle)
      .op("Website", &MenuControllerUI::Website)
      .op("QuiApplication", &MenuControllerUI::QuiApplication);
}

// ---------------------------------------------------------------- frame rate, visit

void TagetrameRate::start() { engine().app().targetFrameRate = kFrameRate; }

void TagetrameRate::reflect(TypeBuilder<TagetrameRate>& /*t*/) {}

void MenuManagerARCHI::LoadVisite() { engine().loadScene(1); }

void MenuManagerARCHI::reflect(TypeBuilder<MenuManagerARCHI>& t) { t.op("LoadVisite", &MenuManagerARCHI::LoadVisite); }

}  // namespace dolvik::app
