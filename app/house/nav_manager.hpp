#pragma once
// Switches the house tour's three viewpoint rigs: "fly", "ext" (with its viewpoint button) and
// "gyro", whose body goes back to where it stood at start at every switch.

#include <string>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class NavManager : public Component {
 public:
  Ref<SceneObject> CamFly;
  Ref<SceneObject> CamExterieur;
  Ref<SceneObject> CamGYRO;
  Ref<SceneObject> boutonPointdeVue;  // shown with the exterior rig alone
  Ref<SceneObject> playerFly;
  Ref<SceneObject> playerGyro;
  Vec3 posRef{0};
  Quat rotRef{1, 0, 0, 0};

  void start() override;
  void NavChangeFor(const std::string& cam);

  static void reflect(TypeBuilder<NavManager>& t);

 private:
  void captureReference();
  bool captured_ = false;
};

}  // namespace dolvik::app
