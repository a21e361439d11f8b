/*
 * Sizes a virtual room, its ceiling line and the flue pipes from drags and typed centimetres. A
 * typed height goes from PanelHauteurPlafond::SetMesurePlafond to MesurePlafond::UpdateMesure,
 * which moves the upper end of the dimension line, and, while the panel is open, to
 * moveTouchDrag::SetHauteur for the wall. The panel's saveHauteur is the shared state:
 * AdjustMesure polls it to hold the pipe's upper end at the ceiling less an offset. Heights are
 * kept in centimetres and turned into scene units by 0.01. A resize has one order: hang the points
 * under a handle, move the handle, then call rest.
 */
#include "app/surround/room_surfaces.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "app/surround/surround_format.hpp"
#include "app/surround/surround_nodes.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

using namespace surround;

namespace {

// Reach of the pick ray in scene units; a handle farther away than this is not taken.
constexpr float kPickDistance = 100.0f;
constexpr const char* kGroupName = "MesurePlafondGroup";

// Looks at direct children only and takes the first match. A group that is hidden, by itself or by
// an ancestor, is skipped, so the search goes on to the next place.
SceneObject* groupUnder(const SceneObject& parent) {
  for (const auto& child : parent.children()) {
    if (child->name() == kGroupName && child->activeInHierarchy()) return child.get();
  }
  return nullptr;
}

// Passes a missing group on as null, so it can be chained straight onto the search; null also
// stands for a group without the component.
MesurePlafond* mesureOf(SceneObject* group) { return group ? group->getComponent<MesurePlafond>() : nullptr; }

PanelHauteurPlafond* findPanel(Engine& engine) { return engine.findObjectOfType<PanelHauteurPlafond>(true); }

}  // namespace

// Searches from near outwards: its children, those of each ancestor, then those of the models
// under the hub's spawnProduct, and last the engine's own lookup by name. Without near the first
// loop does not run. The result can be null, so callers check it.
SceneObject* findMesurePlafondGroup(Engine& engine, const SceneObject* near) {
  // The model's own first: the browser's preview of the same model carries one too.
  for (const SceneObject* o = near; o; o = o->parent()) {
    if (SceneObject* g = groupUnder(*o)) return g;
  }
  if (const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine)) {
    if (const SceneObject* spawn = hub->spawnProduct.get()) {
      for (const auto& model : spawn->children()) {
        if (SceneObject* g = groupUnder(*model)) return g;
      }
    }
  }
  return engine.find(kGroupName);
}

// ---------------------------------------------------------------- moveTouchDrag

void moveTouchDrag::start() {
  // Snapshots for ResetCorner, taken before a drag can move anything. The handles' positions are
  // local, so they hold for the parents the nodes have now.
  originalPosFlecheLeft = localOf(flecheLeft);
  originalPosFlecheRight = localOf(flecheRight);
  originalPosFlecheTop = localOf(flecheTop);
  originalPosFlecheLargeur = localOf(flecheLargeur);
  saveAll(topPointAll, topPointAllPos);
  saveAll(rightPointAll, rightPointAllPos);
  saveAll(leftPointAll, leftPointAllPos);
  saveAll(facadePointAll, facadeAllPos);
}

// Runs one drag from press to lift, on the first touch only. The press picks a handle and hangs
// its points under it, moves push that handle along one axis, and the lift hangs everything back
// under ParentTransform. The phases hand over through canMove, touchFleche, render and the three
// touchTransform references, which last from frame to frame.
void moveTouchDrag::lateUpdate() {
  if (!activeScript) return;
  const Input& input = engine().input();
  if (input.touchCount() == 0) return;
  const Touch& touch = input.touch(0);
  // The ceiling tab blocks only the start of a drag; one already under way still moves and lets go
  // while the tab shows.
  const bool tabShown = ongletPlafond.get() && ongletPlafond->activeInHierarchy();
  if (!tabShown && touch.phase == TouchPhase::Began) {
    SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
    // In another view mode, or without a hub, cam keeps the camera it had.
    if (hub && hub->camviewInfo == ViewMode::cam3D) {
      cam = cam3D.get();
    } else if (hub && hub->camviewInfo == ViewMode::camGyro) {
      cam = camGyro.get();
    }
    RaycastHit hit;
    // Without a camera, or when the ray meets nothing within reach, no handle is taken.
    if (const Camera* c = cam.get();
        c && engine().physics().raycast(c->screenPointToRay(touch.position), hit, kPickDistance, layer) &&
        hit.object()) {
      SceneObject* target = hit.object();
      const std::string& name = target->name();
      Ref<SceneObject>* carrier = nullptr;
      const Nodes* group = nullptr;
      // The node's name tells the handle and so the axis: Left and Right share touchTransform for
      // x, TopCenter uses touchTransformTop for y, Largeur uses touchTransformLargeur for z.
      // Another name leaves carrier null and starts nothing.
      if (name == "Left") {
        carrier = &touchTransform, group = &leftPointAll;
      } else if (name == "Right") {
        carrier = &touchTransform, group = &rightPointAll;
      } else if (name == "TopCenter") {
        carrier = &touchTransformTop, group = &topPointAll;
      } else if (name == "Largeur") {
        carrier = &touchTransformLargeur, group = &facadePointAll;
      }
      if (carrier) {
        render = target->getComponent<Renderer>();
        tint(render.get(), Color::red());
        // Remembers that this press called SlideActive(false), so that only such a press is
        // followed by SlideActive(true) at the lift.
        touchFleche = true;
        *carrier = target;
        if (hub) hub->SlideActive(false);
        canMove = true;
        // For the length of the drag the points are children of the handle, so moving that one
        // node carries them all.
        parentAll(*group, target);
      }
    }
  }
  if (canMove && touch.phase == TouchPhase::Moved) {
    // All three calls run, but the press filled only one of the references. A delta x of 5 at
    // speed 0.1 passes -0.5 for Left or Right. Depth follows the vertical movement as height does,
    // with the sign turned.
    moveCoordinate(touchTransform, 0, -touch.deltaPosition.x * speed);
    moveCoordinate(touchTransformTop, 1, touch.deltaPosition.y * speed);
    moveCoordinate(touchTransformLargeur, 2, -touch.deltaPosition.y * speed);
  }
  // A cancelled touch lets go as a lift does, as on the surround.
  if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
    // The handle goes to colorWhite, whatever colour it had before the press.
    if (Renderer* r = render.get()) tint(r, colorWhite);
    render = nullptr;
    canMove = false;
    touchTransform = nullptr;
    touchTransformTop = nullptr;
    touchTransformLargeur = nullptr;
    // Points left under a handle would be carried along the next time it moves.
    rest();
    if (touchFleche) {
      if (SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine())) hub->SlideActive(true);
    }
    touchFleche = false;
  }
}

// Hangs the four handles and the four point groups back under ParentTransform, so that no point
// stays the child of a handle. Drags and typed sizes both end here.
void moveTouchDrag::rest() {
  SceneObject* parent = ParentTransform.get();
  parentAll({flecheLeft, flecheRight, flecheTop, flecheLargeur}, parent);
  for (const Nodes* g : {&topPointAll, &rightPointAll, &leftPointAll, &facadePointAll}) parentAll(*g, parent);
}

// Takes centimetres and sets y in scene units: 250 gives 2.5. The points must hang under the
// handle before it is set, or they would stay behind, and rest must come last.
void moveTouchDrag::SetHauteur(float h) {
  parentAll(topPointAll, flecheTop.get());
  setCoordinate(flecheTop, 1, h * 0.01f);
  rest();
}

// The length is split around x = 0, hence 0.005 and not 0.01: 400 puts the left handle at 2.0 and
// the right one at -2.0, which is 4.0 apart.
void moveTouchDrag::SetLongueur(float l) {
  parentAll(leftPointAll, flecheLeft.get());
  parentAll(rightPointAll, flecheRight.get());
  setCoordinate(flecheLeft, 0, l * 0.005f);
  setCoordinate(flecheRight, 0, -l * 0.005f);
  rest();
}

// Depth runs from z = 0 to one side only, so the whole length counts: 300 gives z = 3.0.
void moveTouchDrag::SetLargeur(float l) {
  parentAll(facadePointAll, flecheLargeur.get());
  setCoordinate(flecheLargeur, 2, l * 0.01f);
  rest();
}

// Handles and points are put back separately, each from its own snapshot: at rest the points are
// not children of the handles and would not follow them.
void moveTouchDrag::ResetCorner() {
  if (SceneObject* o = flecheLeft.get()) o->setLocalPosition(originalPosFlecheLeft);
  if (SceneObject* o = flecheRight.get()) o->setLocalPosition(originalPosFlecheRight);
  if (SceneObject* o = flecheTop.get()) o->setLocalPosition(originalPosFlecheTop);
  if (SceneObject* o = flecheLargeur.get()) o->setLocalPosition(originalPosFlecheLargeur);
  restoreAll(topPointAll, topPointAllPos);
  restoreAll(rightPointAll, rightPointAllPos);
  restoreAll(leftPointAll, leftPointAllPos);
  restoreAll(facadePointAll, facadeAllPos);
}

// Shows at most one plane. The match is exact and in lower case, for Plafond too; another text, an
// empty one included, hides all three.
void moveTouchDrag::ActiveObject(std::string activeObject) {
  setActiveIfPresent(mur, activeObject == "mur");
  setActiveIfPresent(sol, activeObject == "sol");
  setActiveIfPresent(Plafond, activeObject == "plafond");
}

// flechearrondiSol and textMesureInfo come and go with the handles; the wall, floor and ceiling
// planes are left alone.
void moveTouchDrag::handlesVisible(bool visible) {
  for (const Ref<SceneObject>* o :
       {&flecheLeft, &flecheRight, &flecheTop, &flecheLargeur, &flechearrondiSol, &textMesureInfo}) {
    setActiveIfPresent(*o, visible);
  }
}

// activeScript gates the touches only: SetHauteur, SetLongueur and SetLargeur work while it is
// false.
void moveTouchDrag::ActiveMesureSolMurPlafond() {
  activeScript = true;
  handlesVisible(true);
}

void moveTouchDrag::DesactiveMesureSolMurPlafond() {
  activeScript = false;
  handlesVisible(false);
}

void moveTouchDrag::reflect(TypeBuilder<moveTouchDrag>& t) {
  using C = moveTouchDrag;
  t.field("topPointAll", &C::topPointAll)
      .field("rightPointAll", &C::rightPointAll)
      .field("leftPointAll", &C::leftPointAll)
      .field("facadePointAll", &C::facadePointAll)
      .field("topPointAllPos", &C::topPointAllPos)
      .field("rightPointAllPos", &C::rightPointAllPos)
      .field("leftPointAllPos", &C::leftPointAllPos)
      .field("facadeAllPos", &C::facadeAllPos)
      .field("flecheLeft", &C::flecheLeft)
      .field("flecheRight", &C::flecheRight)
      .field("flecheTop", &C::flecheTop)
      .field("flecheLargeur", &C::flecheLargeur)
      .field("originalPosFlecheLeft", &C::originalPosFlecheLeft)
      .field("originalPosFlecheRight", &C::originalPosFlecheRight)
      .field("originalPosFlecheTop", &C::originalPosFlecheTop)
      .field("originalPosFlecheLargeur", &C::originalPosFlecheLargeur)
      .field("ParentTransform", &C::ParentTransform)
      .field("mur", &C::mur)
      .field("sol", &C::sol)
      .field("Plafond", &C::Plafond)
      .field("flechearrondiSol", &C::flechearrondiSol)
      .field("textMesureInfo", &C::textMesureInfo)
      .field("touchTransform", &C::touchTransform)
      .field("touchTransformTop", &C::touchTransformTop)
      .field("touchTransformLargeur", &C::touchTransformLargeur)
      .field("canMove", &C::canMove)
      .field("touchFleche", &C::touchFleche)
      .field("render", &C::render)
      .field("colorWhite", &C::colorWhite)
      .field("speed", &C::speed)
      .field("layer", &C::layer)
      .field("cam", &C::cam)
      .field("cam3D", &C::cam3D)
      .field("camGyro", &C::camGyro)
      .field("ongletPlafond", &C::ongletPlafond)
      .field("activeScript", &C::activeScript)
      .op("SetHauteur", &C::SetHauteur)
      .op("SetLongueur", &C::SetLongueur)
      .op("SetLargeur", &C::SetLargeur)
      .op("ResetCorner", &C::ResetCorner)
      .op("ActiveObject", &C::ActiveObject)
      .op("ActiveMesureSolMurPlafond", &C::ActiveMesureSolMurPlafond)
      .op("DesactiveMesureSolMurPlafond", &C::DesactiveMesureSolMurPlafond);
}

// ---------------------------------------------------------------- ToggleMurSolPlafond

void ToggleMurSolPlafond::start() {
  // Each listener keeps a Ref and looks it up when called, so one that fires after this component
  // is gone finds null and does nothing. An unset toggle gets no listener.
  const Ref<ToggleMurSolPlafond> self(this);
  auto attach = [&self](const Ref<Toggle>& toggle, void (ToggleMurSolPlafond::*op)(bool)) {
    if (Toggle* t = toggle.get()) {
      t->onValueChanged.addListener([self, op](const bool& v) {
        if (ToggleMurSolPlafond* c = self.get()) (c->*op)(v);
      });
    }
  };
  attach(tout, &ToggleMurSolPlafond::DisplayAll);
  attach(mur, &ToggleMurSolPlafond::DisplayMur);
  attach(sol, &ToggleMurSolPlafond::DisplaySol);
  attach(Plafond, &ToggleMurSolPlafond::DisplayPlafond);
}

// Reads the planes and not the toggles, so callers must set the planes first. activeSelf leaves
// the parents out: one plane switched on is enough, even under a hidden parent.
void ToggleMurSolPlafond::updateHotspot() {
  auto shown = [](const Ref<SceneObject>& o) { return o.get() && o->activeSelf(); };
  setActiveIfPresent(mesureHotspot, shown(murGO) || shown(solGO) || shown(plafondGO));
}

void ToggleMurSolPlafond::DisplayAll(bool value) {
  // Without notifying: the planes are set right here.
  for (const Ref<Toggle>* t : {&tout, &mur, &sol, &Plafond}) {
    // A notifying change would call the listeners attached in start, DisplayAll itself among them.
    if (Toggle* toggle = t->get()) toggle->setIsOnWithoutNotify(value);
  }
  for (const Ref<SceneObject>* o : {&murGO, &solGO, &plafondGO, &murHotspot, &solHotspot, &plafondHotspot}) {
    setActiveIfPresent(*o, value);
  }
  updateHotspot();
}

// Sets its own toggle as well, for calls that do not come from it, and silently so that the
// listener does not call back in. The state of tout is left as it is.
void ToggleMurSolPlafond::DisplayMur(bool value) {
  if (Toggle* t = mur.get()) t->setIsOnWithoutNotify(value);
  setActiveIfPresent(murGO, value);
  setActiveIfPresent(murHotspot, value);
  updateHotspot();
}

void ToggleMurSolPlafond::DisplaySol(bool value) {
  if (Toggle* t = sol.get()) t->setIsOnWithoutNotify(value);
  setActiveIfPresent(solGO, value);
  setActiveIfPresent(solHotspot, value);
  updateHotspot();
}

void ToggleMurSolPlafond::DisplayPlafond(bool value) {
  if (Toggle* t = Plafond.get()) t->setIsOnWithoutNotify(value);
  setActiveIfPresent(plafondGO, value);
  setActiveIfPresent(plafondHotspot, value);
  updateHotspot();
}

void ToggleMurSolPlafond::reflect(TypeBuilder<ToggleMurSolPlafond>& t) {
  using C = ToggleMurSolPlafond;
  t.field("tout", &C::tout)
      .field("mur", &C::mur)
      .field("sol", &C::sol)
      .field("Plafond", &C::Plafond)
      .field("murGO", &C::murGO)
      .field("solGO", &C::solGO)
      .field("plafondGO", &C::plafondGO)
      .field("murHotspot", &C::murHotspot)
      .field("solHotspot", &C::solHotspot)
      .field("plafondHotspot", &C::plafondHotspot)
      .field("mesureHotspot", &C::mesureHotspot)
      .op("DisplayAll", &C::DisplayAll)
      .op("DisplayMur", &C::DisplayMur)
      .op("DisplaySol", &C::DisplaySol)
      .op("DisplayPlafond", &C::DisplayPlafond);
}

// ---------------------------------------------------------------- panelWall

void panelWall::apply(const std::shared_ptr<Material>& onWall, const std::shared_ptr<Material>& onSecond) {
  // Each renderer is checked by itself, so a missing wallAR does not keep wall from changing.
  if (Renderer* r = wall.get()) r->setSharedMaterial(onWall);
  if (Renderer* r = wallAR.get()) r->setSharedMaterial(onSecond);
}

// The first five choices pair the wall's material with a Bis one for the second renderer.
void panelWall::ColorWall01() { apply(materialWall01, materialWallBis01); }
void panelWall::ColorWall02() { apply(materialWall02, materialWallBis02); }
void panelWall::ColorWall03() { apply(materialWall03, materialWallBis03); }
void panelWall::ColorWall04() { apply(materialWall04, materialWallBis04); }
void panelWall::ColorWall05() { apply(materialWall05, materialWallBis05); }
// From here on there is no Bis material, and both renderers share one.
void panelWall::ColorWall06() { apply(materialWall06, materialWall06); }
void panelWall::ColorWall07() { apply(materialWall07, materialWall07); }
void panelWall::ColorWall08() { apply(materialWall08, materialWall08); }
void panelWall::ColorWall09() { apply(materialWall09, materialWall09); }
void panelWall::ColorWall10() { apply(materialWall10, materialWall10); }
void panelWall::ColorWallColor() { apply(materialWallColor, materialWallColor); }

// Compares with exactly 0 and 1, as a slider with whole steps gives them. A value between, such as
// 0.5, hides both panels; without a slider nothing changes.
void panelWall::CheckValueChangeMode() {
  const Slider* s = slideChangeMode.get();
  if (!s) return;
  setActiveIfPresent(panelTexture, s->value() == 0.0f);
  setActiveIfPresent(panelColor, s->value() == 1.0f);
}

void panelWall::reflect(TypeBuilder<panelWall>& t) {
  using C = panelWall;
  t.field("wall", &C::wall)
      .field("wallAR", &C::wallAR)
      .field("materialWall01", &C::materialWall01)
      .field("materialWall02", &C::materialWall02)
      .field("materialWall03", &C::materialWall03)
      .field("materialWall04", &C::materialWall04)
      .field("materialWall05", &C::materialWall05)
      .field("materialWall06", &C::materialWall06)
      .field("materialWall07", &C::materialWall07)
      .field("materialWall08", &C::materialWall08)
      .field("materialWall09", &C::materialWall09)
      .field("materialWall10", &C::materialWall10)
      .field("materialWallBis01", &C::materialWallBis01)
      .field("materialWallBis02", &C::materialWallBis02)
      .field("materialWallBis03", &C::materialWallBis03)
      .field("materialWallBis04", &C::materialWallBis04)
      .field("materialWallBis05", &C::materialWallBis05)
      .field("materialWallColor", &C::materialWallColor)
      .field("slideChangeMode", &C::slideChangeMode)
      .field("panelTexture", &C::panelTexture)
      .field("panelColor", &C::panelColor)
      .op("ColorWall01", &C::ColorWall01)
      .op("ColorWall02", &C::ColorWall02)
      .op("ColorWall03", &C::ColorWall03)
      .op("ColorWall04", &C::ColorWall04)
      .op("ColorWall05", &C::ColorWall05)
      .op("ColorWall06", &C::ColorWall06)
      .op("ColorWall07", &C::ColorWall07)
      .op("ColorWall08", &C::ColorWall08)
      .op("ColorWall09", &C::ColorWall09)
      .op("ColorWall10", &C::ColorWall10)
      .op("ColorWallColor", &C::ColorWallColor)
      .op("CheckValueChangeMode", &C::CheckValueChangeMode);
}

// ---------------------------------------------------------------- PanelHauteurPlafond

void PanelHauteurPlafond::PrepareModel() {
  // Only a component that was found replaces the reference, so opening the panel with no group
  // around keeps the earlier one. panelOpen then lets SetMesurePlafond resize the wall.
  if (MesurePlafond* m = mesureOf(findMesurePlafondGroup(engine()))) mesurePlafond = m;
  panelOpen = true;
}

// Applies the typed height and stores it: "260" moves pointUp to 2.6, sets saveHauteur to 260 and,
// with the panel open, moves the wall's top handle to 2.6. MesurePlafond::awake calls this too, so
// a model that arrives later takes over the height still in the field.
void PanelHauteurPlafond::SetMesurePlafond() {
  // Unlike in PrepareModel, a group without the component empties the reference; with no group at
  // all the old one stays.
  if (SceneObject* group = findMesurePlafondGroup(engine())) mesurePlafond = mesureOf(group);
  MesurePlafond* m = mesurePlafond.get();
  const InputField* field = fieldCm.get();
  // Without a ceiling line the text is not read, and saveHauteur keeps its value.
  if (m && field && !field->text().empty()) {
    // A text that is not a number changes nothing.
    if (const std::optional<float> cm = parseCm(field->text(), decimalSeparator(engine()))) {
      m->UpdateMesure(*cm);
      saveHauteur = *cm;
    }
  }
  if (panelOpen) {
    // Runs whatever became of the text: if it was empty or not a number, the wall gets the last
    // stored height.
    if (moveTouchDrag* wall = moveTouchDragWall.get()) wall->SetHauteur(saveHauteur);
  }
}

void PanelHauteurPlafond::UpdateDisplay() {
  if (MesurePlafond* m = mesurePlafond.get()) m->UpdateDisplay();
}

// Only stores the height, in centimetres. AdjustMesure reads it at its next tick; the ceiling line
// and the wall are not touched here.
void PanelHauteurPlafond::UpdateForHouse3D() { saveHauteur = 293; }

// saveHauteur is kept. Later calls of SetMesurePlafond leave the wall alone until PrepareModel
// opens the panel again.
void PanelHauteurPlafond::Close() {
  setActiveIfPresent(PanelPlafondHauteur, false);
  panelOpen = false;
}

void PanelHauteurPlafond::reflect(TypeBuilder<PanelHauteurPlafond>& t) {
  using C = PanelHauteurPlafond;
  t.field("toggleActive", &C::toggleActive)
      .field("fieldCm", &C::fieldCm)
      .field("PanelPlafondHauteur", &C::PanelPlafondHauteur)
      .field("mesurePlafond", &C::mesurePlafond)
      .field("saveHauteur", &C::saveHauteur)
      .field("panelOpen", &C::panelOpen)
      .field("moveTouchDragWall", &C::moveTouchDragWall)
      .op("PrepareModel", &C::PrepareModel)
      .op("SetMesurePlafond", &C::SetMesurePlafond)
      .op("UpdateDisplay", &C::UpdateDisplay)
      .op("UpdateForHouse3D", &C::UpdateForHouse3D)
      .op("Close", &C::Close);
}

// ---------------------------------------------------------------- MesurePlafond

void MesurePlafond::awake() {
  // Sets both ends of the line: the lower at the model's height, the upper at the panel's stored
  // ceiling height. With hauteurmodel3D at 120 and saveHauteur at 250 they stand at 1.2 and 2.5.
  // Without a panel the line is hidden and the ceiling counts as 0.
  PanelHauteurPlafond* panel = findPanel(engine());
  panelHauteurPlafond = panel;
  const bool on = panel && panel->toggleActive.get() && panel->toggleActive->isOn();
  setActiveIfPresent(mesureObject, on);
  if (Text* t = mesureTextDown.get()) t->text = formatGeneral(hauteurmodel3D, decimalSeparator(engine())) + " cm";
  if (SceneObject* p = pointDown.get()) p->setLocalPosition(Vec3(0, hauteurmodel3D * 0.01f, 0));
  const float ceiling = panel ? panel->saveHauteur : 0.0f;
  if (SceneObject* p = pointUp.get()) p->setLocalPosition(Vec3(0, ceiling * 0.01f, 0));
  if (Text* t = mesureText.get()) t->text = formatCm(ceiling) + " cm";
  // Comes last because a height still in the panel's field may replace the one just written: the
  // call searches for the group again and can come back into UpdateMesure.
  if (panel) panel->SetMesurePlafond();
}

void MesurePlafond::UpdateDisplay() {
  const PanelHauteurPlafond* panel = panelHauteurPlafond.get();
  // A missing panel or toggle counts as off.
  setActiveIfPresent(mesureObject, panel && panel->toggleActive.get() && panel->toggleActive->isOn());
}

// Moves the upper end and rewrites its label but stores no height; SetMesurePlafond keeps it in
// saveHauteur.
void MesurePlafond::UpdateMesure(float mesurecm) {
  if (SceneObject* p = pointUp.get()) p->setLocalPosition(Vec3(0, mesurecm * 0.01f, 0));
  if (Text* t = mesureText.get()) {
    // "000.0": at least three whole digits and one decimal.
    std::string s;
    // Rounds before formatting, so that halves go away from zero: 250.25 becomes 2502.5 tenths,
    // then 2503, and reads 250.3, where printf alone would usually give 250.2.
    const double tenths = std::round(static_cast<double>(mesurecm) * 10.0) / 10.0;
    // Wide enough for the largest float, which has 39 whole digits before the point and the
    // decimal.
    std::array<char, 64> buf{};
    // The width of 5 counts the point and the decimal, so 85.3 reads 085.3. The sign is added
    // apart, or it would use up one of the zeros: -5 reads -005.0. A value that rounds to zero,
    // such as -0.04, gets no minus.
    std::snprintf(buf.data(), buf.size(), "%05.1f", std::fabs(tenths));
    s = (tenths < 0 ? "-" : "") + std::string(buf.data());
    const char sep = decimalSeparator(engine());
    // snprintf writes a point in the C locale; the label takes the application's separator
    // instead, so 250.0 may read 250,0.
    for (char& c : s) {
      if (c == '.') c = sep;
    }
    t->text = s + " cm";
  }
  engine().log().write("UpdateMesure");
}

void MesurePlafond::reflect(TypeBuilder<MesurePlafond>& t) {
  using C = MesurePlafond;
  t.field("hauteurmodel3D", &C::hauteurmodel3D)
      .field("mesureText", &C::mesureText)
      .field("mesureTextDown", &C::mesureTextDown)
      .field("pointDown", &C::pointDown)
      .field("pointUp", &C::pointUp)
      .field("mesureObject", &C::mesureObject)
      .field("panelHauteurPlafond", &C::panelHauteurPlafond)
      .op("UpdateDisplay", &C::UpdateDisplay)
      .op("UpdateMesure", &C::UpdateMesure);
}

// ---------------------------------------------------------------- AdjustMesure

void AdjustMesure::awake() {
  // Passing its own object makes the search begin in the model this pipe belongs to, before other
  // models that carry a group of the same name.
  SceneObject* group = findMesurePlafondGroup(engine(), &object());
  if (!group) return;  // the heights set on the asset stay
  mesurePlafond = mesureOf(group);
  panelHauteurPlafond = findPanel(engine());
  const MesurePlafond* m = mesurePlafond.get();
  // The pipe begins at the stove's height plus a margin: 110 cm with an offsetBas of 0.05 gives
  // 1.15. With pelet set, downFloat keeps the value it was given.
  if (!pelet && m) downFloat = m->hauteurmodel3D * 0.01f + offsetBas;
  if (const PanelHauteurPlafond* panel = panelHauteurPlafond.get()) {
    if (up.get()) {
      // Here upFloat is the ceiling itself and the offset comes off only when placing; from start
      // on, upFloat has the offset already taken off. For 250 cm and an offset of 0.1 the node
      // stands at 2.4 both times.
      upFloat = panel->saveHauteur * 0.01f;
      setCoordinate(up, 1, upFloat - offset);
    }
  }
  if (down.get()) setCoordinate(down, 1, downFloat);
}

void AdjustMesure::start() {
  // Both the renderer and its object are switched on, since either one being off would hide the
  // pipe.
  if (auto* pipe = object().getComponentInChildren<SkinnedMeshRenderer>(true)) {
    pipe->setEnabled(true);
    pipe->object().setActive(true);
  }
  // The panel does not tell this component about a new height, so the height is polled.
  invokeRepeating("UpdateMesure", 0.1, 0.2);
  // Without a panel upFloat stays as set on the asset, and the pipe's end is placed there.
  if (const PanelHauteurPlafond* panel = panelHauteurPlafond.get()) upFloat = panel->saveHauteur * 0.01f - offset;
  setCoordinate(up, 1, upFloat);
}

void AdjustMesure::UpdateMesure() {
  // Written at each tick, so a new downFloat takes effect without a call to UpdateDown.
  if (updateDownTuyaux) setCoordinate(down, 1, downFloat);
  if (const PanelHauteurPlafond* panel = panelHauteurPlafond.get()) upFloat = panel->saveHauteur * 0.01f - offset;
  // An exact comparison will do: an unchanged height gives the same float again, so the node is
  // moved and the log written only after a real change.
  if (SceneObject* u = up.get(); u && u->localPosition().y != upFloat) {
    setCoordinate(up, 1, upFloat);
    engine().log().write("UpdateMesure");
  }
}

// Places the lower end on request, for when updateDownTuyaux is false and the ticks leave it
// alone.
void AdjustMesure::UpdateDown() { setCoordinate(down, 1, downFloat); }

void AdjustMesure::reflect(TypeBuilder<AdjustMesure>& t) {
  using C = AdjustMesure;
  // start schedules UpdateMesure by a string equal to the one registered here; keep the two the
  // same when renaming.
  t.field("up", &C::up)
      .field("down", &C::down)
      .field("upFloat", &C::upFloat)
      .field("downFloat", &C::downFloat)
      .field("offset", &C::offset)
      .field("offsetBas", &C::offsetBas)
      .field("pelet", &C::pelet)
      .field("updateDownTuyaux", &C::updateDownTuyaux)
      .field("mesurePlafond", &C::mesurePlafond)
      .field("panelHauteurPlafond", &C::panelHauteurPlafond)
      .op("UpdateDown", &C::UpdateDown)
      .op("UpdateMesure", &C::UpdateMesure);
}

}  // namespace dolvik::app
