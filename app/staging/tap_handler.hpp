#pragma once
// Double taps on the AR camera ask for an autofocus; the view-mode controller enables it.
// Placeholder: stands in until marker tracking and the AR options are built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class TapHandler : public Component {
 public:
  static void reflect(TypeBuilder<TapHandler>& /*t*/) {}
};

}  // namespace dolvik::app
