#pragma once
// Hotspots that face the active camera; the view-mode controller sets that camera.
// Placeholder: stands in until the gaze buttons and interactables are built.

#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class HotSpotLookCam : public Component {
 public:
  struct Statics {
    Ref<Camera> camToFixe;
  };

  static void reflect(TypeBuilder<HotSpotLookCam>& t) { t.staticField("camToFixe", &Statics::camToFixe); }
};

}  // namespace dolvik::app
