#pragma once
// The catalogue browser.
// Placeholder: stands in until the catalogue browser is built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class MoveCamStep : public Component {
 public:
  void ViewGallery() {}

  static void reflect(TypeBuilder<MoveCamStep>& t) { t.op("ViewGallery", &MoveCamStep::ViewGallery); }
};

}  // namespace dolvik::app
