#include "app/shell/load_menu_after_video.hpp"
#include "app/shell/navigation.hpp"
#include "app/shell/replace_content_path.hpp"
#include "app/shell/scene_loaders.hpp"
#include "app/shell/traductions.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerShellTypes(TypeRegistry& reg) {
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
}

}  // namespace dolvik::app
