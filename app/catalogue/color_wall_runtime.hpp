#pragma once
// A room wall's material, changed from a button.

#include <memory>

#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

class ColorWallRuntime : public Component {
 public:
  Ref<Renderer> wallRender;
  std::shared_ptr<Material> newMat;

  void ApplyColorMat();

  static void reflect(TypeBuilder<ColorWallRuntime>& t);
};

}  // namespace dolvik::app
