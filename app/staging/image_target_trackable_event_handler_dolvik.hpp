#pragma once
// The marker event handler on each marker target.
// Placeholder: stands in until marker tracking and the model's visibility on the marker are built.

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class ImageTargetTrackableEventHandlerDolvik : public Component {
 public:
  struct Statics {
    bool isBeingTracked = false;  // shared by every handler: a marker is tracked
  };

  [[nodiscard]] static bool isBeingTracked(Engine& engine) { return engine.statics().get<Statics>().isBeingTracked; }

  void ShowModel() {}
  void HideModel() {}

  static void reflect(TypeBuilder<ImageTargetTrackableEventHandlerDolvik>& t) {
    t.staticField("isBeingTracked", &Statics::isBeingTracked)
        .op("ShowModel", &ImageTargetTrackableEventHandlerDolvik::ShowModel)
        .op("HideModel", &ImageTargetTrackableEventHandlerDolvik::HideModel);
  }
};

}  // namespace dolvik::app
