#pragma once
// The view-mode controller of the main scene: which view the placed stove is shown in
// (view_mode.hpp), the freezing of the camera image, the AR engine,
// the house tour, the surround-editing camera moves and the toolbar's buttons per mode.
// A scene-wide singleton that later components copy their cameras and reference points from;
// the catalogue and photo components reach it through its hubs (hubs.hpp).

#include <cstdint>
#include <string>

#include "app/house/house_interior.hpp"
#include "app/staging/hubs.hpp"
#include "app/staging/view_mode.hpp"
#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class Camera;
class Collider;
class DragRecognizer;
class Light;
class OrbitController;
class ReflectionProbe;
class Renderer;
class TouchPicker;
class TrackingSdk;
}  // namespace dolvik

namespace dolvik::app {

class ColorFond3D;
class ControlObject;
class FPV_GyroAccelScript;
class ImageTargetTrackableEventHandlerDolvik;
class MoveCamStep;
class NavManager;
class PanelHauteurPlafond;
class TapHandler;
class UserGyroPosition;

// The camera moves' angle rule: with the axis clamped, an angle beyond ±360° is brought back by
// one turn and then kept within [min, max]; without the clamp it is left as it is.
float clampOrbitAngle(float angle, bool clamp, float min, float max);

class SceneManagerCatalogueAR : public Component, public CatalogueHub, public PhotoHub {
 public:
  struct Statics {
    Ref<SceneManagerCatalogueAR> singleton;
  };

  static constexpr const char* kMainScene = "02_HALVANE_Dolvik";
  static constexpr const char* kHouseScene = kHouseInteriorScene;

  // ---- Mode and flags ----
  ViewModeName camviewInfo = ViewMode::cam3D;
  bool imagefiger = false;
  bool canFige = true;
  bool menuSlideActive = false;
  bool canQuit = true;
  std::string modeGalery = "galery3d";
  bool scanMode = false;
  Vec3 idealLocalScaleMemory{1, 1, 1};

  // ---- Camera roles ----
  Ref<Camera> cameraAR;
  Ref<Camera> camera3D;
  Ref<Camera> camGalery3D;
  Ref<SceneObject> camFlyHouse3D;
  Ref<SceneObject> camExtHouse3D;
  Ref<SceneObject> camGyroHouse3D;

  // ---- Layer masks ----
  std::int32_t generalLayerMask = 0;
  std::int32_t generalLayerMaskCam3D = 0;
  std::int32_t seeNothingLayerMask = 0;
  std::int32_t layerModePhotoBackground = 0;
  std::int32_t camSeeHouhe = 0;
  std::int32_t gyroLayerMask = 0;
  std::int32_t qrCodeLayerMask = 0;

  // ---- Scene references ----
  Ref<SceneObject> World;
  Ref<SceneObject> spawnProduct;
  Ref<ImageTargetTrackableEventHandlerDolvik> imagetrackerscript;
  Ref<OrbitController> orbitScript;
  Ref<FPV_GyroAccelScript> fPV_GyroAccelScript;
  Ref<UserGyroPosition> userGyroPosition;
  Ref<app::TapHandler> TapHandler;
  Ref<TouchPicker> touchPickerScript;
  Ref<DragRecognizer> dragScript;
  Ref<Collider> dragColDown;
  Ref<SceneObject> targetViewInverse;
  Ref<SceneObject> refPosGyroView;
  Ref<SceneObject> socle;
  Ref<SceneObject> solOmbre;
  Ref<SceneObject> solGrid;
  Ref<SceneObject> gridPositionMove;
  Ref<SceneObject> gridPositionUser;
  Ref<Renderer> planeMur;
  Ref<SceneObject> planeUserTouch;
  Ref<SceneObject> mesureDisplay;
  Ref<SceneObject> groupLight;
  Ref<Light> lightSun;
  Ref<ReflectionProbe> probesReflec;
  Ref<NavManager> navManagerHouse3D;
  Ref<PanelHauteurPlafond> mesurePlafond;
  Ref<MoveCamStep> moveCamStep;
  Ref<ColorFond3D> colorFond;
  Ref<SceneObject> canvasFondBlack;
  Ref<SceneObject> canvasViewHouseMode3D;

  // ---- Buttons and panels ----
  Ref<SceneObject> boutonGUIGlobal;
  Ref<SceneObject> boutonTransform;
  Ref<SceneObject> groupfreezeButton;
  Ref<SceneObject> freezebutton;
  Ref<SceneObject> unfreezebutton;
  Ref<SceneObject> boutonTorche;
  Ref<SceneObject> boutonOptions;
  Ref<SceneObject> boutonPerspective;
  Ref<SceneObject> buttonMiseEnSituation;
  Ref<SceneObject> buttonCloseArView;
  Ref<SceneObject> buttonExtendTracking;
  Ref<SceneObject> buttonPanelNormal;
  Ref<SceneObject> buttonPanelOptionsAR;
  Ref<SceneObject> buttonPanelButton;
  Ref<SceneObject> panelButtonOptions;
  Ref<SceneObject> panelARInfo;
  Ref<SceneObject> panelPhotoTool;
  Ref<SceneObject> boutonCamPointDeVueHouse;

  // ---- Hubs ----
  [[nodiscard]] const ViewModeName& viewMode() const override { return camviewInfo; }
  [[nodiscard]] bool scanning() const override { return scanMode; }
  [[nodiscard]] OrbitController* orbitCamera() const override { return orbitScript.get(); }
  [[nodiscard]] Vec3 placedModelScale() const override { return idealLocalScaleMemory; }
  void keepPlacedModelScale(Vec3 scale) override { idealLocalScaleMemory = scale; }
  [[nodiscard]] SceneObject* arCameraObject() const override;

  // ---- Engine calls ----
  void awake() override;
  void start() override;
  void update() override;
  void onApplicationPause(bool paused) override;

  // ---- Modes ----
  void ViewAR();
  void ViewGYRO();
  void View3D();
  void CloseGyroMode();
  void UpdateCameraMode() override;
  void UpdateButton();
  void ActiveInputStart();
  void ButtonFigerUpdate();
  void UpdateCameraLayerNormal();
  void SlideActive(bool active) override;
  void ResetCamOrbital();
  void ResetLightingToMode3D();

  // ---- Photo background ----
  void ModePhotoBackground();
  void ModePhotoBackgroundEtape2();
  void ModePhotoBackgroundEtape3();

  // ---- AR engine ----
  void PlayArEngine();
  void PlayArEngineWithoutTracker();
  void StopArEngine();
  void CameraStop();
  void TrackerPlay();
  void TrackerStop();

  // ---- Freeze ----
  void FigerVue(bool active);
  void FreezeVideo();
  void UnfreezeVideo();
  void UnactiveGyro();

  // ---- Back key ----
  void QuitApp();

  // ---- House tour ----
  void GoToHouseMode3D();
  void BackEditMode();
  void AddSceneSchalet();
  void UnloadSceneSchalet();

  // ---- Surround editing ----
  void CamToFacade();
  void CamForEdit();
  void CamToBancDroite();
  void CamToBancGauche();
  void ShowGrid();
  void ShowMesure();
  void ShowFoyerNow();
  void ShowFoyerWall(bool active);
  void ShowBanc(bool active);
  void ShowBancDroite(bool active);
  void ShowBancGauche(bool active);
  void Show2Banc();
  void CacherBanc();

  // ---- Placement and navigation ----
  void ResetWorldPos() override;
  void ResetPosObject();
  void ResetScene();
  void OpenMenuCatalog(bool open);
  void LoadScene(const std::string& sceneNAme);
  void OpenURL(const std::string& url);
  void ConditionsPublication();

  // ---- Delayed tasks ----
  Task StartUp();
  Task ViewARDelay();
  Task ViewGyroDelay();
  Task DelayFigerVue();
  Task RallumeCam();
  Task DelayCanQuit();

  static void reflect(TypeBuilder<SceneManagerCatalogueAR>& t);

 private:
  [[nodiscard]] bool inMode(ViewMode mode) const { return camviewInfo == mode; }
  [[nodiscard]] TrackingSdk* sdk() const;
  [[nodiscard]] ControlObject* controlObjectUnderSpawn() const;
  [[nodiscard]] ControlObject* firstControlObject() const;
  void setOrbitTargets(float distance, float pitch, float yaw, Vec3 panOffset);
  void enableArComponents();
  void setRigEnabled(bool enabled);
  void zeroArCameraPose();
  void setCamToFixe(Camera* cam);
  void setCameraMask(const Ref<Camera>& cam, std::int32_t mask);
};

}  // namespace dolvik::app
