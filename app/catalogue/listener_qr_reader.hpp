#pragma once
// The model resolver, a scene-wide singleton: given a group key, a level and the placement
// asset name of a record, it starts the load, sets up the colour variants, the brand logo, the
// product reference and details kept for photos, and the placement screen's option buttons.

#include <memory>
#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Image;
class Sprite;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class ButtonColor;
class InfoModels;
struct Models;

class ListenerQRReader : public Component {
 public:
  struct Statics {
    Ref<ListenerQRReader> singleton;
  };

  Ref<SceneObject> spawnProduct;
  Ref<ButtonColor> buttonColor;
  Ref<Component> showLogoInfo;  // shows logo n (the group's number) with a text
  Ref<SceneObject> boutonAir;
  Ref<SceneObject> boutonRaccords;
  Ref<SceneObject> boutonVarianteCouleur;
  Ref<SceneObject> boutonFoyerWallColor;
  Ref<SceneObject> groupBoutonMirel740;
  Ref<SceneObject> groupBoutonMirel58;
  bool showButtonRaccord = true;
  bool showButtonColor = false;
  bool showButtonAir = true;
  bool showButtonFoyerWall = true;
  Ref<Text> textReference;
  Ref<Image> logoCategory;
  Ref<Image> logoCategoryBis01;
  std::shared_ptr<Sprite> logoSelectionImg;
  Ref<InfoModels> infoModels;  // found in the scene when not set

  void awake() override;

  void LoadModelPrefab(const std::string& gamme, int id, const std::string& nameModelToLoad);
  void ResetPos();

  static void reflect(TypeBuilder<ListenerQRReader>& t);

 private:
  [[nodiscard]] InfoModels* catalogue();
  void configureColours(const Models& record);
  void keepProductTexts(const Models& record);
  void finish();

  // The product reference as last given to the photo controller, shown when there is none.
  std::string referenceProduit_;
};

}  // namespace dolvik::app
