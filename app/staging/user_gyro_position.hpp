#pragma once
// The floor marker that follows the gaze in the gyroscope view; the view-mode controller enables it.
// Placeholder: stands in until the gyroscope view is built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class UserGyroPosition : public Component {
 public:
  static void reflect(TypeBuilder<UserGyroPosition>& /*t*/) {}
};

}  // namespace dolvik::app
