#pragma once
// The photo controller of the main scene: the annotated capture (controls hidden and the logo
// band shown for the one frame that is grabbed), the gallery insert and its banner, the photo
// view's save action, the shares, the import of a gallery picture as the photo background, and
// the start of publishing. A scene-wide singleton.
//
// The frame is read back at the end of the frame in which the capture started, on the main
// thread; the gallery encodes, writes and syncs it on a worker and answers through the service
// pump. A failed insert shows "photoNonSauvegardee" instead of the saved banner and releases
// the capture guard all the same. The file the gallery wrote is the current photo
// (`NewimagePath`) that shares and publishing send.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class AudioSource;
class Camera;
class Canvas;
class Renderer;
class Text;
class Texture;
}  // namespace dolvik

namespace dolvik::app {

class FTPClient;
class MessageUserMode;

// Every "DØ" of a product reference as "DO".
[[nodiscard]] std::string fixReference(std::string reference);
// "yy-MM-dd-hh-mm-ss" with the 12-hour clock (01 to 12) and no AM/PM mark.
[[nodiscard]] std::string photoTimeStamp(const std::tm& local);
// "dd/MM/yyyy".
[[nodiscard]] std::string photoDate(const std::tm& local);

// The imported photo's plane: the longer side along x, at `scaleMulti` scene units a pixel.
struct PlaneScale {
  float x = 0;
  float z = 0;
};
[[nodiscard]] PlaneScale planeScaleFor(float width, float height, float scaleMulti);

class SceneManagerManipulationPhoto : public Component {
 public:
  struct Statics {
    Ref<SceneManagerManipulationPhoto> singleton;
  };

  static constexpr const char* kDescription = "My awesome screenshot";
  static constexpr const char* kDefaultCompany = "Dølvik";
  static constexpr const char* kAlbumFolder = "/Halvane Dolvik/";
  static constexpr const char* kDeviceAlbum = "/storage/emulated/0/DCIM/Halvane";

  std::int32_t nombreDePhoto = 0;
  float scaleMulti = 0.005f;
  float widthImage = 0;
  float heightImage = 0;
  Ref<SceneObject> infoMesureHabillage;
  Ref<SceneObject> UiHautHabillage;
  Ref<SceneObject> PanelPhotoBackgroundAdjust;
  Ref<Camera> camAr;
  Ref<Camera> cam3D;
  Ref<Camera> CameraView;
  std::string NewimagePath;
  std::string referenceProduit;
  std::string detailsProduit;
  std::string nameSociete;
  std::string nameCommercial;
  Ref<AudioSource> sonTakePhoto;
  Ref<Canvas> bandoLogoPhoto;
  Ref<Canvas> boutonGUIGlobal;
  std::int32_t layarMaskInitial = 0;
  std::int32_t layarMaskForPhoto = 0;
  Ref<Text> societe;
  Ref<Text> commercial;
  Ref<Text> date;
  bool canTakePicture = true;
  std::string pathAlbum;
  bool metrageView = false;
  std::shared_ptr<Texture> screenImage;
  std::shared_ptr<Texture> LastTakenScreenshot;
  bool canSave = true;
  Ref<MessageUserMode> messageUser;
  Ref<FTPClient> fTPClient;
  Ref<Renderer> photoBackground;
  Ref<Camera> camBackground;
  // The accept and leave buttons of an imported photo's adjustment, shown and hidden with
  // `PanelPhotoBackgroundAdjust` (whose own controls are the photo background's).
  Ref<SceneObject> boutonsAjustPhoto;

  void awake() override;
  void start() override;

  // ---- Capture ----
  void TakeAPictureAutomatic(const std::string& mode);
  void TakeAPicture();
  void TakeAPictureMetrage();
  void CloseVuePhoto();

  // ---- Album, shares, import ----
  void SavePhotoToAlbumAuto();
  void SharePhotoManager();
  void OnSendEmailClick();
  void SendEmailShot();
  void SharePhotoFileIOS();
  void ShareOnInstagram();
  void ShareOnFacebook();
  void LoadImgFromAlbum(std::shared_ptr<Texture> img);
  void textureLoaded(std::shared_ptr<Texture> texture);
  void textureLoadFailed(const std::string& error);
  void ActivePhotoImportView();
  void ValidAdjustPhoto();
  void CloseModePhoto();
  // Opens the platform's image picker; its picture goes to LoadImgFromAlbum.
  void OpenImagePicker();

  // ---- Publishing ----
  void PublishPhotoToHalvane();

  // ---- Delayed tasks and helpers ----
  Task TakeTemporaryScreenshotAndroidAuto();
  void SaveScreenshotToGallery(std::function<void(const std::string&)> onScreenSaved);
  Task TakeScreenshot(std::int32_t width, std::int32_t height, std::function<void(const std::string&)> onScreenSaved);
  Task SavePhotoMessage();
  Task DelayPublishPhotoToHalvane();

  static void reflect(TypeBuilder<SceneManagerManipulationPhoto>& t);

 private:
  void startCapture();
  void fillAnnotation(const std::string& company, const std::string& salesperson);
  void restoreAfterBanner();
  void showPhoto(std::shared_ptr<Texture> img, bool resetScale);
  void enterPhotoView();
  void showMessage(const char* key);
  [[nodiscard]] std::string localized(const char* key) const;
  [[nodiscard]] std::string shareText() const;
  [[nodiscard]] std::string shareCompany() const;
  [[nodiscard]] std::tm localNow() const;
  [[nodiscard]] std::int32_t hubMask(const char* field) const;
  void setViewMask(std::int32_t mask);
  void setMenuSlideActive(bool active);
};

}  // namespace dolvik::app
