#pragma once
// Small helpers of the catalogue screen: the thumbnail highlight that follows a touch, the
// brand chooser's entrance, a text that mirrors another, and a camera read-out for set-up.

#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Text;
}  // namespace dolvik

namespace dolvik::app {

// The highlight frame of the thumbnails: moves onto the thumbnail it is given.
class selectionBoutonCatalog : public Component {
 public:
  void Selection(SceneObject* cible);

  static void reflect(TypeBuilder<selectionBoutonCatalog>& t);
};

// Opens the brand chooser with its entrance animation.
class ShowMarques : public Component {
 public:
  static constexpr const char* kEntrance = "bandoBasIn";

  Ref<SceneObject> GO;  // the brand chooser; its Animator plays the entrance

  void ShowCatalog();

  static void reflect(TypeBuilder<ShowMarques>& t);
};

// Keeps a text equal to another one, after every frame's changes.
class UpdateTextInfoModel : public Component {
 public:
  Ref<Text> textModel;
  Ref<Text> thisText;  // empty: the Text on this object

  void start() override;
  void lateUpdate() override;

  static void reflect(TypeBuilder<UpdateTextInfoModel>& t);
};

// Shows where a camera stands and how it is scaled, every frame.
class InfoCam : public Component {
 public:
  Ref<Text> text;
  Ref<SceneObject> cam;

  void update() override;

  // "(x, y, z) - (x, y, z)": world position, then local scale, one decimal each.
  [[nodiscard]] static std::string describe(const SceneObject& cam);

  static void reflect(TypeBuilder<InfoCam>& t);
};

}  // namespace dolvik::app
