#pragma once
// The ceiling-height panel.
// Placeholder: stands in until the room surfaces and ceiling height are built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class PanelHauteurPlafond : public Component {
 public:
  void UpdateForHouse3D() {}

  static void reflect(TypeBuilder<PanelHauteurPlafond>& t) {
    t.op("UpdateForHouse3D", &PanelHauteurPlafond::UpdateForHouse3D);
  }
};

}  // namespace dolvik::app
