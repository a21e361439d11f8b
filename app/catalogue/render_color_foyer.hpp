#pragma once
// The fireplace surround's wall ("murFoyer"): its material, and its colour, shared with every
// surround or its own.

#include <memory>

#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

class RenderColorFoyer : public Component {
 public:
  static constexpr const char* kSurroundWall = "murFoyer";

  bool useSharedMaterial = true;
  Ref<Renderer> _renderer;
  std::shared_ptr<Material> newMat;

  // Takes the surround wall shown in the scene, when there is one, and gives it newMat.
  void ApplyColorMat();

  // The colour of the renderer's shared material with useSharedMaterial, otherwise of its own
  // copy. Clear without a renderer or a material; writing without a renderer does nothing.
  [[nodiscard]] Color color() const;
  void setColor(Color c);

  static void reflect(TypeBuilder<RenderColorFoyer>& t);
};

}  // namespace dolvik::app
