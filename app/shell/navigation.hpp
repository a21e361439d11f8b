#pragma once
// The main scene's navigation: the professional or public bars and first screens, chosen by
// the access mode the scene loader wrote (`pro`), and the navigation's frame rate and edit
// icons.

#include <vector>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class ChangeNavigationProPublic : public Component {
 public:
  Ref<SceneObject> navPublic;
  Ref<SceneObject> navPro;
  Ref<SceneObject> uiFirstPublic;
  Ref<SceneObject> uiFirstPro;
  std::vector<Ref<SceneObject>> hideGO;  // pro-only objects, hidden from the public

  void start() override;

  static void reflect(TypeBuilder<ChangeNavigationProPublic>& t);
};

class SceneManagerNav : public Component {
 public:
  static constexpr int kFrameRate = 60;

  Ref<SceneObject> groupIconEdit;

  void start() override;
  void EditMode();

  static void reflect(TypeBuilder<SceneManagerNav>& t);
};

}  // namespace dolvik::app
