/*
 * Enters the catalogue's types in the type registry through one function, which touches nothing
 * but the registry it is given. One entry is a plain record and the rest are components, each
 * paired with a string that spells its class name exactly. A class added to the catalogue needs
 * its header above and its own line in the function.
 */
#include "app/catalogue/browser_companions.hpp"
#include "app/catalogue/button_color.hpp"
#include "app/catalogue/color_wall_runtime.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/listener_qr_reader.hpp"
#include "app/catalogue/loader_script_object_new.hpp"
#include "app/catalogue/menu_change_color.hpp"
#include "app/catalogue/mirel_variantes.hpp"
#include "app/catalogue/models.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "app/catalogue/render_color_foyer.hpp"
#include "app/catalogue/triage_button.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerCatalogueTypes(TypeRegistry& reg) {
  // Models takes the record form because it is a value, not a component: InfoModels holds vectors
  // of it and reflects them as fields.
  registerRecord<Models>(reg, "Models");
  registerComponent<InfoModels>(reg, "InfoModels");
  registerComponent<ButtonMarked>(reg, "ButtonMarked");
  registerComponent<TriageButtonCountry>(reg, "TriageButtonCountry");
  registerComponent<TriageButton>(reg, "TriageButton");
  registerComponent<LoaderScriptObjectNew>(reg, "LoaderScriptObjectNew");
  registerComponent<ListenerQRReader>(reg, "ListenerQRReader");
  registerComponent<MoveCamStep>(reg, "MoveCamStep");
  // The string keeps the class's own spelling, lower-case first letter included.
  registerComponent<selectionBoutonCatalog>(reg, "selectionBoutonCatalog");
  registerComponent<ShowMarques>(reg, "ShowMarques");
  registerComponent<UpdateTextInfoModel>(reg, "UpdateTextInfoModel");
  registerComponent<InfoCam>(reg, "InfoCam");
  registerComponent<Mirel740Variantes>(reg, "Mirel740Variantes");
  registerComponent<Mirel58Variantes>(reg, "Mirel58Variantes");
  registerComponent<Mirel740VariantesSend>(reg, "Mirel740VariantesSend");
  registerComponent<Mirel58VariantesSend>(reg, "Mirel58VariantesSend");
  registerComponent<ButtonColor>(reg, "ButtonColor");
  registerComponent<MenuChangeColor>(reg, "MenuChangeColor");
  registerComponent<RenderColorFoyer>(reg, "RenderColorFoyer");
  registerComponent<ColorWallRuntime>(reg, "ColorWallRuntime");
}

}  // namespace dolvik::app
