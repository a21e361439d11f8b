/*
 * Gathers the shell's reflected types in one registration function, which hands each type to the
 * registry under a fixed name. Each type describes its own members in its reflect function; this
 * list only makes the types known.
 */
#include "app/shell/load_menu_after_video.hpp"
#include "app/shell/menus/menu_controllers.hpp"
#include "app/shell/menus/menu_panels.hpp"
#include "app/shell/navigation.hpp"
#include "app/shell/replace_content_path.hpp"
#include "app/shell/scene_loaders.hpp"
#include "app/shell/traductions.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

// A new shell component needs a line here as well as its reflect function. The quoted name is
// separate from the C++ name, so renaming a class does not change the name it is registered under.
void registerShellTypes(TypeRegistry& reg) {
  // Registered as a record because it is a plain struct, not a Component; the loaders expose it
  // through their `async` member.
  registerRecord<PendingSceneLoad>(reg, "PendingSceneLoad");
  registerComponent<ReplaceContentPath>(reg, "ReplaceContentPath");
  registerComponent<LoadMenuAfterVideo>(reg, "LoadMenuAfterVideo");
  registerComponent<LoadLevel>(reg, "LoadLevel");
  registerComponent<LoadLevel1>(reg, "LoadLevel1");
  registerComponent<MenuFirstScreen>(reg, "MenuFirstScreen");
  registerComponent<ChangeNavigationProPublic>(reg, "ChangeNavigationProPublic");
  registerComponent<SceneManagerNav>(reg, "SceneManagerNav");
  registerComponent<Traductions>(reg, "Traductions");
  registerComponent<TraductionsMenuIntro>(reg, "TraductionsMenuIntro");
  registerComponent<TraductionsMenuFirstuse>(reg, "TraductionsMenuFirstuse");
  // Menus and UI chrome
  registerComponent<MenuBurgerHalvane>(reg, "MenuBurgerHalvane");
  registerComponent<UserNav>(reg, "UserNav");
  registerComponent<CreditScriptMove>(reg, "CreditScriptMove");
  registerComponent<HideEcran>(reg, "HideEcran");
  registerComponent<ShowMENU>(reg, "ShowMENU");
  registerComponent<ShowTutoNextBack>(reg, "ShowTutoNextBack");
  registerComponent<GroupIconTouch>(reg, "GroupIconTouch");
  registerComponent<TouchScreenStart>(reg, "TouchScreenStart");
  registerComponent<ProcessusCreationMenu>(reg, "ProcessusCreationMenu");
  registerComponent<MenuController>(reg, "MenuController");
  registerComponent<MenuControllerUI>(reg, "MenuControllerUI");
  registerComponent<FadeBlack>(reg, "FadeBlack");
  registerComponent<HideObject>(reg, "HideObject");
  registerComponent<TagetrameRate>(reg, "TagetrameRate");
  registerComponent<MenuManagerARCHI>(reg, "MenuManagerARCHI");
}

}  // namespace dolvik::app
