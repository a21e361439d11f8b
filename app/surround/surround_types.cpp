/*
 * Enters the surround editor's components in the type registry, one call for each class. The name
 * given is a plain string equal to the class name, and nothing ties the two together: renaming a
 * class leaves its registered name as it was.
 */
#include "app/surround/dimension_panels.hpp"
#include "app/surround/foyer_wall_touch_drag.hpp"
#include "app/surround/mesure_info.hpp"
#include "app/surround/room_surfaces.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

// A component added to the surround needs its own line here. The names keep the exact spelling of
// the classes, lower-case first letters included, as in moveTouchDrag and panelWall.
void registerSurroundTypes(TypeRegistry& reg) {
  registerComponent<FoyerWallTouchDrag>(reg, "FoyerWallTouchDrag");
  registerComponent<MesureInfo>(reg, "MesureInfo");
  registerComponent<MesureInfoWall>(reg, "MesureInfoWall");
  registerComponent<UpdateMetrage>(reg, "UpdateMetrage");
  registerComponent<DrawLineFleche>(reg, "DrawLineFleche");
  registerComponent<DrawLineBanc>(reg, "DrawLineBanc");
  registerComponent<FlecheTouch>(reg, "FlecheTouch");
  registerComponent<GrillePosition>(reg, "GrillePosition");
  registerComponent<GrillePositionBanc>(reg, "GrillePositionBanc");
  registerComponent<SetDimentionHabillage>(reg, "SetDimentionHabillage");
  registerComponent<SetDimentionWALL>(reg, "SetDimentionWALL");
  registerComponent<EditWall>(reg, "EditWall");
  registerComponent<ResetEcranHabillage>(reg, "ResetEcranHabillage");
  registerComponent<moveTouchDrag>(reg, "moveTouchDrag");
  registerComponent<ToggleMurSolPlafond>(reg, "ToggleMurSolPlafond");
  registerComponent<panelWall>(reg, "panelWall");
  registerComponent<PanelHauteurPlafond>(reg, "PanelHauteurPlafond");
  registerComponent<MesurePlafond>(reg, "MesurePlafond");
  registerComponent<AdjustMesure>(reg, "AdjustMesure");
}

}  // namespace dolvik::app
