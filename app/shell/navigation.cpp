/*
 * Sets up the main scene once at start from the stored access mode, switching one pair of bar and
 * first screen on and the other off. The mode is read only then, so a later change of the
 * preference has no effect on a component already started.
 */
#include "app/shell/navigation.hpp"

#include <string>

#include "app/shell/preference_keys.hpp"
#include "platform/engine/engine.hpp"

namespace dolvik::app {

void ChangeNavigationProPublic::start() {
  const std::int32_t pro = prefs(engine()).getInt(keys::pro);
  engine().log().write("pro" + std::to_string(pro));
  // An absent preference reads as 0 and so gives the public screens. A value other than 0 or 1
  // leaves every object as the scene set it.
  if (pro == 0) {
    setActiveIfPresent(navPublic, true);
    setActiveIfPresent(uiFirstPublic, true);
    setActiveIfPresent(navPro, false);
    setActiveIfPresent(uiFirstPro, false);
    // The professional branch does not turn these on, so they must be active in the scene already.
    for (const auto& obj : hideGO) setActiveIfPresent(obj, false);
  } else if (pro == 1) {
    setActiveIfPresent(navPro, true);
    setActiveIfPresent(uiFirstPro, true);
    setActiveIfPresent(navPublic, false);
    setActiveIfPresent(uiFirstPublic, false);
  }
}

void ChangeNavigationProPublic::reflect(TypeBuilder<ChangeNavigationProPublic>& t) {
  t.field("navPublic", &ChangeNavigationProPublic::navPublic)
      .field("navPro", &ChangeNavigationProPublic::navPro)
      .field("uiFirstPublic", &ChangeNavigationProPublic::uiFirstPublic)
      .field("uiFirstPro", &ChangeNavigationProPublic::uiFirstPro)
      .field("hideGO", &ChangeNavigationProPublic::hideGO);
}

void SceneManagerNav::start() { engine().app().targetFrameRate = kFrameRate; }

void SceneManagerNav::EditMode() {
  if (groupIconEdit) groupIconEdit->setActive(!groupIconEdit->activeSelf());
}

void SceneManagerNav::reflect(TypeBuilder<SceneManagerNav>& t) {
  t.field("groupIconEdit", &SceneManagerNav::groupIconEdit).op("EditMode", &SceneManagerNav::EditMode);
}

}  // namespace dolvik::app
