#pragma once
// The catalogue browser: one brand group at a time as a strip of thumbnails, a showroom
// preview of the current record drawn by the browser's own cameras, the record's name, title,
// description and document buttons, the steps through the group, the brand-group cycle, the
// side-by-side comparison, the house gallery and the hand-over to the placement screen.
//
// State: (vewGroupActuel, level, SensRechercheNext, levelGroup). Every step rebuilds the
// preview instance "ModelsShowroom/<namePrefabToLoad>" at the origin, on the showroom layer.
// Each step frees the assets nothing uses; while the browser is open (its canvas shown), what
// its previews load (templates, materials, meshes) stays loaded until it closes, so that
// stepping through a group reads each file once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class Button;
class Camera;
class Canvas;
class Image;
class AssetKeep;
class OrbitController;
class Slider;
class Sprite;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class InfoModels;
class MessageUserMode;
struct Models;

class MoveCamStep : public Component {
 public:
  static constexpr const char* kShowroomFolder = "ModelsShowroom/";
  static constexpr const char* kFirstPreview = "t480";

  // ---- State ----
  std::string vewGroupActuel = "dolvik";
  std::int32_t level = 0;
  std::int32_t levelGroup = 1;  // the browser opens on Dolvik
  bool SensRechercheNext = true;
  std::string modelGamme;
  std::string modelToLoad = kFirstPreview;
  std::string modelToLoadLast;
  std::string nameModelPrefabToLoad;
  std::string cheminPhotoProduit;
  std::string adresseFicheWeb;
  std::string adressePDF;
  std::string adresseVueEclateePDF;
  Ref<SceneObject> ModelAInstantiate;
  bool galeryHouse3DMode = false;
  std::int32_t layerModelShowroom = 22;
  std::int32_t lighLayer = 0;
  float delayA = 0.1f;
  std::int32_t listModelDolvik = 63;
  std::int32_t listModelMirel = 45;
  std::int32_t listModelOvra = 4;
  std::int32_t listModelKesta = 15;
  Ref<InfoModels> infoModels;

  // ---- Per group: strip, model button, thumbnails, slider, highlight, logo ----
  Ref<SceneObject> groupVignetteDolvik;
  Ref<SceneObject> groupVignetteMirel;
  Ref<SceneObject> groupVignetteOvra;
  Ref<SceneObject> groupVignetteKesta;
  Ref<SceneObject> boutonModelDolvik;
  Ref<SceneObject> boutonModelMirel;
  Ref<SceneObject> boutonModelOvra;
  Ref<SceneObject> boutonModelKesta;
  Ref<SceneObject> containerBoutonDolvik;
  Ref<SceneObject> containerBoutonMirel;
  Ref<SceneObject> containerBoutonOvra;
  Ref<SceneObject> containerBoutonKesta;
  std::vector<Ref<Button>> boutonsVignetteDolvik;
  std::vector<Ref<Button>> boutonsVignetteMirel;
  std::vector<Ref<Button>> boutonsVignetteOvra;
  std::vector<Ref<Button>> boutonsVignetteKesta;
  Ref<Slider> sliderVignetteDolvik;
  Ref<Slider> sliderVignetteMirel;
  Ref<Slider> sliderVignetteOvra;
  Ref<Slider> sliderVignetteKesta;
  Ref<SceneObject> selectionVignetteDolvik;
  Ref<SceneObject> selectionVignetteMirel;
  Ref<SceneObject> selectionVignetteOvra;
  Ref<SceneObject> selectionVignetteKesta;
  std::shared_ptr<Sprite> dolvikImg;
  std::shared_ptr<Sprite> mirelImg;
  std::shared_ptr<Sprite> ovraImg;
  std::shared_ptr<Sprite> kestaImg;

  // ---- Shared interface ----
  Ref<SceneObject> groupVignetteMarques;
  Ref<Image> logoModel;
  Ref<Text> infoModel;
  Ref<Text> infoModelClone;
  Ref<Text> infoModelClone2;
  Ref<Text> infoModelCloneVR;
  Ref<Text> nameModelPublic;
  Ref<Text> titleModelA;
  Ref<Text> descriptionModelA;
  Ref<Text> titleModelB;
  Ref<Text> descriptionModelB;
  Ref<Image> photoProduit;
  Ref<SceneObject> boutonFicheWeb;
  Ref<SceneObject> boutonFichePDF;
  Ref<SceneObject> boutonFicheVueEclatePDF;
  Ref<SceneObject> groupModel;
  Ref<Canvas> thisCanvas;
  Ref<Canvas> canvasAR;
  Ref<Canvas> canvasCatalogueProduit;
  Ref<Canvas> canvasShowroom;
  Ref<Camera> camComparerA;
  Ref<Camera> camGaleryA;
  Ref<Camera> camGaleryB;
  Ref<Camera> cam3D;
  std::int32_t layerNormalGaleryA = 0;
  std::int32_t layerHouseGaleryA = 0;
  std::int32_t layerNormalGaleryB = 0;
  std::int32_t layerHouseGaleryB = 0;
  Ref<OrbitController> orbitCamShowroom;
  Ref<SceneObject> allModelGallery;
  Ref<SceneObject> gestureInput;
  Ref<MessageUserMode> messageUserMode;
  Ref<MoveCamStep> moveCamStep;  // a linked second browser

  // ---- Engine calls ----
  void awake() override;
  void start() override;
  void onDisable() override;

  // ---- Groups ----
  void ViewGroupModel(const std::string& type);
  void ViewGroupDolvik();
  void ViewGroupMirel();
  void ViewGroupOvra();
  void ViewGroupKesta();
  void ChangeGroup();

  // ---- Steps ----
  void NextStep();
  void BackStep();
  void GoToModel(int levelInt);
  void ChangeStepCam();
  void Selection(SceneObject* cible);

  // ---- Leaving and reopening the browser ----
  void LoadModel();
  void LoadScreenForLoad();
  void ViewGallery();
  Task DelayLoadModel();
  Task DelayViewGallery();

  // ---- Comparison, documents, house gallery ----
  void CamComparer(bool state);
  void FicheDetaillee();
  void FichierPDF();
  void FichierVueEclateePDF();
  void HouseGalery3D();
  void BackHouseGalery3D();
  void AddSceneSchalet();
  void UnloadSceneSchalet();

  // The records of the shown group; null when the key names no group or there is no catalogue.
  [[nodiscard]] std::vector<Models>* shownList() const;
  // How far the steps go in the shown group: the Dolvik thumbnails, or the group's records.
  [[nodiscard]] int stepCount() const;

  static void reflect(TypeBuilder<MoveCamStep>& t);

 private:
  struct GroupUi {
    Ref<SceneObject>* strip;
    Ref<SceneObject>* modelButton;
    Ref<SceneObject>* container;
    std::vector<Ref<Button>>* thumbnails;
    Ref<Slider>* slider;
    Ref<SceneObject>* selection;
    std::shared_ptr<Sprite>* logo;
  };
  GroupUi groupUi(int group);
  [[nodiscard]] int shownGroup() const;  // 0 to 3, or -1

  void showRecord(const Models& m);
  void createPreview(const std::string& assetName);
  // Shown, on its own canvas; without one (a test, a tool), while it runs.
  [[nodiscard]] bool isOpen() const;
  void refreshCameraMode();
  void wireThumbnails(int group);
  void leaveForPlacement();
  void showGallery();
  void openUrl(const std::string& url);

  std::shared_ptr<AssetKeep> kept_;  // what loads while the browser is open
};

}  // namespace dolvik::app
