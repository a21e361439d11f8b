/*
 * Replaces the one placed model in two steps and drives that from searches. A search finds a
 * record, moves the browser to it and gives its asset name to LoadProduct, which frees the flame
 * and the shadow from the old model, destroys it and starts LoadProductOK to create the new one
 * after a delay. The two steps share pendingTemplate_ and canCreate: the first closes that gate,
 * and both exits of the second open it again. Position and rotation pass from old to new model
 * through positionTmp and rotationTmp, the scale through the hub.
 */
#include "app/catalogue/loader_script_object_new.hpp"

#include <cstddef>
#include <optional>

#include "app/catalogue/button_color.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/listener_qr_reader.hpp"
#include "app/catalogue/model_search.hpp"
#include "app/catalogue/models.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "app/staging/control_object.hpp"
#include "app/staging/hubs.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

constexpr const char* kFireBox = "FirePlace";

// Scene wiring could put an object under one of its own descendants; that is refused and
// reported, and the object stays where it is.
void reparent(SceneObject& obj, SceneObject* parent) {
  try {
    obj.setParent(parent);
  } catch (const ValueError& e) {
    obj.engine().diagnose("LoaderScriptObjectNew: cannot move \"" + obj.name() + "\": " + e.what());
  }
}

// The first object of that name beneath `root`, depth first, inactive ones included.
SceneObject* findBelow(const SceneObject& root, std::string_view objectName) {
  for (const auto& child : root.children()) {
    // An object being destroyed can still be listed among the children; it is skipped with
    // everything beneath it.
    if (child->destroying()) continue;
    if (child->name() == objectName) return child.get();
    // A child's whole subtree is searched before its next sibling, so a match deep under the first
    // child wins over a direct second child.
    if (SceneObject* found = findBelow(*child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- creation and start

void LoaderScriptObjectNew::awake() { claimSingleton(*this); }

// The results are not needed here: the calls fill the cached references early. A peer not found
// now is looked for again at its next use.
void LoaderScriptObjectNew::start() {
  browser();
  catalogue();
  orbit();
}

InfoModels* LoaderScriptObjectNew::catalogue() {
  if (!infoModels) infoModels = engine().findObjectOfType<InfoModels>(true);
  return infoModels.get();
}

MoveCamStep* LoaderScriptObjectNew::browser() {
  if (!mocamStep) mocamStep = engine().findObjectOfType<MoveCamStep>(true);
  return mocamStep.get();
}

// Taken from the hub, not searched for in the scene. Without a hub the result is null, so callers
// check it.
OrbitController* LoaderScriptObjectNew::orbit() {
  if (!orbitCam3D) {
    if (CatalogueHub* hub = catalogueHub(engine())) orbitCam3D = hub->orbitCamera();
  }
  return orbitCam3D.get();
}

// ---------------------------------------------------------------- loading

bool LoaderScriptObjectNew::placed() const {
  const SceneObject* model = productLoaded.get();
  return model && !model->destroying();
}

// Needs a placed model, as it reads the model without a null check; both callers test placed()
// first. It has to run before destroy(), or the flame and the shadow would go down with their
// parent.
void LoaderScriptObjectNew::detachFromModel() {
  SceneObject* model = productLoaded.get();
  SceneObject* spawn = spawnProduct.get();
  // Without a spawn point, only what would go down with the model is taken out of it.
  for (SceneObject* part : {firePrebab.get(), SolOmbre.get()}) {
    // With a spawn point both parts go under it, wherever they were. Without one, a part inside
    // the model is moved to a null parent and any other part stays put.
    if (part && (spawn || part->isChildOf(*model))) reparent(*part, spawn);
  }
  if (SceneObject* fire = firePrebab.get()) fire->setActive(false);

  positionTmp = model->position();
  rotationTmp = model->localEulerAngles();
  scaleTmp = model->localScale();
  // The hub's copy is the one LoadProductOK reads back; scaleTmp is not used there.
  if (CatalogueHub* hub = catalogueHub(engine())) hub->keepPlacedModelScale(scaleTmp);
}

// Every check that can refuse the load comes before the first change of state, so a refusal leaves
// objectName, canCreate and the placed model as they were.
void LoaderScriptObjectNew::LoadProduct(const std::string& prefabName) {
  if (!canCreate) return;
  // A model that cannot be created leaves the placed one where it is.
  const std::string path = kModelsFolder + prefabName;
  std::shared_ptr<SceneTemplate> model;
  try {
    model = engine().assets().load<SceneTemplate>(path);
  } catch (const ValueError& e) {
    engine().diagnose("LoadProduct: template \"" + path + "\": " + e.what());
    return;
  }
  if (!model) {
    engine().diagnose("LoadProduct: missing template \"" + path + "\"");
    return;
  }
  // The delayed step cannot run on an inactive loader, and would never clear the pending state.
  if (!object().activeInHierarchy()) return;

  objectName = prefabName;
  canCreate = false;
  if (placed()) {
    detachFromModel();
    productLoaded->destroy();
    // Cleared at once, so that during the delay placed() is false and the reset methods find no
    // control object to act on.
    productLoaded.reset();
    controlObject.reset();
  }
  // Stored before the task starts, because LoadProductOK takes no argument and picks the template
  // up from here.
  pendingTemplate_ = std::move(model);
  startTask("LoadProductOK", LoadProductOK());
}

Task LoaderScriptObjectNew::LoadProductOK() {
  co_await wait(kLoadDelay);
  // Moving it out leaves the member empty, so the template is not held after the task. A run with
  // nothing pending gets null and ends at the check below.
  const std::shared_ptr<SceneTemplate> model = std::move(pendingTemplate_);
  CatalogueHub* hub = catalogueHub(engine());
  if (hub) camView = hub->viewMode();

  SceneObject* spawn = spawnProduct.get();
  SceneObject* created = model ? engine().instantiate(*model, spawn) : nullptr;
  if (!created) {  // bad template data, reported by the engine
    // The old model is already gone, but its pose stays stored for the next load.
    canCreate = true;
    co_return;
  }
  // The saved turn is the old model's own, so it is given back as the new model's own.
  created->setPosition(positionTmp);
  created->setLocalEulerAngles(rotationTmp);
  productLoaded = created;
  controlObject = created->getComponentInChildren<ControlObject>(true);
  // Without a hub the new model keeps the scale it was created with.
  if (hub) created->setLocalScale(hub->placedModelScale());

  if (SceneObject* shadow = SolOmbre.get()) reparent(*shadow, created);
  if (ControlObject* control = controlObject.get()) control->fire = firePrebab;

  if (SceneObject* fire = firePrebab.get()) {
    fire->setActive(!peletModel);
    // Only the new model's own fire box takes the flame.
    SceneObject* box = peletModel ? nullptr : findBelow(*created, kFireBox);
    // A model with no such box leaves the flame under its present parent, still active.
    if (box) {
      reparent(*fire, box);
      // Set after the move, so that both values are relative to the box: the flame sits at its
      // origin, unscaled.
      fire->setLocalPosition(Vec3(0));
      fire->setLocalScale(Vec3(1));
    }
  }

  if (spawn && !spawn->activeSelf()) spawn->setActive(true);
  // FitObject needs placed(), and the model should have its final pose and scale, so this follows
  // all of those steps.
  if (camView == ViewMode::cam3D) FitObject();
  if (SceneObject* banner = bandoInfoModel.get(); banner && !banner->activeSelf()) banner->setActive(true);
  canCreate = true;
}

// Does nothing while a load is pending, since no model is placed then; that load still completes.
// The pose is kept, so the next model appears where the deleted one stood.
void LoaderScriptObjectNew::DeleteContent() {
  if (!placed()) return;
  detachFromModel();
  if (ButtonColor* colours = buttonColor.get()) colours->UpdateButtonColor(0);
  productLoaded->destroy();
  productLoaded.reset();
  controlObject.reset();
  engine().unloadUnusedAssets();
}

// ---------------------------------------------------------------- placement

void LoaderScriptObjectNew::ResetPosition() {
  engine().log().write("ResetPosition");
  if (ControlObject* control = controlObject.get()) control->ResetPosition();
}

void LoaderScriptObjectNew::ResetPositionObject() {
  CatalogueHub* hub = catalogueHub(engine());
  if (!hub) return;
  const std::optional<ViewMode> role = hub->viewMode().mode();
  // The stored mode may name no known role; nothing is reset then.
  if (!role) return;
  const auto resetModel = [this] {
    if (ControlObject* control = controlObject.get()) control->ResetPosition();
  };
  switch (*role) {
    case ViewMode::camAR:
      resetModel();
      hub->ResetWorldPos();
      break;
    case ViewMode::cam3D:
      FitObject();
      resetModel();
      hub->ResetWorldPos();
      break;
    case ViewMode::camGyro:
      hub->ResetWorldPos();
      if (ControlObject* control = controlObject.get()) control->ChangePositionForGyroView();
      break;
    case ViewMode::camPhoto:
      // The pan is cleared before the fit. This mode is the only one here that does not reset the
      // world position.
      if (OrbitController* o = orbit()) o->targetPanOffset = Vec3(0);
      FitObject();
      resetModel();
      break;
  }
}

void LoaderScriptObjectNew::FitObject() {
  OrbitController* o = orbit();
  if (o && placed()) o->FitPhoto(productLoaded.get());
}

// ---------------------------------------------------------------- search

std::string LoaderScriptObjectNew::ReplaceAllWhiteSpaces(std::string_view str) { return removeWhiteSpace(str); }

void LoaderScriptObjectNew::SearchModelInList() {
  const InputField* field = inputFieldSearch.get();
  name = searchPattern(field ? field->text() : std::string());
  // An empty expression matches any text, so blank input would select the first record instead of
  // none.
  if (!name.empty()) search(name);
  engine().log().write("name" + name);
}

// The text is stored and searched as given: unlike SearchModelInList, this neither strips nor
// lower-cases it, nor turns away an empty one.
void LoaderScriptObjectNew::SearchModel(const std::string& text) {
  name = text;
  search(name);
}

void LoaderScriptObjectNew::SearchModel() { search(name); }

// Searches each alternative in turn: "Mirel 740/::/Ovra" gives "mirel740", then "ovra". A match
// does not end the loop, but once one has started a load, canCreate makes LoadProduct drop the
// later ones. The stored name is not changed.
void LoaderScriptObjectNew::SearchModelByVoice(const std::string& result) {
  const std::string_view all(result);
  const std::string_view separator(kVoiceSeparator);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = all.find(separator, from);
    // For "a/::/b" the first separator is at 1, so the piece has length 1 and the next starts at 1
    // + 4 = 5. The last piece runs to the end of the text.
    const std::string pattern = searchPattern(all.substr(from, at == std::string_view::npos ? at : at - from));
    if (!pattern.empty()) search(pattern);
    if (at == std::string_view::npos) break;
    from = at + separator.size();
  }
}

void LoaderScriptObjectNew::search(const std::string& pattern) {
  InfoModels* info = catalogue();
  if (!info) return;
  std::string error;
  const auto match = info->findModel(pattern, &error);
  if (!match) {
    // No match and a bad pattern both give an empty result; only the bad pattern fills the error
    // text.
    if (!error.empty()) engine().log().write("SearchModel: not a valid pattern: " + error);
    return;
  }
  // A copy: the browser rebuilds the records' descriptions while it moves.
  const Models record = *match->record;
  const std::string key = groupKey(record.gamme);
  const int level = static_cast<int>(match->level);
  const std::string& asset = record.namePrefabInstallToLoad;
  const bool dolvik = record.gamme == Gamme::dolvik;

  MoveCamStep* b = browser();
  if (b) {
    // The level is an index within the group's list, so the group is shown before going to it.
    b->ViewGroupModel(key);
    b->GoToModel(level);
    if (dolvik) b->LoadScreenForLoad();
  }
  LoadProduct(asset);
  if (ListenerQRReader* resolver = singletonOf<ListenerQRReader>(engine()))
    resolver->LoadModelPrefab(key, level, asset);
  if (b && !dolvik) b->LoadScreenForLoad();
}

// ---------------------------------------------------------------- reflection

void LoaderScriptObjectNew::reflect(TypeBuilder<LoaderScriptObjectNew>& t) {
  using L = LoaderScriptObjectNew;
  // SearchModel is registered once per overload, with a cast to choose between them.
  // ReplaceAllWhiteSpaces is static, so a lambda takes the instance and ignores it.
  t.staticField("singleton", &Statics::singleton)
      .field("productLoaded", &L::productLoaded)
      .field("spawnProduct", &L::spawnProduct)
      .field("camView", &L::camView)
      .field("objectName", &L::objectName)
      .field("positionTmp", &L::positionTmp)
      .field("rotationTmp", &L::rotationTmp)
      .field("scaleTmp", &L::scaleTmp)
      .field("SolOmbre", &L::SolOmbre)
      .field("buttonColor", &L::buttonColor)
      .field("firePrebab", &L::firePrebab)
      .field("canCreate", &L::canCreate)
      .field("peletModel", &L::peletModel)
      .field("mocamStep", &L::mocamStep)
      .field("controlObject", &L::controlObject)
      .field("inputFieldSearch", &L::inputFieldSearch)
      .field("infoModels", &L::infoModels)
      .field("name", &L::name)
      .field("bandoInfoModel", &L::bandoInfoModel)
      .field("orbitCam3D", &L::orbitCam3D)
      .op("LoadProduct", &L::LoadProduct)
      .op("LoadProductOK", &L::LoadProductOK)
      .op("DeleteContent", &L::DeleteContent)
      .op("ResetPosition", &L::ResetPosition)
      .op("ResetPositionObject", &L::ResetPositionObject)
      .op("FitObject", &L::FitObject)
      .op("SearchModelInList", &L::SearchModelInList)
      .op("SearchModel", static_cast<void (L::*)(const std::string&)>(&L::SearchModel))
      .op("SearchModel", static_cast<void (L::*)()>(&L::SearchModel))
      .op("SearchModelByVoice", &L::SearchModelByVoice)
      .opFn("ReplaceAllWhiteSpaces", [](L&, std::string str) { return ReplaceAllWhiteSpaces(str); });
}

}  // namespace dolvik::app
