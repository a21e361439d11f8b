#pragma once
// Hotspots that face the active camera; the view-mode controller sets that camera.
// Placeholder: stands in until the gaze buttons and interactables are built.

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class HotSpotLookCam : public Component {
 public:
  struct Statics {
    Ref<Camera> camToFixe;
  };

  // The camera every hotspot faces, shared by all of them.
  static void setCamToFixe(Engine& engine, Camera* cam) { engine.statics().get<Statics>().camToFixe = cam; }

  static void reflect(TypeBuilder<HotSpotLookCam>& t) { t.staticField("camToFixe", &Statics::camToFixe); }
};

}  // namespace dolvik::app
