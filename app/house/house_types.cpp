#include "app/house/color_fond_3d.hpp"
#include "app/house/hot_spot_look_cam.hpp"
#include "app/house/nav_manager.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerHouseTypes(TypeRegistry& reg) {
  registerComponent<NavManager>(reg, "NavManager");
  registerComponent<HotSpotLookCam>(reg, "HotSpotLookCam");
  registerComponent<ColorFond3D>(reg, "ColorFond3D");
}

}  // namespace dolvik::app
