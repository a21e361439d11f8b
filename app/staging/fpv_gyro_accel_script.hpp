#pragma once
// The gyroscope rig that turns the AR camera with the phone; the view-mode controller enables it.
// Placeholder: stands in until the gyroscope view is built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class FPV_GyroAccelScript : public Component {
 public:
  static void reflect(TypeBuilder<FPV_GyroAccelScript>& /*t*/) {}
};

}  // namespace dolvik::app
