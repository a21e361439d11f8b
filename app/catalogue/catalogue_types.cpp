#include "app/catalogue/loader_script_object_new.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerCatalogueTypes(TypeRegistry& reg) {
  registerComponent<LoaderScriptObjectNew>(reg, "LoaderScriptObjectNew");
  registerComponent<MoveCamStep>(reg, "MoveCamStep");
}

}  // namespace dolvik::app
