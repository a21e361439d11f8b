/*
 * Turns a brand group and a position in it into one shown record, with its texts, document
 * buttons, thumbnail highlight and showroom preview. Choosing a group switches only the strip,
 * model button and logo; the record changes at the next step or thumbnail click, since all of
 * these end in ChangeStepCam. That method wraps the position, passes over records not meant for
 * the market, and lets showRecord store the names and addresses that the preview, the documents
 * and the placement screen read later. awake reads the market and start fills the thumbnail lists,
 * and the steps rely on both.
 */
#include "app/catalogue/move_cam_step.hpp"

#include <algorithm>
#include <array>

#include "app/catalogue/info_models.hpp"
#include "app/catalogue/listener_qr_reader.hpp"
#include "app/catalogue/models.hpp"
#include "app/catalogue/triage_button.hpp"
#include "app/house/house_interior.hpp"
#include "app/photo/message_user_mode.hpp"
#include "app/shell/preference_keys.hpp"
#include "app/staging/hubs.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/tween/tweens.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

namespace {

// These numbers equal the values of Gamme, and groupUi and the counts table in start use the same
// order, so a reordered enum means changing all of them.
constexpr int kDolvik = 0;
constexpr int kKesta = 3;
constexpr double kGalleryDelay = 0.15;
constexpr float kPunchAmount = 0.5f;
constexpr float kPunchSeconds = 0.5f;

// Acts on the component alone, whereas activateObject switches the whole object that carries it. A
// reference that resolves to nothing is passed over, so a scene may leave the part out.
template <class C>
void enable(const Ref<C>& comp, bool enabled) {
  if (C* c = comp.get()) c->setEnabled(enabled);
}

template <class C>
void activateObject(const Ref<C>& comp, bool active) {
  if (C* c = comp.get()) c->object().setActive(active);
}

void setText(const Ref<Text>& text, const std::string& value) {
  if (Text* t = text.get()) t->text = value;
}

void setMask(const Ref<Camera>& cam, std::int32_t mask) {
  if (Camera* c = cam.get()) c->cullingMask = mask;
}

// Recurses through all descendants, because a preview template can be built of nested objects and
// each one has a layer of its own.
void setLayerBelow(SceneObject& obj, int layer) {
  obj.setLayer(layer);
  for (const auto& child : obj.children()) setLayerBelow(*child, layer);
}

// Wraps a level into [0, count): past the last comes the first, before the first the last.
int wrapLevel(int level, int count) {
  // With count 5, level 5 gives 0 and level -1 gives 4. This is no modulo: level 12 also gives 0,
  // not 2. The count must be above 0, which ChangeStepCam checks before it calls.
  if (level > count - 1) return 0;
  if (level < 0) return count - 1;
  return level;
}

}  // namespace

// ---------------------------------------------------------------- creation and start

void MoveCamStep::awake() {
  // Holds a country, not a brand group: ViewGroupModel compares it with "France", ChangeGroup with
  // "Norvege", and ChangeStepCam hands it to isSkipped.
  modelGamme = prefs(engine()).getString(keys::gamme);
  engine().log().write("modelGamme" + modelGamme);
  TriageButtonCountry::setPays(engine(), modelGamme);
}

void MoveCamStep::start() {
  // A catalogue assigned in the scene wins; the search runs only when there is none.
  if (!infoModels) infoModels = engine().findObjectOfType<InfoModels>(true);

  // The opening texts come from the first record of the whole catalogue, not of the Dolvik list.
  // UpdateInfo runs first because showRecord copies the strings, so a later update would not reach
  // the display.
  vewGroupActuel = "dolvik";
  if (InfoModels* info = infoModels.get()) {
    info->UpdateInfo();
    if (!info->catalogueModels.empty()) showRecord(info->catalogueModels.front());
  }
  // The first preview is named by a constant and not taken from the record above, so there is one
  // even when the catalogue is empty.
  createPreview(kFirstPreview);

  // Indexed by group number, in the same order as groupUi.
  std::array<std::int32_t*, 4> counts{&listModelDolvik, &listModelMirel, &listModelOvra, &listModelKesta};
  for (int g = 0; g < 4; ++g) {
    GroupUi ui = groupUi(g);
    // Without a container the scene's own list and count stay as given.
    if (SceneObject* container = ui.container->get()) {
      // Replaces whatever the scene listed, so that list and count both match the buttons really
      // found: 12 buttons under the container give 12 entries and a count of 12.
      ui.thumbnails->clear();
      for (Button* b : container->getComponentsInChildren<Button>(true)) ui.thumbnails->emplace_back(b);
      *counts[static_cast<std::size_t>(g)] = static_cast<std::int32_t>(ui.thumbnails->size());
    }
    // Must follow the filling of the list, because each listener keeps the button's place in it.
    wireThumbnails(g);
  }
  // Gestures stay off until ChangeStepCam has put a chosen model on show and turns them on.
  setActiveIfPresent(gestureInput, false);
}

// Gives each thumbnail a click that opens the record at the same place in the group. It adds
// listeners and removes none, so it is meant to run once per group; a group without a slider gets
// none.
void MoveCamStep::wireThumbnails(int group) {
  GroupUi ui = groupUi(group);
  if (!*ui.slider) return;
  for (std::size_t i = 0; i < ui.thumbnails->size(); ++i) {
    Button* b = (*ui.thumbnails)[i].get();
    // An empty entry still uses up its index, so the others keep matching their records: with
    // entry 2 empty, entry 3 still opens record 3.
    if (!b) continue;
    const int index = static_cast<int>(i);
    // The listener holds a Ref and not a bare pointer, so a click that arrives after the browser
    // has gone does nothing. It carries no group either: GoToModel applies the index to the group
    // shown at the time of the click.
    b->onClick.addListener([self = Ref<MoveCamStep>(this), index] {
      if (MoveCamStep* browser = self.get()) browser->GoToModel(index);
    });
  }
}

// ---------------------------------------------------------------- helpers

MoveCamStep::GroupUi MoveCamStep::groupUi(int group) {
  // Hands out pointers to the members themselves, so callers can change the lists and references
  // through them while this browser lives. Any number outside 1 to 3 gets the Dolvik set, -1
  // included, which is why Selection rules out -1 before calling.
  switch (group) {
    case 1:
      return GroupUi{.strip = &groupVignetteMirel,
                     .modelButton = &boutonModelMirel,
                     .container = &containerBoutonMirel,
                     .thumbnails = &boutonsVignetteMirel,
                     .slider = &sliderVignetteMirel,
                     .selection = &selectionVignetteMirel,
                     .logo = &mirelImg};
    case 2:
      return GroupUi{.strip = &groupVignetteOvra,
                     .modelButton = &boutonModelOvra,
                     .container = &containerBoutonOvra,
                     .thumbnails = &boutonsVignetteOvra,
                     .slider = &sliderVignetteOvra,
                     .selection = &selectionVignetteOvra,
                     .logo = &ovraImg};
    case 3:
      return GroupUi{.strip = &groupVignetteKesta,
                     .modelButton = &boutonModelKesta,
                     .container = &containerBoutonKesta,
                     .thumbnails = &boutonsVignetteKesta,
                     .slider = &sliderVignetteKesta,
                     .selection = &selectionVignetteKesta,
                     .logo = &kestaImg};
    default:
      return GroupUi{.strip = &groupVignetteDolvik,
                     .modelButton = &boutonModelDolvik,
                     .container = &containerBoutonDolvik,
                     .thumbnails = &boutonsVignetteDolvik,
                     .slider = &sliderVignetteDolvik,
                     .selection = &selectionVignetteDolvik,
                     .logo = &dolvikImg};
  }
}

// Derived from the key at each call, so there is no second copy of the group to keep in step:
// "ovra" gives 2, an unknown text -1.
int MoveCamStep::shownGroup() const {
  auto g = gammeOfKey(vewGroupActuel);
  return g ? static_cast<int>(*g) : -1;
}

std::vector<Models>* MoveCamStep::shownList() const {
  InfoModels* info = infoModels.get();
  return info ? info->groupList(vewGroupActuel) : nullptr;
}

// With 63 thumbnails and 70 Dolvik records the count is 63, and with 70 thumbnails and 63 records
// it is 63 as well. Another group with 45 records gives 45 however many thumbnails it has. A
// negative Dolvik count is taken as 0, which ChangeStepCam treats as nothing to show.
int MoveCamStep::stepCount() const {
  const std::vector<Models>* list = shownList();
  if (!list) return 0;
  const int records = static_cast<int>(list->size());
  // Dolvik records past the last thumbnail are reached only through the search; a strip with
  // more thumbnails than records must not step past the list.
  if (shownGroup() == kDolvik) return std::min(std::max(listModelDolvik, 0), records);
  return records;
}

// Builds no preview. It leaves modelToLoad for createPreview, nameModelPrefabToLoad for
// DelayLoadModel and the three addresses for the document buttons, so it has to run before any of
// those.
void MoveCamStep::showRecord(const Models& m) {
  setText(infoModel, m.nameShort);
  modelToLoad = m.namePrefabToLoad;
  setText(titleModelA, m.nameLong);
  setText(descriptionModelA, m.description);
  cheminPhotoProduit = m.vignettePath;
  adresseFicheWeb = m.adresseFicheWeb;
  adressePDF = m.adressePDF;
  adresseVueEclateePDF = m.adresseVueEclatePDF;
  // The web button follows the record's flag, while the two PDF buttons follow whether an address
  // is given.
  setActiveIfPresent(boutonFicheWeb, m.ficheWeb);
  setActiveIfPresent(boutonFichePDF, !m.adressePDF.empty());
  setActiveIfPresent(boutonFicheVueEclatePDF, !m.adresseVueEclatePDF.empty());
  nameModelPrefabToLoad = m.namePrefabInstallToLoad;
}

// Covers a browser that is switched off without passing through leaveForPlacement; resetting an
// empty hold has no effect.
void MoveCamStep::onDisable() { kept_.reset(); }

bool MoveCamStep::isOpen() const {
  if (const Canvas* canvas = thisCanvas.get()) return canvas->isActiveAndEnabled();
  return isActiveAndEnabled();
}

void MoveCamStep::createPreview(const std::string& assetName) {
  // The hold has to exist before instantiate, or what the template loads would not fall under it.
  // An existing hold is left in place, so the files of earlier previews stay loaded too. A preview
  // built while the browser is closed holds nothing.
  if (!isOpen()) {
    kept_.reset();
  } else if (!kept_) {
    kept_ = engine().assets().keepLoaded();
  }
  SceneObject* preview = engine().instantiate(std::string(kShowroomFolder) + assetName);
  if (!preview) return;  // the engine has reported the missing or damaged template
  preview->setPosition(Vec3(0));
  preview->setRotation(object().rotation());
  // Layers run from 0 to 31. A value outside that range, such as -1, leaves the layers as the
  // template has them.
  if (layerModelShowroom >= 0 && layerModelShowroom <= 31) setLayerBelow(*preview, layerModelShowroom);
  // Unlike layerModelShowroom, this is a mask with one bit per layer: layer 22 alone would be 1 <<
  // 22, or 4194304.
  for (Light* light : preview->getComponentsInChildren<Light>(true)) light->cullingMask = lighLayer;
  ModelAInstantiate = preview;
}

void MoveCamStep::refreshCameraMode() {
  if (CatalogueHub* hub = catalogueHub(engine())) hub->UpdateCameraMode();
}

// ---------------------------------------------------------------- groups

void MoveCamStep::ViewGroupModel(const std::string& type) {
  engine().log().write("ViewGroupModel " + type);
  if (InfoModels* info = infoModels.get()) info->UpdateInfo();
  // The key is stored before it is checked; with an unknown text, stepCount then gives 0 and the
  // steps do nothing. level is not reset, so the position carries over: from level 40, NextStep in
  // a group of 4 records tries 41, which wraps to 0.
  vewGroupActuel = type;

  // Kesta is sold only in France: elsewhere its strip, button and logo are never touched.
  const bool france = modelGamme == "France";
  const auto chosen = gammeOfKey(type);
  // One pass shows the chosen strip and hides the others, so two strips are not left on together.
  // An unknown key hides each strip the loop reaches.
  for (int g = 0; g < 4; ++g) {
    if (g == kKesta && !france) continue;
    setActiveIfPresent(*groupUi(g).strip, chosen && static_cast<int>(*chosen) == g);
  }
  if (SceneObject* chooser = groupVignetteMarques.get(); chooser && chooser->activeSelf()) chooser->setActive(false);
  for (int g = 0; g < 4; ++g) {
    if (g == kKesta && !france) continue;
    setActiveIfPresent(*groupUi(g).modelButton, chosen && static_cast<int>(*chosen) == g);
  }
  // Where Kesta is not sold, the logo already on screen stays.
  if (chosen && (*chosen != Gamme::kesta || france)) {
    if (Image* logo = logoModel.get()) logo->sprite = *groupUi(static_cast<int>(*chosen)).logo;
  }

  if (!chosen) return;
  // levelGroup is the place in the cycle of ChangeGroup, not the value of Gamme: Dolvik has the
  // value 0 but place 1. Only a known key moves it.
  switch (*chosen) {
    case Gamme::dolvik:
      levelGroup = 1;
      break;
    case Gamme::mirel:
      levelGroup = 2;
      break;
    case Gamme::ovra:
      levelGroup = 3;
      break;
    case Gamme::kesta:
      levelGroup = 0;
      // The steps fall back to the Dolvik records. levelGroup stays 0, so the next ChangeGroup
      // chooses Dolvik in full, with its strip, button and logo.
      if (!france) {
        vewGroupActuel = "dolvik";
        setActiveIfPresent(boutonModelKesta, false);
      }
      break;
  }
}

void MoveCamStep::ViewGroupDolvik() { ViewGroupModel("dolvik"); }
void MoveCamStep::ViewGroupMirel() { ViewGroupModel("mirel"); }
void MoveCamStep::ViewGroupOvra() { ViewGroupModel("ovra"); }
void MoveCamStep::ViewGroupKesta() { ViewGroupModel("kesta"); }

void MoveCamStep::ChangeGroup() {
  // Moves on from the place ViewGroupModel stored: 1 to Mirel, 2 to Ovra, 3 to Kesta, and 0 or
  // anything else to Dolvik.
  switch (levelGroup) {
    case 1:
      ViewGroupModel("mirel");
      break;
    case 2:
      ViewGroupModel("ovra");
      break;
    case 3:
      // For "Norvege" the cycle goes straight from Ovra to Dolvik. Other markets ask for Kesta,
      // and ViewGroupModel decides what becomes of that.
      ViewGroupModel(modelGamme == "Norvege" ? "dolvik" : "kesta");
      break;
    default:
      ViewGroupModel("dolvik");
      break;
  }
}

// ---------------------------------------------------------------- steps

void MoveCamStep::NextStep() {
  // The direction is set first because ChangeStepCam uses it to move past skipped records. level
  // may leave the range by one here; it is wrapped before it serves as an index.
  SensRechercheNext = true;
  ++level;
  ChangeStepCam();
}

void MoveCamStep::BackStep() {
  SensRechercheNext = false;
  --level;
  ChangeStepCam();
}

// Keeps the direction of the last step. If the record clicked is skipped for this market, the
// search goes on that way: backwards after BackStep, forwards otherwise.
void MoveCamStep::GoToModel(int levelInt) {
  level = levelInt;
  ChangeStepCam();
}

// Rebuilds the display for the current group and level. It settles on a record first, then builds
// the preview from the name that record left, and copies the texts to the other views last.
void MoveCamStep::ChangeStepCam() {
  std::vector<Models>* list = shownList();
  const int count = stepCount();
  // shownList also gives null when there is no catalogue, so past this point info can be used
  // without a check of its own.
  if (!list || count <= 0) return;  // nothing to show in this group: the display stays

  // The old preview goes before the new one is built, so the two do not overlap at the origin.
  // Clearing the reference means that a template that fails to load leaves it empty.
  if (SceneObject* previous = ModelAInstantiate.get()) previous->destroy();
  ModelAInstantiate.reset();
  InfoModels* info = infoModels.get();
  info->UpdateInfo();

  GroupUi ui = groupUi(shownGroup());
  // A range that lists every record of the group would skip for ever: after one full turn the
  // record reached is shown.
  for (int skipped = 0;; ++skipped) {
    // Wrapping sits inside the loop because skipping can cross an end too: with 5 records,
    // NextStep from 3 reaches 4, and if that one is skipped, 5 wraps to 0.
    level = wrapLevel(level, count);
    // Outside Dolvik a group may have more records than thumbnails. Such a record is still shown,
    // but the product photo and the highlight stay where they were.
    Button* thumbnail = static_cast<std::size_t>(level) < ui.thumbnails->size()
                            ? (*ui.thumbnails)[static_cast<std::size_t>(level)].get()
                            : nullptr;
    // The photo reuses the sprite already shown in the thumbnail's child named "image", so no
    // picture is loaded for it here.
    if (thumbnail) {
      SceneObject* picture = thumbnail->object().find("image");
      Image* source = picture ? picture->getComponent<Image>() : nullptr;
      if (Image* target = photoProduit.get(); target && source) target->sprite = source->sprite;
    }
    const Models& record = (*list)[static_cast<std::size_t>(level)];
    // Runs for skipped records as well; their values are overwritten within the same call by the
    // record the loop ends on.
    showRecord(record);
    if (*ui.slider && thumbnail) Selection(&thumbnail->object());

    // With 3 records that are all skipped, starting at 0, the passes visit 0, 1, 2 and 0 again,
    // where skipped equals 3 and the loop ends.
    if (skipped >= count || !info->isSkipped(modelGamme, record.nameShort)) break;
    level += SensRechercheNext ? 1 : -1;
  }

  // Names the model about to be built and not the one before it, since showRecord has already
  // replaced modelToLoad.
  modelToLoadLast = modelToLoad;
  createPreview(modelToLoad);

  // Copied from the labels of the first view, not from the record, so without those labels the
  // second view keeps its text.
  if (Text* title = titleModelB.get(); title && titleModelA) title->text = titleModelA->text;
  if (Text* description = descriptionModelB.get(); description && descriptionModelA) {
    description->text = descriptionModelA->text;
  }
  // There is nothing to frame when the template could not be instantiated.
  if (OrbitController* orbit = orbitCamShowroom.get(); orbit && ModelAInstantiate) {
    orbit->FitPhoto(ModelAInstantiate.get());
  }
  enable(canvasCatalogueProduit, false);
  // Without infoModel the name is empty, and the four copies are then cleared.
  const std::string name = infoModel ? infoModel->text : std::string();
  for (const Ref<Text>* copy : {&nameModelPublic, &infoModelClone, &infoModelClone2, &infoModelCloneVR}) {
    setText(*copy, name);
  }
  setActiveIfPresent(allModelGallery, true);
  setActiveIfPresent(gestureInput, true);

  // Only the photo mode needs its camera refreshed on each step; leaveForPlacement refreshes in
  // whatever mode the hub is.
  if (CatalogueHub* hub = catalogueHub(engine()); hub && hub->viewMode() == ViewMode::camPhoto) {
    hub->UpdateCameraMode();
  }

  const TweenParams punch = TweenParams().setTime(kPunchSeconds).setEase(Ease::easeInOutExpo);
  for (const Ref<Text>* t : {&infoModel, &nameModelPublic, &infoModelClone, &infoModelClone2, &infoModelCloneVR}) {
    if (Text* text = t->get()) engine().tweens().punchScale(text->object(), Vec3(kPunchAmount), punch);
  }

  MessageUserMode* banner = messageUserMode.get();
  // The banner set in the scene comes first, and the scene-wide one is used only without it. Its
  // object is made active before DisplayMode is called on it.
  if (!banner) banner = singletonOf<MessageUserMode>(engine());
  if (banner) {
    banner->object().setActive(true);
    banner->DisplayMode();
  }
  enable(canvasShowroom, true);
  // Comes last, when the old preview is destroyed and the new one is in use, so only leftovers can
  // go. What kept_ holds stays loaded.
  engine().unloadUnusedAssets();
}

// Moves the group's one highlight frame onto the given thumbnail instead of keeping a frame in
// each.
void MoveCamStep::Selection(SceneObject* cible) {
  const int group = shownGroup();
  if (!cible || group < 0) return;
  SceneObject* frame = groupUi(group).selection->get();
  // Attaching the frame to itself or to something beneath it would make a loop in the scene tree.
  if (!frame || frame == cible || cible->isChildOf(*frame)) return;
  frame->setParent(cible);
  // Set after the change of parent, so that position and sibling order apply under the new one.
  frame->setPosition(cible->position());
  frame->setAsFirstSibling();
}

// ---------------------------------------------------------------- leaving and reopening

void MoveCamStep::LoadModel() { startTask("DelayLoadModel", DelayLoadModel()); }

// The group, level and install name are handed over before the wait, so a step taken during the
// delay does not change what was asked for. The screen changes even when there is no resolver.
Task MoveCamStep::DelayLoadModel() {
  if (ListenerQRReader* resolver = singletonOf<ListenerQRReader>(engine())) {
    resolver->LoadModelPrefab(vewGroupActuel, level, nameModelPrefabToLoad);
  }
  co_await wait(delayA);
  leaveForPlacement();
}

void MoveCamStep::leaveForPlacement() {
  kept_.reset();  // freed with the next unused assets
  // ModelAInstantiate is not destroyed, so ViewGallery can return without building a preview. The
  // camera mode is refreshed last, once the canvases have changed over.
  setActiveIfPresent(groupModel, false);
  enable(canvasAR, true);
  enable(thisCanvas, false);
  refreshCameraMode();
}

// Leaves at once, without the resolver and the delay that LoadModel goes through, and closes the
// product page as well.
void MoveCamStep::LoadScreenForLoad() {
  enable(canvasCatalogueProduit, false);
  leaveForPlacement();
  if (CatalogueHub* hub = catalogueHub(engine())) hub->SlideActive(true);
}

void MoveCamStep::ViewGallery() { showGallery(); }

Task MoveCamStep::DelayViewGallery() {
  co_await wait(kGalleryDelay);
  showGallery();
}

// Undoes the canvas and group changes of leaveForPlacement. No hold on assets is taken here; the
// next createPreview starts one, as the canvas is shown again by then.
void MoveCamStep::showGallery() {
  setActiveIfPresent(groupModel, true);
  activateObject(camGaleryA, true);
  activateObject(cam3D, false);
  enable(canvasAR, false);
  enable(thisCanvas, true);
}

// ---------------------------------------------------------------- comparison and documents

void MoveCamStep::CamComparer(bool state) {
  // Comparing narrows this camera to the left half of the screen, 0.5 of the width at full height;
  // ending it gives back the whole.
  if (Camera* cam = camComparerA.get()) cam->rect = state ? Rect{0, 0, 0.5f, 1} : Rect{0, 0, 1, 1};
}

void MoveCamStep::openUrl(const std::string& url) {
  // A record without the document has an empty address, and it ends here before the opener is
  // looked up.
  if (url.empty()) return;
  // The opener takes only web, mail and phone addresses, whatever the catalogue holds.
  if (UrlOpener* opener = requiredService<UrlOpener>(engine())) opener->open(url);
}

// These open the addresses stored by the last showRecord, so they follow the record on display.
void MoveCamStep::FicheDetaillee() { openUrl(adresseFicheWeb); }
void MoveCamStep::FichierPDF() { openUrl(adressePDF); }
void MoveCamStep::FichierVueEclateePDF() { openUrl(adresseVueEclateePDF); }

// ---------------------------------------------------------------- house gallery

void MoveCamStep::HouseGalery3D() {
  // The gallery cameras change what they draw through their masks alone; BackHouseGalery3D puts
  // the normal masks back.
  setMask(camGaleryA, layerHouseGaleryA);
  setMask(camGaleryB, layerHouseGaleryB);
  galeryHouse3DMode = true;
  AddSceneSchalet();
}

void MoveCamStep::BackHouseGalery3D() {
  setMask(camGaleryA, layerNormalGaleryA);
  setMask(camGaleryB, layerNormalGaleryB);
  galeryHouse3DMode = false;
  // Only the linked browser's flag is cleared from here; its cameras keep their masks.
  if (MoveCamStep* linked = moveCamStep.get()) linked->galeryHouse3DMode = false;
  UnloadSceneSchalet();
}

void MoveCamStep::AddSceneSchalet() { addHouseInterior(engine()); }

void MoveCamStep::UnloadSceneSchalet() { unloadHouseInterior(engine(), UnloadMode::Now); }

// ---------------------------------------------------------------- reflection

void MoveCamStep::reflect(TypeBuilder<MoveCamStep>& t) {
  using M = MoveCamStep;
  // The strings are what lookups by name match, so they must keep their spelling even when a
  // member is renamed. kept_ is left out because it is a hold taken at run time, not a setting.
  t.field("vewGroupActuel", &M::vewGroupActuel)
      .field("level", &M::level)
      .field("levelGroup", &M::levelGroup)
      .field("SensRechercheNext", &M::SensRechercheNext)
      .field("modelGamme", &M::modelGamme)
      .field("modelToLoad", &M::modelToLoad)
      .field("modelToLoadLast", &M::modelToLoadLast)
      .field("nameModelPrefabToLoad", &M::nameModelPrefabToLoad)
      .field("cheminPhotoProduit", &M::cheminPhotoProduit)
      .field("adresseFicheWeb", &M::adresseFicheWeb)
      .field("adressePDF", &M::adressePDF)
      .field("adresseVueEclateePDF", &M::adresseVueEclateePDF)
      .field("ModelAInstantiate", &M::ModelAInstantiate)
      .field("galeryHouse3DMode", &M::galeryHouse3DMode)
      .field("layerModelShowroom", &M::layerModelShowroom)
      .field("lighLayer", &M::lighLayer)
      .field("delayA", &M::delayA)
      .field("listModelDolvik", &M::listModelDolvik)
      .field("listModelMirel", &M::listModelMirel)
      .field("listModelOvra", &M::listModelOvra)
      .field("listModelKesta", &M::listModelKesta)
      .field("infoModels", &M::infoModels)
      .field("groupVignetteDolvik", &M::groupVignetteDolvik)
      .field("groupVignetteMirel", &M::groupVignetteMirel)
      .field("groupVignetteOvra", &M::groupVignetteOvra)
      .field("groupVignetteKesta", &M::groupVignetteKesta)
      .field("boutonModelDolvik", &M::boutonModelDolvik)
      .field("boutonModelMirel", &M::boutonModelMirel)
      .field("boutonModelOvra", &M::boutonModelOvra)
      .field("boutonModelKesta", &M::boutonModelKesta)
      .field("containerBoutonDolvik", &M::containerBoutonDolvik)
      .field("containerBoutonMirel", &M::containerBoutonMirel)
      .field("containerBoutonOvra", &M::containerBoutonOvra)
      .field("containerBoutonKesta", &M::containerBoutonKesta)
      .field("boutonsVignetteDolvik", &M::boutonsVignetteDolvik)
      .field("boutonsVignetteMirel", &M::boutonsVignetteMirel)
      .field("boutonsVignetteOvra", &M::boutonsVignetteOvra)
      .field("boutonsVignetteKesta", &M::boutonsVignetteKesta)
      .field("sliderVignetteDolvik", &M::sliderVignetteDolvik)
      .field("sliderVignetteMirel", &M::sliderVignetteMirel)
      .field("sliderVignetteOvra", &M::sliderVignetteOvra)
      .field("sliderVignetteKesta", &M::sliderVignetteKesta)
      .field("selectionVignetteDolvik", &M::selectionVignetteDolvik)
      .field("selectionVignetteMirel", &M::selectionVignetteMirel)
      .field("selectionVignetteOvra", &M::selectionVignetteOvra)
      .field("selectionVignetteKesta", &M::selectionVignetteKesta)
      .field("dolvikImg", &M::dolvikImg)
      .field("mirelImg", &M::mirelImg)
      .field("ovraImg", &M::ovraImg)
      .field("kestaImg", &M::kestaImg)
      .field("groupVignetteMarques", &M::groupVignetteMarques)
      .field("logoModel", &M::logoModel)
      .field("infoModel", &M::infoModel)
      .field("infoModelClone", &M::infoModelClone)
      .field("infoModelClone2", &M::infoModelClone2)
      .field("infoModelCloneVR", &M::infoModelCloneVR)
      .field("nameModelPublic", &M::nameModelPublic)
      .field("titleModelA", &M::titleModelA)
      .field("descriptionModelA", &M::descriptionModelA)
      .field("titleModelB", &M::titleModelB)
      .field("descriptionModelB", &M::descriptionModelB)
      .field("photoProduit", &M::photoProduit)
      .field("boutonFicheWeb", &M::boutonFicheWeb)
      .field("boutonFichePDF", &M::boutonFichePDF)
      .field("boutonFicheVueEclatePDF", &M::boutonFicheVueEclatePDF)
      .field("groupModel", &M::groupModel)
      .field("thisCanvas", &M::thisCanvas)
      .field("canvasAR", &M::canvasAR)
      .field("canvasCatalogueProduit", &M::canvasCatalogueProduit)
      .field("canvasShowroom", &M::canvasShowroom)
      .field("camComparerA", &M::camComparerA)
      .field("camGaleryA", &M::camGaleryA)
      .field("camGaleryB", &M::camGaleryB)
      .field("cam3D", &M::cam3D)
      .field("layerNormalGaleryA", &M::layerNormalGaleryA)
      .field("layerHouseGaleryA", &M::layerHouseGaleryA)
      .field("layerNormalGaleryB", &M::layerNormalGaleryB)
      .field("layerHouseGaleryB", &M::layerHouseGaleryB)
      .field("orbitCamShowroom", &M::orbitCamShowroom)
      .field("allModelGallery", &M::allModelGallery)
      .field("gestureInput", &M::gestureInput)
      .field("messageUserMode", &M::messageUserMode)
      .field("moveCamStep", &M::moveCamStep)
      .op("NextStep", &M::NextStep)
      .op("BackStep", &M::BackStep)
      .op("GoToModel", &M::GoToModel)
      .op("ViewGroupModel", &M::ViewGroupModel)
      .op("ViewGroupDolvik", &M::ViewGroupDolvik)
      .op("ViewGroupMirel", &M::ViewGroupMirel)
      .op("ViewGroupOvra", &M::ViewGroupOvra)
      .op("ViewGroupKesta", &M::ViewGroupKesta)
      .op("ChangeGroup", &M::ChangeGroup)
      .op("ChangeStepCam", &M::ChangeStepCam)
      .op("Selection", &M::Selection)
      .op("LoadModel", &M::LoadModel)
      .op("LoadScreenForLoad", &M::LoadScreenForLoad)
      .op("ViewGallery", &M::ViewGallery)
      .op("DelayLoadModel", &M::DelayLoadModel)
      .op("DelayViewGallery", &M::DelayViewGallery)
      .op("CamComparer", &M::CamComparer)
      .op("FicheDetaillee", &M::FicheDetaillee)
      .op("FichierPDF", &M::FichierPDF)
      .op("FichierVueEclateePDF", &M::FichierVueEclateePDF)
      .op("HouseGalery3D", &M::HouseGalery3D)
      .op("BackHouseGalery3D", &M::BackHouseGalery3D)
      .op("AddSceneSchalet", &M::AddSceneSchalet)
      .op("UnloadSceneSchalet", &M::UnloadSceneSchalet);
}

}  // namespace dolvik::app
