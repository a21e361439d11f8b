#pragma once
// Hotspots and their labels that face the camera the view-mode controller sets (`camToFixe`,
// its 3D camera) and grow with their distance to it, so that they keep their apparent size.

#include <vector>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Camera;
class Canvas;
class Engine;
}  // namespace dolvik

namespace dolvik::app {

class HotSpotLookCam : public Component {
 public:
  struct Statics {
    Ref<Camera> camToFixe;
  };

  std::vector<Ref<SceneObject>> allHotSpot;
  std::vector<Ref<Canvas>> canvas;  // world-space labels
  float size = 1.0f;
  float sizeMultiply = 1.0f;

  // The camera every hotspot faces, shared by all of them.
  static void setCamToFixe(Engine& engine, Camera* cam);

  void fixedUpdate() override;
  void HideCanvas(bool active);

  static void reflect(TypeBuilder<HotSpotLookCam>& t);

 private:
  [[nodiscard]] Camera* camToFixe() const;
};

}  // namespace dolvik::app
