#pragma once
// The see-through display of the placed model, a scene-wide singleton.
// Placeholder: stands in until the light and camera adjustments (ghost display) are built.

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class Halvane_GhostMode : public Component {
 public:
  struct Statics {
    Ref<Halvane_GhostMode> singleton;
  };

  bool isGhost = false;

  void awake() override { claimSingleton(*this); }
  void StopGhostMode() {}

  static void reflect(TypeBuilder<Halvane_GhostMode>& t) {
    t.staticField("singleton", &Statics::singleton)
        .field("isGhost", &Halvane_GhostMode::isGhost)
        .op("StopGhostMode", &Halvane_GhostMode::StopGhostMode);
  }
};

}  // namespace dolvik::app
