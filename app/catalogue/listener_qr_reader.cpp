/*
 * Starts the load of a chosen product and fits the placement screen to its catalogue record.
 * LoadModelPrefab finds the record by group key and level, then copies its data into the colour
 * buttons, the logo, the photo texts and this component's show flags. finish turns those flags
 * into visible buttons, and runs whether or not a record was found. The flags and the logo are
 * fields that last between calls, so an unresolved call shows the earlier values again.
 */
#include "app/catalogue/listener_qr_reader.hpp"

#include <array>
#include <cstddef>

#include "app/catalogue/button_color.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/loader_script_object_new.hpp"
#include "app/catalogue/models.hpp"
#include "app/staging/control_object.hpp"
#include "app/staging/hubs.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

constexpr const char* kPhotoController = "SceneManagerManipulationPhoto";

}  // namespace

void ListenerQRReader::awake() { claimSingleton(*this); }

InfoModels* ListenerQRReader::catalogue() {
  // A reference set in the scene wins; otherwise the first search that succeeds is kept for later
  // calls.
  if (!infoModels) infoModels = engine().findObjectOfType<InfoModels>(true);
  return infoModels.get();
}

// The asset name is not compared with the record found by gamme and id, so the caller must take
// all three from the same record.
void ListenerQRReader::LoadModelPrefab(const std::string& gamme, int id, const std::string& nameModelToLoad) {
  engine().log().write("LoadModelPrefab");
  // Both Mirel groups are hidden first and only a matching record brings one back, so no other
  // model inherits them.
  setActiveIfPresent(groupBoutonMirel740, false);
  setActiveIfPresent(groupBoutonMirel58, false);

  LoaderScriptObjectNew* loader = singletonOf<LoaderScriptObjectNew>(engine());
  if (loader) loader->LoadProduct(nameModelToLoad);
  // Done before the lookup, so the previous model's materials do not remain when no record is
  // found.
  if (ButtonColor* colours = buttonColor.get()) colours->matList.clear();

  // A key outside the four, or a level outside its list, configures nothing: the finishing
  // step shows what the previous resolution left.
  const auto group = gammeOfKey(gamme);
  InfoModels* info = catalogue();
  const std::vector<Models>* list = (group && info) ? &info->groupList(*group) : nullptr;
  // Levels count from zero: a list of 52 accepts 0 to 51. A negative id is refused before the cast
  // would turn it into a huge index.
  if (list && id >= 0 && static_cast<std::size_t>(id) < list->size()) {
    // A copy, because the calls below run other components' code, and a reload of the lists
    // meanwhile would leave a reference dangling.
    const Models record = (*list)[static_cast<std::size_t>(id)];
    configureColours(record);
    const std::array<Value, 2> logo{Value(static_cast<int>(*group)), Value(record.nameLong)};
    callNamed(showLogoInfo.get(), "UpdateLogoInfo", logo);
    keepProductTexts(record);

    logoSelectionImg = record.logoGamme;
    showButtonColor = record.hasMultipleColor;
    showButtonAir = record.hasAirButton;
    showButtonFoyerWall = record.hasButtonHabillage;
    showButtonRaccord = record.hasRaccordButton;
    if (loader) loader->peletModel = record.isPeletModel;

    if (*group == Gamme::mirel) {
      // These names also stand in kRequiredMirelRecords, so a renamed record must change in both
      // places. "740" and "740 P" share one group of buttons.
      if (record.nameShort == "740" || record.nameShort == "740 P") setActiveIfPresent(groupBoutonMirel740, true);
      if (record.nameShort == "58-3") setActiveIfPresent(groupBoutonMirel58, true);
    }
  }
  finish();
}

void ListenerQRReader::configureColours(const Models& record) {
  ButtonColor* colours = buttonColor.get();
  if (!colours) return;
  colours->matList = record.modelMaterial;
  // A record with more swatch colours than there are swatches colours those there are.
  for (std::size_t i = 0; i < record.colorModelVignette.size() && i < colours->color.size(); ++i) {
    if (Image* swatch = colours->color[i].get()) swatch->color = record.colorModelVignette[i];
  }
  // The count comes from the materials, not the swatch colours: 5 materials with 3 colours pass 5.
  colours->UpdateShowButton(static_cast<int>(record.modelMaterial.size()));
}

void ListenerQRReader::keepProductTexts(const Models& record) {
  referenceProduit_ = record.nameLong;
  Component* photo = namedSingleton(engine(), kPhotoController);
  writeNamed(photo, "referenceProduit", Value(record.nameLong));
  // This is the text as UpdateInfo last built it, so a later language change does not reach it
  // until the model is resolved again.
  writeNamed(photo, "detailsProduit", Value(record.description));
}

void ListenerQRReader::finish() {
  // A record without a logo leaves the previous image in place, and the second image is only
  // updated when the first one exists.
  if (logoSelectionImg && logoCategory) {
    logoCategory->sprite = logoSelectionImg;
    if (Image* bis = logoCategoryBis01.get()) bis->sprite = logoSelectionImg;
  }
  // If no record has ever been resolved, the flags hold their defaults or scene values; by default
  // all but the colour button show.
  setActiveIfPresent(boutonAir, showButtonAir);
  setActiveIfPresent(boutonRaccords, showButtonRaccord);
  setActiveIfPresent(boutonVarianteCouleur, showButtonColor);
  setActiveIfPresent(boutonFoyerWallColor, showButtonFoyerWall);
  if (Text* reference = textReference.get()) {
    const auto kept = readNamed(namedSingleton(engine(), kPhotoController), "referenceProduit");
    // The photo controller's text wins whenever it is a string, even an empty one; any other
    // result falls back to the reference kept here.
    reference->text = (kept && kept->kind() == Value::Kind::String) ? kept->asString() : referenceProduit_;
  }
  // Outside scanning, finish leaves the product's position alone.
  if (const CatalogueHub* hub = catalogueHub(engine()); hub && hub->scanning()) ResetPos();
}

void ListenerQRReader::ResetPos() {
  SceneObject* spawn = spawnProduct.get();
  // The control is looked up on each call, so the product currently under spawnProduct is the one
  // reset; with none there, nothing happens.
  if (ControlObject* control = spawn ? spawn->getComponentInChildren<ControlObject>() : nullptr) {
    control->ResetPosition();
  }
}

void ListenerQRReader::reflect(TypeBuilder<ListenerQRReader>& t) {
  using L = ListenerQRReader;
  t.staticField("singleton", &Statics::singleton)
      .field("spawnProduct", &L::spawnProduct)
      .field("buttonColor", &L::buttonColor)
      .field("showLogoInfo", &L::showLogoInfo)
      .field("boutonAir", &L::boutonAir)
      .field("boutonRaccords", &L::boutonRaccords)
      .field("boutonVarianteCouleur", &L::boutonVarianteCouleur)
      .field("boutonFoyerWallColor", &L::boutonFoyerWallColor)
      .field("groupBoutonMirel740", &L::groupBoutonMirel740)
      .field("groupBoutonMirel58", &L::groupBoutonMirel58)
      .field("showButtonRaccord", &L::showButtonRaccord)
      .field("showButtonColor", &L::showButtonColor)
      .field("showButtonAir", &L::showButtonAir)
      .field("showButtonFoyerWall", &L::showButtonFoyerWall)
      .field("textReference", &L::textReference)
      .field("logoCategory", &L::logoCategory)
      .field("logoCategoryBis01", &L::logoCategoryBis01)
      .field("logoSelectionImg", &L::logoSelectionImg)
      .field("infoModels", &L::infoModels)
      .op("LoadModelPrefab", &L::LoadModelPrefab)
      .op("ResetPos", &L::ResetPos);
}

}  // namespace dolvik::app
