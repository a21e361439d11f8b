#include "app/surround/panel_hauteur_plafond.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerSurroundTypes(TypeRegistry& reg) { registerComponent<PanelHauteurPlafond>(reg, "PanelHauteurPlafond"); }

}  // namespace dolvik::app
