/*
 * Takes a photo from the button press to the gallery and the shares, and puts an imported picture
 * behind the model. A capture method sets up canvases, labels and camera mask; then two tasks
 * overlap: TakeTemporaryScreenshotAndroidAuto brings the controls back after a tenth of a second,
 * while TakeScreenshot reads the frame, waits for the gallery's answer and leads to
 * restoreAfterBanner. The steps share canTakePicture, layarMaskInitial and metrageView, so their
 * order matters. Shares send what the last capture left in screenImage or NewimagePath. Imports
 * pass through showPhoto and enterPhotoView, and end in ValidAdjustPhoto or CloseModePhoto.
 */
#include "app/photo/scene_manager_manipulation_photo.hpp"

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/account/ftp_client.hpp"
#include "app/photo/message_user_mode.hpp"
#include "app/shell/preference_keys.hpp"
#include "app/shell/scene_texts.hpp"
#include "app/staging/hubs.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/media/audio.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/clock.hpp"
#include "platform/services/dialogs.hpp"
#include "platform/services/files.hpp"
#include "platform/services/gallery.hpp"
#include "platform/services/image_picker.hpp"
#include "platform/services/services.hpp"
#include "platform/services/shares.hpp"
#include "platform/services/text_lookup.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

namespace {

// These controllers are reached by name through namedSingleton, so the strings must match the
// names they are registered under; the compiler cannot check them.
constexpr const char* kViewModeController = "SceneManagerCatalogueAR";
constexpr const char* kPhotoFit = "FitCameraPhoto";

// This helper and enableCanvas skip an empty reference, so a scene may leave any of these objects
// unassigned without each caller testing for it.
void setActive(const Ref<SceneObject>& object, bool active) {
  if (SceneObject* o = object.get()) o->setActive(active);
}

void enableCanvas(const Ref<Canvas>& canvas, bool enabled) {
  if (Canvas* c = canvas.get()) c->setEnabled(enabled);
}

}  // namespace

std::string fixReference(std::string reference) {
  static const std::string kFrom = "DØ";
  // In UTF-8 "DØ" takes three bytes and "DO" two, so the text shrinks by one byte at each match
  // and the search resumes at + 2, just past the replacement. "DØ12-DØ7" becomes "DO12-DO7"; a
  // text without a match comes back unchanged.
  for (std::size_t at = reference.find(kFrom); at != std::string::npos; at = reference.find(kFrom, at + 2)) {
    reference.replace(at, kFrom.size(), "DO");
  }
  return reference;
}

std::string photoTimeStamp(const std::tm& local) {
  // Hours 0 and 12 both give 12, and 15 gives 3.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  std::array<char, 32> text{};
  // tm_year counts from 1900 and tm_mon from 0: 124 and 2 print as 24 and 03. Adding 100 before
  // the second remainder keeps the year positive before 1900, so that -1 gives 99 and not -1.
  std::snprintf(text.data(), text.size(), "%02d-%02d-%02d-%02d-%02d-%02d", ((local.tm_year % 100) + 100) % 100,
                local.tm_mon + 1, local.tm_mday, hour12, local.tm_min, local.tm_sec);
  return text.data();
}

std::string photoDate(const std::tm& local) {
  std::array<char, 32> text{};
  // With tm_mday 7, tm_mon 2 and tm_year 124 this gives "07/03/2024".
  std::snprintf(text.data(), text.size(), "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text.data();
}

PlaneScale planeScaleFor(float width, float height, float scaleMulti) {
  // Both orientations of a picture give the same scale: 4000 by 3000 and 3000 by 4000 at 0.01 are
  // each 40 along x and 30 along z. A square picture takes the second return, with equal sides.
  if (width > height) return {width * scaleMulti, height * scaleMulti};
  return {height * scaleMulti, width * scaleMulti};
}

// ---------------------------------------------------------------- lifecycle

void SceneManagerManipulationPhoto::awake() { claimSingleton(*this); }

void SceneManagerManipulationPhoto::start() {
  // The count goes on from the stored value, and each capture writes it back, so it survives a
  // restart.
  nombreDePhoto = prefs(engine()).getInt(keys::nombreDePhoto);

  // The album folders. Photos go to the gallery, not here; the device folder exists only on a
  // phone, and elsewhere its creation simply fails.
  std::error_code ec;
  // Without file access pathAlbum keeps its earlier value. The error_code overloads used here
  // report a file system failure in ec instead of throwing, and ec is not read: a missing folder
  // must not stop the scene.
  if (const auto* files = optionalService<FileAccess>(engine())) {
    pathAlbum = files->persistentDataPath().string() + kAlbumFolder;
    std::filesystem::create_directories(pathAlbum, ec);
  }
  // Only the parent folder is tested, so a machine without it does not get the whole device path
  // created.
  if (std::filesystem::exists(std::filesystem::path(kDeviceAlbum).parent_path(), ec)) {
    std::filesystem::create_directories(kDeviceAlbum, ec);
  }
  if (auto* picker = optionalService<ImagePicker>(engine())) {
    const Ref<SceneManagerManipulationPhoto> self(this);
    // The handlers hold a Ref and test it rather than capturing this, because a picture can arrive
    // after the component has gone.
    picker->setDefaultHandlers(
        [self](std::shared_ptr<Texture> img) {
          if (self) self->LoadImgFromAlbum(std::move(img));
        },
        [self](const std::string& error) {
          if (self) self->textureLoadFailed(error);
        });
  }
}

// ---------------------------------------------------------------- helpers

std::string SceneManagerManipulationPhoto::localized(const char* key) const {
  // Without a text lookup the key stands for its text.
  const TextLookup* lookup = sceneTexts(engine());
  return lookup ? lookup->get(key) : std::string(key);
}

void SceneManagerManipulationPhoto::showMessage(const char* key) {
  NativeDialogs* dialogs = requiredService<NativeDialogs>(engine());
  if (!dialogs) return;
  // The callbacks capture the dialog service and not the controller, so an answer given after the
  // scene has changed does not touch a destroyed component.
  auto onOk = [dialogs] { dialogs->showToast("Positive button Click"); };
  auto onDismiss = [dialogs] { dialogs->showToast("Dismissed"); };
  dialogs->showMessage("", localized(key), "Ok", /*dark=*/true, onOk, onDismiss);
}

std::tm SceneManagerManipulationPhoto::localNow() const {
  // A registered clock takes precedence over the system's, so the printed date and the file names
  // follow the same source.
  if (const auto* clock = optionalService<LocalClock>(engine())) return clock->now();
  return SystemLocalClock().now();
}

// The field is read by name from the view-mode controller. A missing controller, a missing field
// or a value that is not an integer gives 0, a mask with no layer bit set.
std::int32_t SceneManagerManipulationPhoto::hubMask(const char* field) const {
  const auto v = readNamed(namedSingleton(engine(), kViewModeController), field);
  return v && v->kind() == Value::Kind::Int ? static_cast<std::int32_t>(v->asInt()) : 0;
}

// Acts on whichever camera CameraView holds at the time. TakeAPictureAutomatic chooses it, so a
// later restore reaches the camera whose mask was saved.
void SceneManagerManipulationPhoto::setViewMask(std::int32_t mask) {
  if (Camera* c = CameraView.get()) c->cullingMask = mask;
}

// The controller stores the negation of SlideActive's argument in `menuSlideActive`.
void SceneManagerManipulationPhoto::setMenuSlideActive(bool active) {
  if (PhotoHub* hub = photoHub(engine())) hub->SlideActive(!active);
}

void SceneManagerManipulationPhoto::fillAnnotation(const std::string& company, const std::string& salesperson) {
  // An empty name leaves its line as it was.
  if (Text* t = societe.get(); t && !company.empty()) t->text = localized("societe") + " : " + company;
  if (Text* t = commercial.get(); t && !salesperson.empty()) t->text = localized("commercial") + " : " + salesperson;
  // The date has no emptiness test as the names do: it is rewritten at each call, so the label
  // shows the day of the capture.
  if (Text* t = date.get()) t->text = photoDate(localNow());
}

std::string SceneManagerManipulationPhoto::shareText() const {
  // The reference is used as it stands, so a caller that wants it corrected must run fixReference
  // before this.
  return localized("misesituationEmail") + "\n" + referenceProduit + "\n\n" + detailsProduit;
}

std::string SceneManagerManipulationPhoto::shareCompany() const {
  Prefs p = prefs(engine());
  // The default stands in only when the key is absent; a company stored as an empty string is
  // returned empty.
  return p.has(keys::societe) ? p.getString(keys::societe) : std::string(kDefaultCompany);
}

// ---------------------------------------------------------------- capture

void SceneManagerManipulationPhoto::TakeAPictureAutomatic(const std::string& /*mode*/) {
  // The guard drops further presses until the flag is released, by restoreAfterBanner at the end
  // of the capture or by one of the methods that leave the photo view.
  if (!canTakePicture) return;
  const PhotoHub* hub = photoHub(engine());
  const bool cameraMode = hub && (hub->viewMode() == ViewMode::camAR || hub->viewMode() == ViewMode::camGyro);
  // The AR and gyro modes share the AR camera. Any other mode, or a scene without a hub, takes the
  // 3D camera.
  CameraView = cameraMode ? camAr : cam3D;
  // The mask must be saved before setViewMask replaces it below; the other way round, the photo
  // mask would be kept as the initial one and restored after the capture.
  if (const Camera* c = CameraView.get()) layarMaskInitial = c->cullingMask;
  enableCanvas(boutonGUIGlobal, false);
  enableCanvas(bandoLogoPhoto, true);
  if (!metrageView) setViewMask(layarMaskForPhoto);
  Prefs p = prefs(engine());
  nameSociete = p.getString(keys::societe);
  nameCommercial = p.getString(keys::commercial);
  fillAnnotation(nameSociete, nameCommercial);
  // The reference goes into the picture's title, so it is corrected before the capture task
  // starts.
  referenceProduit = fixReference(referenceProduit);
  startCapture();
  nombreDePhoto += 1;
  p.setInt(keys::nombreDePhoto, nombreDePhoto);
  canTakePicture = false;
}

void SceneManagerManipulationPhoto::TakeAPicture() { TakeAPictureAutomatic(""); }

void SceneManagerManipulationPhoto::TakeAPictureMetrage() {
  // The flag outlives this call: TakeTemporaryScreenshotAndroidAuto reads it to bring
  // UiHautHabillage back, then clears it. This path leaves CameraView and its mask alone.
  metrageView = true;
  enableCanvas(boutonGUIGlobal, false);
  setActive(infoMesureHabillage, true);
  enableCanvas(bandoLogoPhoto, true);
  Prefs p = prefs(engine());
  nombreDePhoto += 1;
  p.setInt(keys::nombreDePhoto, nombreDePhoto);
  // The default company is used here when none is stored, so the label gets a name, whereas
  // TakeAPictureAutomatic leaves the label as it was.
  nameSociete = shareCompany();
  nameCommercial = p.getString(keys::commercial);
  fillAnnotation(nameSociete, nameCommercial);
  startCapture();
}

void SceneManagerManipulationPhoto::startCapture() { startTask("TakeTemporaryScreenshotAndroidAuto"); }

// Releases the capture guard and restores the mask without touching canSave.
void SceneManagerManipulationPhoto::CloseVuePhoto() {
  canTakePicture = true;
  setViewMask(layarMaskInitial);
  setMenuSlideActive(false);
}

Task SceneManagerManipulationPhoto::TakeTemporaryScreenshotAndroidAuto() {
  // The callback is empty because TakeScreenshot stores the file path in NewimagePath itself.
  SaveScreenshotToGallery([](const std::string&) {});
  // TakeScreenshot reads the picture at the end of the frame. Without this pause the band would be
  // hidden again before that frame was drawn, and the photo would lack it.
  co_await wait(0.1);

  setMenuSlideActive(true);
  enableCanvas(bandoLogoPhoto, false);
  const PhotoHub* hub = photoHub(engine());
  const ViewModeName mode = hub ? hub->viewMode() : ViewModeName();
  // The 3D and general masks are read afresh from the controller, while the photo mode gets back
  // the mask saved before the capture. This holds only until restoreAfterBanner sets the saved
  // mask in each mode.
  if (mode == ViewMode::cam3D) {
    setViewMask(hubMask("generalLayerMaskCam3D"));
  } else if (mode == ViewMode::camPhoto) {
    setViewMask(layarMaskInitial);
  } else {
    setViewMask(hubMask("generalLayerMask"));
  }
  // Must come before the flag is cleared, or the fitting view would not get its upper controls
  // back.
  if (metrageView) setActive(UiHautHabillage, true);
  metrageView = false;
  setActive(infoMesureHabillage, false);
  enableCanvas(boutonGUIGlobal, true);
  if (AudioSource* sound = sonTakePhoto.get()) sound->play();
}

void SceneManagerManipulationPhoto::SaveScreenshotToGallery(std::function<void(const std::string&)> onScreenSaved) {
  const Screen& screen = engine().input().screen();
  // The size is taken when the capture is asked for, and the task is handed over ready-made
  // because it needs arguments.
  startTask("TakeScreenshot", TakeScreenshot(screen.width(), screen.height(), std::move(onScreenSaved)));
}

Task SceneManagerManipulationPhoto::TakeScreenshot(std::int32_t width, std::int32_t height,
                                                   std::function<void(const std::string&)> onScreenSaved) {
  // Waits until the frame is fully drawn; read earlier, the picture could lack the band and labels
  // just enabled.
  co_await endOfFrame();

  // The read-back is the one step on the main thread; the gallery encodes and writes elsewhere.
  struct Answer {
    GalleryInsertResult result;
    bool answered = false;
  };
  // Shared between this task and the gallery's callback, so the callback can still write its
  // answer if the task has already been dropped.
  auto answer = std::make_shared<Answer>();
  // Reference "DO12" at 15:04:05 on 7 March 2024 gives "DO12_24-03-07-03-04-05.png".
  const std::string title = referenceProduit + "_" + photoTimeStamp(localNow()) + ".png";
  // A failed read becomes an ordinary failed answer, so the task still reaches the restore at its
  // end. screenImage is assigned only after the pixels are in, which leaves the previous picture
  // in place on failure.
  try {
    auto image = std::make_shared<Texture>(width, height, TextureFormat::RGB24, true);
    image->pixels = engine().graphics().readPixels(Rect{0, 0, static_cast<float>(width), static_cast<float>(height)});
    image->markChanged();
    screenImage = image;
    LastTakenScreenshot = screenImage;
  } catch (const std::exception& e) {
    answer->result.error = std::string("cannot read the frame back: ") + e.what();
    answer->answered = true;
  }
  // The gallery is looked up only when there is a picture. From here on either the answer is
  // already set, with an error, or gallery is not null, so the wait below cannot hang for want of
  // a request.
  Gallery* gallery = answer->answered ? nullptr : requiredService<Gallery>(engine());
  if (!answer->answered && !gallery) {
    answer->result.error = "no gallery";
    answer->answered = true;
  }
  if (gallery) {
    const Ref<SceneManagerManipulationPhoto> self(this);
    gallery->insertImageAsync(LastTakenScreenshot, title, kDescription,
                              [self, answer, onScreenSaved](const GalleryInsertResult& r) {
                                // The answer is recorded before the component is tested, so the
                                // waiting side is released in either case. NewimagePath changes
                                // only on success: after a failed insert, shares by file still use
                                // the previous photo. onScreenSaved is called for failures too.
                                answer->result = r;
                                answer->answered = true;
                                if (!self) return;
                                if (r.ok()) self->NewimagePath = r.file.string();
                                if (onScreenSaved) onScreenSaved(r.address);
                              });
  }
  // This is longer than the 0.1 second pause in TakeTemporaryScreenshotAndroidAuto, so that task
  // has normally set its mask and menu state before restoreAfterBanner sets the final one, even
  // when the gallery answers at once.
  co_await wait(0.25);
  // The answer comes through the service pump; until then the banner waits with it.
  if (!answer->answered) co_await waitUntil([answer] { return answer->answered; });
  // Both branches end in restoreAfterBanner: after the banner's second on success, and at once on
  // failure.
  if (answer->result.ok()) {
    startTask("SavePhotoMessage");
  } else {
    engine().log().write("Gallery insert failed: " + answer->result.error);
    showMessage("photoNonSauvegardee");
    restoreAfterBanner();
  }
}

Task SceneManagerManipulationPhoto::SavePhotoMessage() {
  if (MessageUserMode* banner = messageUser.get()) {
    banner->object().setActive(true);
    banner->SaveAlbum();
  }
  // The pause runs even without a banner object, so the capture guard is held equally long in both
  // cases.
  co_await wait(1.0);
  restoreAfterBanner();
}

void SceneManagerManipulationPhoto::restoreAfterBanner() {
  setViewMask(layarMaskInitial);
  setMenuSlideActive(false);
  // Arms SavePhotoToAlbumAuto again, which works once for each time this is set.
  canSave = true;
  canTakePicture = true;
}

// ---------------------------------------------------------------- album and shares

void SceneManagerManipulationPhoto::SavePhotoToAlbumAuto() {
  // No file is written here, since the capture has already sent the picture to the gallery. The
  // method leaves the photo view, and a second press does nothing until restoreAfterBanner runs
  // again.
  if (!canSave) return;
  setViewMask(layarMaskInitial);
  setMenuSlideActive(false);
  canSave = false;
  canTakePicture = true;
}

void SceneManagerManipulationPhoto::SharePhotoManager() { OnSendEmailClick(); }

void SceneManagerManipulationPhoto::OnSendEmailClick() {
  nameSociete = shareCompany();
  ShareRequest r;
  r.kind = ShareRequest::Kind::Chooser;
  r.subject = nameSociete;
  r.body = shareText();
  r.chooserTitle = "Share via...";
  // Sends the picture held in memory, so this does not depend on the gallery having written a
  // file. It is empty until a first capture has been read back, and the name below carries the
  // time of the share, not of the capture.
  r.image = screenImage;
  r.imageName = referenceProduit + "_" + photoTimeStamp(localNow()) + ".png";
  if (auto* shares = requiredService<ShareService>(engine())) shares->share(r);
}

void SceneManagerManipulationPhoto::SendEmailShot() {
  // Comes before shareText, which copies the reference into the body. The corrected text is kept
  // in the field, so repeating the call changes nothing more.
  referenceProduit = fixReference(referenceProduit);
  nameSociete = shareCompany();
  ShareRequest r;
  r.kind = ShareRequest::Kind::Email;
  r.subject = nameSociete;
  r.body = shareText();
  r.image = screenImage;
  if (auto* shares = requiredService<ShareService>(engine())) shares->share(r);
}

void SceneManagerManipulationPhoto::SharePhotoFileIOS() {
  referenceProduit = fixReference(referenceProduit);
  nameSociete = shareCompany();
  ShareRequest r;
  r.kind = ShareRequest::Kind::FileEmail;
  r.subject = nameSociete;
  r.body = shareText();
  // Sent as a path rather than as pixels, so it needs an insert that succeeded; a capture still
  // being written is not yet in NewimagePath.
  r.file = NewimagePath;
  if (auto* shares = requiredService<ShareService>(engine())) shares->share(r);
}

void SceneManagerManipulationPhoto::ShareOnInstagram() {
  ShareRequest r;
  r.kind = ShareRequest::Kind::App;
  // The company is not read again here: the subject is whatever the last capture or mail share put
  // in nameSociete.
  r.subject = nameSociete;
  r.body = shareText();
  r.file = NewimagePath;
  r.app = "Instagram";
  if (auto* shares = requiredService<ShareService>(engine())) shares->share(r);
}

// Differs from ShareOnInstagram only in the target application, so a change to the request belongs
// in both.
void SceneManagerManipulationPhoto::ShareOnFacebook() {
  ShareRequest r;
  r.kind = ShareRequest::Kind::App;
  r.subject = nameSociete;
  r.body = shareText();
  r.file = NewimagePath;
  r.app = "Facebook";
  if (auto* shares = requiredService<ShareService>(engine())) shares->share(r);
}

// ---------------------------------------------------------------- import

void SceneManagerManipulationPhoto::OpenImagePicker() {
  auto* picker = requiredService<ImagePicker>(engine());
  if (!picker) return;
  const Ref<SceneManagerManipulationPhoto> self(this);
  // These handlers do the same as the defaults set in start(), and likewise check that the
  // component still exists when the user has finished choosing.
  picker->pick(
      [self](std::shared_ptr<Texture> img) {
        if (self) self->LoadImgFromAlbum(std::move(img));
      },
      [self](const std::string& error) {
        if (self) self->textureLoadFailed(error);
      });
}

void SceneManagerManipulationPhoto::LoadImgFromAlbum(std::shared_ptr<Texture> img) { showPhoto(std::move(img), true); }

// Keeps the current scaleMulti, whereas LoadImgFromAlbum resets it.
void SceneManagerManipulationPhoto::textureLoaded(std::shared_ptr<Texture> texture) {
  showPhoto(std::move(texture), false);
}

void SceneManagerManipulationPhoto::showPhoto(std::shared_ptr<Texture> img, bool resetScale) {
  // Refuses a null or empty picture before anything changes, so the photo already shown and its
  // sizes stay as they were.
  if (!img || img->width < 1 || img->height < 1) {
    textureLoadFailed("no picture");
    return;
  }
  Renderer* plane = photoBackground.get();
  if (plane) {
    if (auto material = plane->material()) material->setMainTexture(img);
  }
  widthImage = static_cast<float>(img->width);
  heightImage = static_cast<float>(img->height);
  // A fresh import starts from 0.01, not from the field's initial 0.005: 2000 by 1000 pixels give
  // a plane of 20 by 10 instead of 10 by 5.
  if (resetScale) scaleMulti = 0.01f;
  if (plane) {
    const PlaneScale s = planeScaleFor(widthImage, heightImage, scaleMulti);
    const Vec3 old = plane->object().localScale();
    // Only x and z come from the picture; y keeps the value set in the scene.
    plane->object().setLocalScale({s.x, old.y, s.z});
    plane->setEnabled(true);
  }
  enterPhotoView();
}

// Also reached from ActivePhotoImportView without a new picture, in which case the plane shows
// what it had. In showPhoto it must follow the scaling, so that FitPhoto is called with the plane
// at its new size.
void SceneManagerManipulationPhoto::enterPhotoView() {
  if (Camera* c = camBackground.get()) c->setEnabled(true);
  enableCanvas(boutonGUIGlobal, false);
  callNamed(namedSingleton(engine(), kViewModeController), "ModePhotoBackground");
  setActive(PanelPhotoBackgroundAdjust, true);
  setActive(boutonsAjustPhoto, true);
  callNamed(namedSingleton(engine(), kPhotoFit), "FitPhoto");
}

void SceneManagerManipulationPhoto::textureLoadFailed(const std::string& error) {
  // The technical reason goes to the log only; the user gets the localized message.
  engine().log().write("textureLoadFailed: " + error);
  showMessage("photoIllisible");
}

void SceneManagerManipulationPhoto::ActivePhotoImportView() { enterPhotoView(); }

// Leaves camBackground enabled, so the accepted photo stays in view while the adjustment controls
// go away.
void SceneManagerManipulationPhoto::ValidAdjustPhoto() {
  setActive(PanelPhotoBackgroundAdjust, false);
  setActive(boutonsAjustPhoto, false);
  callNamed(namedSingleton(engine(), kViewModeController), "ModePhotoBackgroundEtape2");
}

void SceneManagerManipulationPhoto::CloseModePhoto() {
  // Only the camera is switched off. The plane keeps its texture and scale, so
  // ActivePhotoImportView can bring the same photo back.
  if (Camera* c = camBackground.get()) c->setEnabled(false);
  setActive(boutonsAjustPhoto, false);
  setMenuSlideActive(false);
}

// ---------------------------------------------------------------- publishing

void SceneManagerManipulationPhoto::PublishPhotoToHalvane() { startTask("DelayPublishPhotoToHalvane"); }

Task SceneManagerManipulationPhoto::DelayPublishPhotoToHalvane() {
  setMenuSlideActive(false);
  // The guard is released before the pause, so a new capture need not wait for the upload.
  canTakePicture = true;
  co_await wait(0.1);
  referenceProduit = fixReference(referenceProduit);
  // Path and company are read after the pause, not when the button was pressed. Without a client
  // nothing is sent.
  if (FTPClient* client = fTPClient.get()) client->UploadProfileImage(NewimagePath, nameSociete);
}

// ---------------------------------------------------------------- reflection

void SceneManagerManipulationPhoto::reflect(TypeBuilder<SceneManagerManipulationPhoto>& t) {
  using S = SceneManagerManipulationPhoto;
  // Named lookups such as startTask("SavePhotoMessage") go by these strings, so renaming a member
  // means keeping its string or changing each place that uses it. TakeScreenshot is absent because
  // it is started from a ready-made Task and not by name alone.
  t.staticField("singleton", &Statics::singleton)
      .field("nombreDePhoto", &S::nombreDePhoto)
      .field("scaleMulti", &S::scaleMulti)
      .field("widthImage", &S::widthImage)
      .field("heightImage", &S::heightImage)
      .field("infoMesureHabillage", &S::infoMesureHabillage)
      .field("UiHautHabillage", &S::UiHautHabillage)
      .field("PanelPhotoBackgroundAdjust", &S::PanelPhotoBackgroundAdjust)
      .field("camAr", &S::camAr)
      .field("cam3D", &S::cam3D)
      .field("CameraView", &S::CameraView)
      .field("NewimagePath", &S::NewimagePath)
      .field("referenceProduit", &S::referenceProduit)
      .field("detailsProduit", &S::detailsProduit)
      .field("nameSociete", &S::nameSociete)
      .field("nameCommercial", &S::nameCommercial)
      .field("sonTakePhoto", &S::sonTakePhoto)
      .field("bandoLogoPhoto", &S::bandoLogoPhoto)
      .field("boutonGUIGlobal", &S::boutonGUIGlobal)
      .field("layarMaskInitial", &S::layarMaskInitial)
      .field("layarMaskForPhoto", &S::layarMaskForPhoto)
      .field("societe", &S::societe)
      .field("commercial", &S::commercial)
      .field("date", &S::date)
      .field("canTakePicture", &S::canTakePicture)
      .field("pathAlbum", &S::pathAlbum)
      .field("metrageView", &S::metrageView)
      .field("screenImage", &S::screenImage)
      .field("LastTakenScreenshot", &S::LastTakenScreenshot)
      .field("canSave", &S::canSave)
      .field("messageUser", &S::messageUser)
      .field("fTPClient", &S::fTPClient)
      .field("photoBackground", &S::photoBackground)
      .field("camBackground", &S::camBackground)
      .field("boutonsAjustPhoto", &S::boutonsAjustPhoto)
      .op("TakeAPictureAutomatic", &S::TakeAPictureAutomatic)
      .op("TakeAPicture", &S::TakeAPicture)
      .op("TakeAPictureMetrage", &S::TakeAPictureMetrage)
      .op("CloseVuePhoto", &S::CloseVuePhoto)
      .op("SavePhotoToAlbumAuto", &S::SavePhotoToAlbumAuto)
      .op("SharePhotoManager", &S::SharePhotoManager)
      .op("OnSendEmailClick", &S::OnSendEmailClick)
      .op("SendEmailShot", &S::SendEmailShot)
      .op("SharePhotoFileIOS", &S::SharePhotoFileIOS)
      .op("ShareOnInstagram", &S::ShareOnInstagram)
      .op("ShareOnFacebook", &S::ShareOnFacebook)
      .op("LoadImgFromAlbum", &S::LoadImgFromAlbum)
      .op("textureLoaded", &S::textureLoaded)
      .op("textureLoadFailed", &S::textureLoadFailed)
      .op("ActivePhotoImportView", &S::ActivePhotoImportView)
      .op("ValidAdjustPhoto", &S::ValidAdjustPhoto)
      .op("CloseModePhoto", &S::CloseModePhoto)
      .op("OpenImagePicker", &S::OpenImagePicker)
      .op("PublishPhotoToHalvane", &S::PublishPhotoToHalvane)
      .op("TakeTemporaryScreenshotAndroidAuto", &S::TakeTemporaryScreenshotAndroidAuto)
      .op("SavePhotoMessage", &S::SavePhotoMessage)
      .op("DelayPublishPhotoToHalvane", &S::DelayPublishPhotoToHalvane);
}

}  // namespace dolvik::app
