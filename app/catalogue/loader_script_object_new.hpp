#pragma once
// The product loader, a scene-wide singleton.
// Placeholder: stands in until product loading, placement reset and search are built.

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class LoaderScriptObjectNew : public Component {
 public:
  struct Statics {
    Ref<LoaderScriptObjectNew> singleton;
  };

  void awake() override { claimSingleton(*this); }
  void ResetPositionObject() {}

  static void reflect(TypeBuilder<LoaderScriptObjectNew>& t) {
    t.staticField("singleton", &Statics::singleton)
        .op("ResetPositionObject", &LoaderScriptObjectNew::ResetPositionObject);
  }
};

}  // namespace dolvik::app
