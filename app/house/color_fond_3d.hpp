#pragma once
// The background of the 3D view, held by the view-mode controller.
// Placeholder: stands in until the panoramas and ambience are built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class ColorFond3D : public Component {
 public:
  static void reflect(TypeBuilder<ColorFond3D>& /*t*/) {}
};

}  // namespace dolvik::app
