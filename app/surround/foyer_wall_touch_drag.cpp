/*
 * Reshapes the surround from two kinds of input: finger drags on named handles, and sizes in
 * centimetres passed to the setters. Both work the same way: the nodes that must follow are
 * parented to a handle, the handle moves along one axis, and refresh() puts the nodes back under
 * their rest parents. In a drag these steps are spread over pick(), move() and release(); a setter
 * does them in one call. The positions saved by start() are what ResetCorner() writes back, so
 * start() has to run before the first edit. While touchFleche is set the grille rules pause, and
 * otherwise they follow the current depth in each update().
 */
#include "app/surround/foyer_wall_touch_drag.hpp"

#include <cmath>
#include <initializer_list>

#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "app/surround/mesure_info.hpp"
#include "app/surround/room_surfaces.hpp"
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

// Length limit of the touch ray: a handle farther than this from the camera cannot be picked.
constexpr float kPickDistance = 100.0f;
// A drag never leaves the depth handle nearer the wall than this for more than one frame: the
// place of a depth of 0 cm.
constexpr float kDepthFloor = 0.2f;
// The two poses of a grille pivot. They differ only by a quarter turn about z; the flat one is
// used at large depths, the turned one at middle depths.
const Vec3 kPivotFlat{0, 90, 0};
const Vec3 kPivotTurned{0, 90, 90};

// An empty node is skipped, but an empty parent is still passed on to setParent as a null pointer.
void parentOne(const Ref<SceneObject>& node, const Ref<SceneObject>& parent) {
  if (SceneObject* o = node.get()) o->setParent(parent.get(), true);
}

// Writes the local position only. The node must already be under the parent it had when the
// position was saved, or the same numbers give another place.
void restore(const Ref<SceneObject>& node, Vec3 p) {
  if (SceneObject* o = node.get()) o->setLocalPosition(p);
}

void show(const Ref<SceneObject>& node, bool visible) {
  if (SceneObject* o = node.get()) o->setActive(visible);
}

void showAll(const Nodes& nodes, bool visible) {
  for (const auto& n : nodes) show(n, visible);
}

// Compares axis by axis modulo a full turn, with a tolerance of 0.01 degree, so equal poses
// written differently still match. A stored -270 against 90 gives a difference of 360, reduced to
// 0; 359.995 against 0 gives min(359.995, 0.005), also a match. A missing pivot counts as not
// being in the pose.
bool pivotAt(const Ref<SceneObject>& pivot, Vec3 euler) {
  const SceneObject* p = pivot.get();
  if (!p) return false;
  const Vec3 e = p->localEulerAngles();
  for (int i = 0; i < 3; ++i) {
    float d = std::fmod(std::fabs(e[i] - euler[i]), 360.0f);
    if (std::fmin(d, 360.0f - d) > 0.01f) return false;
  }
  return true;
}

void turn(const Ref<SceneObject>& pivot, Vec3 euler) {
  if (SceneObject* p = pivot.get()) p->setLocalEulerAngles(euler);
}

// A missing label reads as an empty string, so callers need no check of their own.
std::string textOf(const Ref<Text>& text) { return text.get() ? text->text : std::string(); }

}  // namespace

// ---------------------------------------------------------------- first run

void FoyerWallTouchDrag::start() {
  // Without the hub, sceneManager and the two cameras keep the values they already had.
  if (SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine())) {
    sceneManager = hub;
    cam3D = hub->camera3D.get();
    camGyro = hub->cameraAR.get();
  }
  // These are local positions, each relative to the parent the node has at this moment.
  // ResetCorner() therefore relies on the nodes being under those same parents again.
  originalPosgroupeRaccord = localOf(groupeRaccord);
  originalPosFlecheTop = localOf(flecheTop);
  originalPosFlecheCenter = localOf(flecheCenter);
  originalPosFlecheRight = localOf(flecheRight);
  originalPosFlecheLeft = localOf(flecheLeft);
  originalPosFlecheLargeur = localOf(flecheLargeur);
  originalPosInsert3D = localOf(insert3D);
  originalPosFlecheBancTop = localOf(FlecheBancTop);
  originalPosFlecheBancRight = localOf(FlecheBancRight);
  originalPosFlecheBancLargeur = localOf(FlecheBancLargeur);
  originalPosFlecheLargeurBancRight = localOf(flecheLargeurBancRight);
  originalPosFlechetopBancRight = localOf(flechetopBancRight);
  originalPosFlecheRightBancRight = localOf(flecheRightBancRight);
  originalPosFlecheLargeurBancLeft = localOf(flecheLargeurBancLeft);
  originalPosFlechetopBancLeft = localOf(flechetopBancLeft);
  originalPosFlecheLeftBancLeft = localOf(flecheLeftBancLeft);
  // The saved place belongs to the pivot numbered 03, although the field name ends in 01.
  // ChangeGrille() uses it when that side has no visible bench.
  OriginPosGrilleRight01 = localOf(pivotGrilleRight03);
  OriginPosGrilleLeft01 = localOf(pivotGrilleLeft03);
  collectAdjusters();
  // Each node list is paired with its own position list, and ResetCorner() passes the same pairs
  // to restoreAll. A node added to a list after this point has no saved position.
  saveAll(topPointAll, topPointAllPos);
  saveAll(rightPointAll, rightPointAllPos);
  saveAll(leftPointAll, leftPointAllPos);
  saveAll(middlePointAll, middleAllPos);
  saveAll(facadePointAll, facadeAllPos);
  saveAll(topPointBancAll, topPointBancAllPos);
  saveAll(rightPointBancAll, rightPointBancAllPos);
  saveAll(facadePointBancAll, facadePointBancPos);
  saveAll(topPointBancLeftAll, topPointBancLeftAllPos);
  saveAll(leftPointBancLeftAll, leftPointBancLeftAllPos);
  saveAll(facadePointBancLeftAll, facadePointBancLeftPos);
}

// Clears the list first, so that a second call from ResetCorner() does not add the same adjusters
// again. Without the connector group the list stays empty and the reset skips its adjuster step.
void FoyerWallTouchDrag::collectAdjusters() {
  adjustMesureTuyaux.clear();
  if (SceneObject* g = groupeRaccord.get()) {
    for (AdjustMesure* a : g->getComponentsInChildren<AdjustMesure>(true)) adjustMesureTuyaux.emplace_back(a);
  }
}

// ---------------------------------------------------------------- every frame

void FoyerWallTouchDrag::update() {
  // Labels are mirrored before the touch is handled, so the strings hold the shape as last
  // measured before this frame's edit.
  if (activeScript) {
    mirrorMeasurements();
    const Input& input = engine().input();
    if (input.touchCount() > 0) {
      // Only the first touch drives a handle; further fingers have no effect here.
      const TouchPhase phase = input.touch(0).phase;
      if (phase == TouchPhase::Began) pick();
      if (canMove && phase == TouchPhase::Moved) move();
      // A touch the system cancels (a call, a notification) lets go of the handle as a lift
      // does; otherwise the model would stay locked against touch until the next lift.
      if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) release();
    }
    // Runs only while the script is active, also during a drag, unlike the grille rules below,
    // which run when inactive but wait for the handle to be let go.
    topGrilles();
  } else if (MesureInfo* m = mesureInfo.get()) {
    // Counterpart of the setEnabled(true) in mirrorMeasurements(): the measurer follows
    // activeScript, one way or the other, in each frame.
    m->setEnabled(false);
  }
  // pick() hides the grilles for a façade drag, and the rules would show them again in the middle
  // of it. On a lift, release() has already cleared the flag, so the rules correct the visibility
  // in that same frame.
  if (!touchFleche) {
    ChangeGrille();
    applyGrilleRules();
  }
}

// Copies the measurer's label texts into this component's strings. Without a measurer the strings
// keep their last values; a single missing label empties only its own string.
void FoyerWallTouchDrag::mirrorMeasurements() {
  MesureInfo* m = mesureInfo.get();
  if (!m) return;
  m->setEnabled(true);
  hauteur = textOf(m->distanceHauteurText);
  longueur = textOf(m->longeurText);
  largeur = textOf(m->largeurText);
  hauteurInsert = textOf(m->hauteurInsertText);
  hauteurBancRight = textOf(m->hauteurBancText);
  longueurBancRight = textOf(m->longueurBancText);
  largeurBancRight = textOf(m->largeurBancText);
  hauteurBancLeft = textOf(m->hauteurBancLeftText);
  longueurBancLeft = textOf(m->longueurBancLeftText);
  largeurBancLeft = textOf(m->largeurBancLeftText);
}

// Finds the handle under the finger by the name of the object hit, then attaches the nodes that
// must travel with it. The early returns for no camera, no hit or an unknown name come before any
// drag state is set, so such a touch leaves the scene unlocked and the tint unchanged.
void FoyerWallTouchDrag::pick() {
  const Touch& touch = engine().input().touch(0);
  const SceneManagerCatalogueAR* hub = sceneManager.get();
  // In any other view mode, or without the hub, the camera of the previous pick stays in use.
  if (hub && hub->camviewInfo == ViewMode::cam3D) {
    cam = cam3D.get();
  } else if (hub && hub->camviewInfo == ViewMode::camGyro) {
    cam = camGyro.get();
  }
  const Camera* c = cam.get();
  if (!c) return;
  RaycastHit hit;
  if (!engine().physics().raycast(c->screenPointToRay(touch.position), hit, kPickDistance, layer)) return;
  SceneObject* target = hit.object();
  if (!target) return;
  const std::string& name = target->name();

  // Points at the field that will hold the handle. The choice of field fixes the axis, since
  // move() ties each of them to one coordinate: x for touchTransform, y for touchTransformTop, z
  // for touchTransformBancTop, z for touchTransformLargeur and y for touchTransformBancLargeur.
  Ref<SceneObject>* carrier = nullptr;
  Nodes carried;
  bool facadeHandle = false;
  if (name == "Left") {
    // The side handles of the façade and of both benches share touchTransform, because they all
    // slide along x; only the carried points differ.
    carrier = &touchTransform, carried = leftPointAll, facadeHandle = true;
  } else if (name == "Right") {
    carrier = &touchTransform, carried = rightPointAll, facadeHandle = true;
  } else if (name == "TopCenter") {
    carrier = &touchTransformTop, carried = topPointAll, facadeHandle = true;
  } else if (name == "Center") {
    carrier = &touchTransformTop, facadeHandle = true;
    // The insert moves up or down together with the side arrows, the middle points and the three
    // lower connector points. The list matches the one in SetHauteurInsert(), so dragging and
    // typing carry the same nodes; change both together.
    carried = {flecheLeft, flecheRight, insert3D};
    carried.insert(carried.end(), middlePointAll.begin(), middlePointAll.end());
    carried.insert(carried.end(), {pointRaccordDown01, pointRaccordDown02, pointRaccordDown03});
  } else if (name == "Largeur") {
    carrier = &touchTransformLargeur, facadeHandle = true;
    // The same nodes as in SetLargeur(). The other façade arrows are included so that they stay on
    // the front face as the depth changes.
    carried = {flecheLeft, flecheRight, flecheTop, flecheCenter, insert3D, groupeRaccord};
    carried.insert(carried.end(), facadePointAll.begin(), facadePointAll.end());
  } else if (name == "RightBanc") {
    carrier = &touchTransform, carried = rightPointBancAll;
  } else if (name == "TopCenterBanc") {
    carrier = &touchTransformBancTop, carried = topPointBancAll;
  } else if (name == "LargeurBanc") {
    // On a bench, depth lies along local y and height along z, the reverse of the façade, hence
    // the separate carrier fields.
    carrier = &touchTransformBancLargeur, carried = {FlecheBancRight, FlecheBancTop};
    carried.insert(carried.end(), facadePointBancAll.begin(), facadePointBancAll.end());
  } else if (name == "RightBancLeft") {
    carrier = &touchTransform, carried = leftPointBancLeftAll;
  } else if (name == "TopCenterBancLeft") {
    carrier = &touchTransformBancTop, carried = topPointBancLeftAll;
  } else if (name == "LargeurBancLeft") {
    carrier = &touchTransformBancLargeur, carried = {flecheLeftBancLeft, flechetopBancLeft};
    carried.insert(carried.end(), facadePointBancLeftAll.begin(), facadePointBancLeftAll.end());
  } else {
    return;
  }

  // Kept so that release() can take the red tint off the same renderer, even when the finger is no
  // longer over the handle.
  render = target->getComponent<Renderer>();
  tint(render.get(), Color::red());
  touchFleche = true;
  *carrier = target;
  // Sliding is switched off while a handle is held and back on in release(), which does so only
  // when touchFleche is set. The flag and this call must therefore stay together.
  if (SceneManagerCatalogueAR* h = sceneManager.get()) h->SlideActive(false);
  canMove = true;
  parentAll(carried, target);
  // The back end of the flue stays at the wall while the depth changes.
  if (name == "Largeur") parentOne(pointRaccordBack, parentInsert);
  // Hides the grilles while the façade changes shape. Bench handles leave them visible; release()
  // shows them in both cases.
  if (facadeHandle) showAll(Grilles, false);
}

// Applies the finger's travel since the last event to the held handle. A pick fills one of the
// five carrier fields, and the attached nodes follow because they are its children.
void FoyerWallTouchDrag::move() {
  // Before the move: the values shown are those of the previous frame's shape.
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
  // The distance is a change in screen position multiplied by speed, so it does not depend on how
  // far the camera is from the handle.
  const Vec2 d = engine().input().touch(0).deltaPosition;
  const float dx = d.x;
  const float dy = d.y;
  // The sign is reversed because the right side of the surround lies at negative x: a finger
  // moving right must lower x.
  moveCoordinate(touchTransform, 0, -dx * speed);
  moveCoordinate(touchTransformTop, 1, dy * speed);
  moveCoordinate(touchTransformBancTop, 2, dy * speed);
  moveCoordinate(touchTransformBancLargeur, 1, dy * speed);
  // The floor is tested before the step. From z = 0.22, a step of -0.05 gives 0.17 for that frame;
  // the next Moved event first puts the handle back at 0.2 and then adds its own step. Upward
  // finger travel reduces the depth.
  if (SceneObject* depth = flecheLargeur.get()) {
    if (depth->localPosition().z <= kDepthFloor) setCoordinate(flecheLargeur, 2, kDepthFloor);
    if (depth->localPosition().z >= kDepthFloor && touchTransformLargeur.get()) {
      moveCoordinate(touchTransformLargeur, 2, -dy * speed);
    }
  }
}

// Runs at each lift while the script is active, even when no handle was picked. Reparenting and
// showing the grilles are then harmless repeats; the slide and the measurement are left to real
// drags.
void FoyerWallTouchDrag::release() {
  if (Renderer* r = render.get()) {
    tint(r, colorWhite);
    render = nullptr;
  }
  canMove = false;
  touchTransform = nullptr;
  touchTransformTop = nullptr;
  touchTransformBancTop = nullptr;
  touchTransformLargeur = nullptr;
  touchTransformBancLargeur = nullptr;
  // Must come after the last move and before the measurement, so that the nodes are measured under
  // their rest parents.
  refresh();
  // Shows the whole list, including grilles that are too shallow to be seen. applyGrilleRules()
  // runs later in the same update() and hides those again.
  showAll(Grilles, true);
  if (touchFleche) {
    if (SceneManagerCatalogueAR* h = sceneManager.get()) h->SlideActive(true);
    // Each move frame measured the shape before its move: measure the final one, or the
    // labels would keep the last frame but one until the next edit.
    if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
  }
  touchFleche = false;
}

// Every node back under its rest parent.
void FoyerWallTouchDrag::refresh() {
  // Shared last step of drags and setters. Any node added to a carried list must also be returned
  // here, or it would stay attached to the handle and follow its next move.
  SceneObject* facade = ParentTransform.get();
  parentAll({flecheLeft, flecheRight, flecheTop, flecheCenter, flecheLargeur}, facade);
  for (const Nodes* g : {&topPointAll, &rightPointAll, &leftPointAll, &middlePointAll, &facadePointAll}) {
    parentAll(*g, facade);
  }
  // The connector group goes back before its back point, which a depth change had parked under
  // parentInsert and which has a rest parent of its own.
  parentAll({insert3D, groupeRaccord}, parentInsert.get());
  parentOne(pointRaccordBack, pointRaccordBackParent);
  SceneObject* right = ParentTransformBanc.get();
  for (const Nodes* g : {&topPointBancAll, &rightPointBancAll, &facadePointBancAll}) parentAll(*g, right);
  parentAll({FlecheBancTop, FlecheBancRight, FlecheBancLargeur}, right);
  SceneObject* left = ParentTransformBancLeft.get();
  for (const Nodes* g : {&topPointBancLeftAll, &leftPointBancLeftAll, &facadePointBancLeftAll}) parentAll(*g, left);
  parentAll({flecheLeftBancLeft, flechetopBancLeft}, left);
  // The three lower connector points each have their own rest parent, so they cannot go back as
  // one group.
  parentOne(pointRaccordDown01, pointRaccordDownParent01);
  parentOne(pointRaccordDown02, pointRaccordDownParent02);
  parentOne(pointRaccordDown03, pointRaccordDownParent03);
}

// ---------------------------------------------------------------- grilles

void FoyerWallTouchDrag::ChangeGrille() {
  // Places one side's grille pivot on the bench when there is one, otherwise on the façade. A
  // bench counts as present when its renderer's object is active in the hierarchy. The flag is
  // written before the pivot test, because applyGrilleRules() needs it even if the pivot is
  // missing.
  auto side = [](const Ref<Renderer>& bench, bool& present, const Ref<SceneObject>& pivot,
                 const Ref<SceneObject>& onBench, const Ref<SceneObject>& original, Vec3 authored) {
    SceneObject* p = pivot.get();
    const Renderer* r = bench.get();
    present = r && r->object().activeInHierarchy();
    if (!p) return;
    if (present) {
      // Parent first, position second: the zero offset is meant relative to the bench anchor. The
      // other branch needs the same order for the authored position.
      p->setParent(onBench.get(), true);
      p->setLocalPosition(Vec3(0));
    } else {
      p->setParent(original.get(), true);
      p->setLocalPosition(authored);
    }
  };
  side(bancRightRender, boolBancRight, pivotGrilleRight03, pivotGrilleBancRight, pivotGrilleOriginalRight,
       OriginPosGrilleRight01);
  side(bancLeftRender, boolBancLeft, pivotGrilleLeft03, pivotGrilleBancLeft, pivotGrilleOriginalLeft,
       OriginPosGrilleLeft01);
}

// Chooses visibility and pose from the depth, in three bands: hidden when shallow, turned in the
// middle, flat when deep. Entries 0 and 1 of Grilles are the right and left side grilles, which
// follow their bench if present; entries 2 and 3 follow the façade alone. It reads the flags set
// by ChangeGrille(), which must run first.
void FoyerWallTouchDrag::applyGrilleRules() {
  // A list shorter than four entries yields an empty reference, which show() ignores.
  auto grille = [this](std::size_t i) -> Ref<SceneObject> { return i < Grilles.size() ? Grilles[i] : nullptr; };
  const bool hasDepth = flecheLargeur.get() != nullptr;
  const float z = hasDepth ? flecheLargeur->localPosition().z : 0.0f;
  enum Band { None, Low, Middle, High };
  // The handle sits 0.2 beyond the real depth: 10 cm gives z = 0.3, Low; 30 cm gives 0.5, Middle;
  // 50 cm gives 0.7, High. Values in the narrow gaps, such as 0.395 or 0.595, give None, and the
  // grille keeps its last state.
  auto facadeBand = [&]() {
    if (!hasDepth) return None;
    if (z <= 0.39f) return Low;
    if (z >= 0.4f && z <= 0.59f) return Middle;
    if (z >= 0.6f) return High;
    return None;
  };
  // The façade's bands mirrored to negative y, since bench depth grows that way: a bench 30 cm
  // deep has y = -0.5, Middle. The gaps between bands again leave things as they are.
  auto benchBand = [](const Ref<SceneObject>& width) {
    const SceneObject* w = width.get();
    if (!w) return None;
    const float y = w->localPosition().y;
    if (y >= -0.39f) return Low;
    if (y >= -0.59f && y <= -0.4f) return Middle;
    if (y <= -0.6f) return High;
    return None;
  };

  // Right side grille.
  if (boolBancRight) {
    // With a bench present, its own depth decides and the façade's depth plays no part for this
    // grille.
    switch (benchBand(flecheLargeurBancRight)) {
      case Low:
        show(grille(0), false);
        break;
      case Middle:
        turn(pivotGrilleRight03, kPivotTurned), show(grille(0), true);
        break;
      case High:
        turn(pivotGrilleRight03, kPivotFlat);
        break;
      case None:
        break;
    }
  } else {
    switch (facadeBand()) {
      case Low:
        show(grille(0), false);
        break;
      case Middle:
        turn(pivotGrilleRight03, kPivotTurned), show(grille(0), true);
        break;
      case High:
        show(grille(0), true), turn(pivotGrilleRight03, kPivotFlat);
        break;
      case None:
        break;
    }
  }
  // Left side grille.
  if (boolBancLeft) {
    switch (benchBand(flecheLargeurBancLeft)) {
      case Low:
        show(grille(1), false);
        break;
      case Middle:
        turn(pivotGrilleLeft03, kPivotTurned), show(grille(1), true);
        break;
      case High:
        turn(pivotGrilleLeft03, kPivotFlat);
        break;
      case None:
        break;
    }
  } else {
    switch (facadeBand()) {
      case Low:
        show(grille(1), false);
        break;
      case Middle:
        turn(pivotGrilleLeft03, kPivotTurned), show(grille(1), true);
        break;
      case High:
        if (!pivotAt(pivotGrilleLeft03, kPivotFlat)) turn(pivotGrilleLeft03, kPivotFlat);
        break;
      case None:
        break;
    }
  }
  // The second pair, on the façade's depth alone.
  switch (facadeBand()) {
    case Low:
      show(grille(2), false), show(grille(3), false);
      break;
    case Middle:
      turn(pivotGrilleLeft02, kPivotTurned), turn(pivotGrilleRight02, kPivotTurned);
      show(grille(2), true), show(grille(3), true);
      break;
    case High:
      // The left pivot's pose stands for both, as the pair is always turned together here. If the
      // left pivot is missing the test fails, and the right one is still turned.
      if (!pivotAt(pivotGrilleLeft02, kPivotFlat)) {
        turn(pivotGrilleLeft02, kPivotFlat), turn(pivotGrilleRight02, kPivotFlat);
      }
      break;
    case None:
      break;
  }
}

// The upper grilles need both height and depth. A typed height of 260 puts the top handle at y =
// 2.6, past the 2.5 limit; with a depth of 30 cm, z is 0.5 and they are shown. A missing top
// handle counts as height 0, and a missing depth handle hides them.
void FoyerWallTouchDrag::topGrilles() {
  const float top = flecheTop.get() ? flecheTop->localPosition().y : 0.0f;
  if (hauteurActuelle >= 2.5f || top >= 2.5f) {
    show(grillesHaut, flecheLargeur.get() && flecheLargeur->localPosition().z > 0.39f);
  } else {
    show(grillesHaut, false);
  }
}

// ---------------------------------------------------------------- messages

void FoyerWallTouchDrag::facadeHandlesVisible(bool visible) {
  show(flecheLeft, visible);
  show(flecheRight, visible);
  show(flecheTop, visible);
  show(flecheCenter, visible);
  show(flecheLargeur, visible);
}

// Covers only the three arrows that refresh() returns to the right bench's parent.
void FoyerWallTouchDrag::benchArrowsVisible(bool visible) {
  show(FlecheBancTop, visible);
  show(FlecheBancRight, visible);
  show(FlecheBancLargeur, visible);
}

// Starts editing with labels and façade arrows. Bench labels are not shown here; they have their
// own messages, showMesureBancRight and showMesureBancLeft.
void FoyerWallTouchDrag::ActiveThis() {
  activeScript = true;
  showAll(objectsMesure, true);
  facadeHandlesVisible(true);
  if (MesureInfo* m = mesureInfo.get()) {
    m->TakeColor();
    // The shape as it stands, so that the labels and the panel do not stay empty until the
    // first edit.
    m->UpdateMesureInfo();
  }
}

void FoyerWallTouchDrag::DesactiveThis() {
  // Pairs with TakeColor() in ActiveThis(). ShowFleche() and HideFleche() call neither of the two,
  // so they leave the colours alone.
  if (MesureInfo* m = mesureInfo.get()) m->BackColor();
  activeScript = false;
  showAll(objectsMesure, false);
  facadeHandlesVisible(false);
  showAll(mesureBancLeft, false);
  showAll(mesureBancRight, false);
}

// Switches touch handling and arrows on without touching the measurement labels, which is the
// difference from ActiveThis().
void FoyerWallTouchDrag::ShowFleche() {
  activeScript = true;
  facadeHandlesVisible(true);
  benchArrowsVisible(true);
}

void FoyerWallTouchDrag::HideFleche() {
  activeScript = false;
  facadeHandlesVisible(false);
  benchArrowsVisible(false);
}

// Changes visibility only: activeScript stays as it was, so this neither starts nor stops touch
// handling.
void FoyerWallTouchDrag::showMesureFacade(bool active) {
  showAll(objectsMesure, active);
  facadeHandlesVisible(active);
}

void FoyerWallTouchDrag::showMesureBancRight(bool active) { showAll(mesureBancRight, active); }

void FoyerWallTouchDrag::showMesureBancLeft(bool active) { showAll(mesureBancLeft, active); }

// Writes the positions saved by start() back to handles and points. The saved values are local,
// and the façade nodes are expected under their rest parents, where the last release() or setter
// left them.
void FoyerWallTouchDrag::ResetCorner() {
  restore(flecheLeft, originalPosFlecheLeft);
  restore(flecheRight, originalPosFlecheRight);
  restore(flecheTop, originalPosFlecheTop);
  restore(flecheCenter, originalPosFlecheCenter);
  restore(flecheLargeur, originalPosFlecheLargeur);
  // Rebuilt so that the adjuster used further down is one that is in the connector group now, not
  // one recorded at start.
  collectAdjusters();
  restore(flecheLargeurBancRight, originalPosFlecheLargeurBancRight);
  restore(flechetopBancRight, originalPosFlechetopBancRight);
  restore(flecheRightBancRight, originalPosFlecheRightBancRight);
  restore(flecheLargeurBancLeft, originalPosFlecheLargeurBancLeft);
  restore(flechetopBancLeft, originalPosFlechetopBancLeft);
  restore(flecheLeftBancLeft, originalPosFlecheLeftBancLeft);
  restoreAll(topPointAll, topPointAllPos);
  restoreAll(rightPointAll, rightPointAllPos);
  restoreAll(leftPointAll, leftPointAllPos);
  restoreAll(middlePointAll, middleAllPos);
  restoreAll(facadePointAll, facadeAllPos);
  // The right bench's nodes are reattached before their positions are restored, because the saved
  // numbers only fit this parent.
  SceneObject* right = ParentTransformBanc.get();
  for (const Nodes* g : {&topPointBancAll, &rightPointBancAll, &facadePointBancAll}) parentAll(*g, right);
  parentAll({FlecheBancTop, FlecheBancRight, FlecheBancLargeur}, right);
  restore(FlecheBancTop, originalPosFlecheBancTop);
  restore(FlecheBancRight, originalPosFlecheBancRight);
  restore(FlecheBancLargeur, originalPosFlecheBancLargeur);
  restore(groupeRaccord, originalPosgroupeRaccord);
  restoreAll(topPointBancAll, topPointBancAllPos);
  restoreAll(rightPointBancAll, rightPointBancAllPos);
  restoreAll(facadePointBancAll, facadePointBancPos);
  restoreAll(topPointBancLeftAll, topPointBancLeftAllPos);
  restoreAll(leftPointBancLeftAll, leftPointBancLeftAllPos);
  restoreAll(facadePointBancLeftAll, facadePointBancLeftPos);
  // Called after the connector group is back in place, and on the first adjuster only.
  if (!adjustMesureTuyaux.empty()) {
    if (AdjustMesure* a = adjustMesureTuyaux.front().get()) a->UpdateDown();
  }
  restore(insert3D, originalPosInsert3D);
}

// ---------------------------------------------------------------- setters

void FoyerWallTouchDrag::SetHauteur(float h) {
  parentAll(topPointAll, flecheTop.get());
  setCoordinate(flecheTop, 1, h * 0.01f);
  refresh();
  // Read by topGrilles() to decide on the upper grilles.
  hauteurActuelle = h * 0.01f;
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetHauteurInsert(float h) {
  Nodes carried{flecheLeft, flecheRight, insert3D};
  carried.insert(carried.end(), middlePointAll.begin(), middlePointAll.end());
  carried.insert(carried.end(), {pointRaccordDown01, pointRaccordDown02, pointRaccordDown03});
  parentAll(carried, flecheCenter.get());
  setCoordinate(flecheCenter, 1, h * 0.01f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetLongueur(float l) {
  const bool left = flecheLeft.get() != nullptr;
  const bool right = flecheRight.get() != nullptr;
  // Points are attached only to an arrow that exists; with neither arrow no point moves, yet the
  // length is still recorded and measured.
  if (left) parentAll(leftPointAll, flecheLeft.get());
  if (right) parentAll(rightPointAll, flecheRight.get());
  if (left && right) {
    setCoordinate(flecheLeft, 0, l * 0.005f);
    setCoordinate(flecheRight, 0, -l * 0.005f);
  } else if (left) {
    // Left arrow alone: 300 gives 3.0 - 0.27 = 2.73.
    setCoordinate(flecheLeft, 0, l * 0.01f - 0.27f);
  } else if (right) {
    // Right arrow alone: the insert's length is taken off first. With 80 for the insert and 300
    // for the length, x = (80 - 300) * 0.01 - 0.5 = -2.7. Without a measurer the insert counts as
    // 0.
    const float insert = mesureInfo.get() ? mesureInfo->distancelongueurInsert : 0.0f;
    setCoordinate(flecheRight, 0, (insert - l) * 0.01f - 0.5f);
  }
  refresh();
  longueurActuelle = l * 0.01f;
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetLargeur(float l) {
  Nodes carried{flecheLeft, flecheRight, flecheTop, flecheCenter, insert3D, groupeRaccord};
  carried.insert(carried.end(), facadePointAll.begin(), facadePointAll.end());
  parentAll(carried, flecheLargeur.get());
  // Taken out before the handle moves, so that the back point does not travel with the connector
  // group. refresh() then gives it back to its own parent.
  parentOne(pointRaccordBack, parentInsert);
  // The added 0.2 is the handle's place at depth 0, the same as kDepthFloor: 35 cm gives z = 0.55.
  setCoordinate(flecheLargeur, 2, l * 0.01f + 0.2f);
  refresh();
  largeurActuelle = l * 0.01f;
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetHauteurBancRight(float h) {
  parentAll(topPointBancAll, flechetopBancRight.get());
  // Bench height runs along the handle's local z, so 45 gives z = 0.45.
  setCoordinate(flechetopBancRight, 2, h * 0.01f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetLongueurBancRight(float l) {
  parentAll(rightPointBancAll, FlecheBancRight.get());
  // The right bench extends towards negative x: 120 gives -1.2. The left bench uses the same
  // distance with a positive sign.
  setCoordinate(FlecheBancRight, 0, -l * 0.01f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetLargeurBancRight(float l) {
  Nodes carried{FlecheBancRight, FlecheBancTop};
  carried.insert(carried.end(), facadePointBancAll.begin(), facadePointBancAll.end());
  parentAll(carried, flecheLargeurBancRight.get());
  // Depth grows towards negative y from -0.2, so 30 cm gives -0.5. benchBand() in
  // applyGrilleRules() has its limits on this same scale; a change of offset here must be made
  // there too.
  setCoordinate(flecheLargeurBancRight, 1, -l * 0.01f - 0.2f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetHauteurBancLeft(float h) {
  parentAll(topPointBancLeftAll, flechetopBancLeft.get());
  setCoordinate(flechetopBancLeft, 2, h * 0.01f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetLongueurBancLeft(float l) {
  parentAll(leftPointBancLeftAll, flecheLeftBancLeft.get());
  setCoordinate(flecheLeftBancLeft, 0, l * 0.01f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

void FoyerWallTouchDrag::SetLargeurBancLeft(float l) {
  // The bench's side and top arrows ride along, so they stay with its front face; refresh()
  // returns both to the left bench's parent.
  Nodes carried{flecheLeftBancLeft, flechetopBancLeft};
  carried.insert(carried.end(), facadePointBancLeftAll.begin(), facadePointBancLeftAll.end());
  parentAll(carried, flecheLargeurBancLeft.get());
  setCoordinate(flecheLargeurBancLeft, 1, -l * 0.01f - 0.2f);
  refresh();
  if (MesureInfo* m = mesureInfo.get()) m->UpdateMesureInfo();
}

// ---------------------------------------------------------------- reflection

void FoyerWallTouchDrag::reflect(TypeBuilder<FoyerWallTouchDrag>& t) {
  using C = FoyerWallTouchDrag;
// Registers each field under the exact spelling of its member, so renaming a member also changes
// its reflected name. The operations further down are given their names as separate strings, which
// do not follow a rename of the method.
#define DOLVIK_F(name) t.field(#name, &C::name);
  DOLVIK_F(topPointAll)
  DOLVIK_F(rightPointAll)
  DOLVIK_F(leftPointAll)
  DOLVIK_F(middlePointAll)
  DOLVIK_F(facadePointAll)
  DOLVIK_F(topPointAllPos)
  DOLVIK_F(rightPointAllPos)
  DOLVIK_F(leftPointAllPos)
  DOLVIK_F(middleAllPos)
  DOLVIK_F(facadeAllPos)
  DOLVIK_F(topPointBancAll)
  DOLVIK_F(rightPointBancAll)
  DOLVIK_F(facadePointBancAll)
  DOLVIK_F(topPointBancAllPos)
  DOLVIK_F(rightPointBancAllPos)
  DOLVIK_F(facadePointBancPos)
  DOLVIK_F(topPointBancLeftAll)
  DOLVIK_F(leftPointBancLeftAll)
  DOLVIK_F(facadePointBancLeftAll)
  DOLVIK_F(topPointBancLeftAllPos)
  DOLVIK_F(leftPointBancLeftAllPos)
  DOLVIK_F(facadePointBancLeftPos)
  DOLVIK_F(flecheLeft)
  DOLVIK_F(flecheRight)
  DOLVIK_F(flecheTop)
  DOLVIK_F(flecheCenter)
  DOLVIK_F(flecheLargeur)
  DOLVIK_F(flecheLargeurBancRight)
  DOLVIK_F(flechetopBancRight)
  DOLVIK_F(flecheRightBancRight)
  DOLVIK_F(FlecheBancTop)
  DOLVIK_F(FlecheBancRight)
  DOLVIK_F(FlecheBancLargeur)
  DOLVIK_F(flecheLargeurBancLeft)
  DOLVIK_F(flechetopBancLeft)
  DOLVIK_F(flecheLeftBancLeft)
  DOLVIK_F(originalPosFlecheLeft)
  DOLVIK_F(originalPosFlecheRight)
  DOLVIK_F(originalPosFlecheTop)
  DOLVIK_F(originalPosFlecheCenter)
  DOLVIK_F(originalPosFlecheLargeur)
  DOLVIK_F(originalPosFlecheLargeurBancRight)
  DOLVIK_F(originalPosFlechetopBancRight)
  DOLVIK_F(originalPosFlecheRightBancRight)
  DOLVIK_F(originalPosFlecheBancTop)
  DOLVIK_F(originalPosFlecheBancRight)
  DOLVIK_F(originalPosFlecheBancLargeur)
  DOLVIK_F(originalPosFlecheLargeurBancLeft)
  DOLVIK_F(originalPosFlechetopBancLeft)
  DOLVIK_F(originalPosFlecheLeftBancLeft)
  DOLVIK_F(ParentTransform)
  DOLVIK_F(ParentTransformBanc)
  DOLVIK_F(ParentTransformBancLeft)
  DOLVIK_F(parentInsert)
  DOLVIK_F(pointRaccordBackParent)
  DOLVIK_F(pointRaccordDownParent01)
  DOLVIK_F(pointRaccordDownParent02)
  DOLVIK_F(pointRaccordDownParent03)
  DOLVIK_F(insert3D)
  DOLVIK_F(originalPosInsert3D)
  DOLVIK_F(groupeRaccord)
  DOLVIK_F(originalPosgroupeRaccord)
  DOLVIK_F(pointRaccordBack)
  DOLVIK_F(pointRaccordDown01)
  DOLVIK_F(pointRaccordDown02)
  DOLVIK_F(pointRaccordDown03)
  DOLVIK_F(adjustMesureTuyaux)
  DOLVIK_F(Grilles)
  DOLVIK_F(grillesHaut)
  DOLVIK_F(pivotGrilleRight03)
  DOLVIK_F(pivotGrilleLeft03)
  DOLVIK_F(pivotGrilleRight02)
  DOLVIK_F(pivotGrilleLeft02)
  DOLVIK_F(pivotGrilleOriginalRight)
  DOLVIK_F(pivotGrilleOriginalLeft)
  DOLVIK_F(pivotGrilleBancRight)
  DOLVIK_F(pivotGrilleBancLeft)
  DOLVIK_F(OriginPosGrilleRight01)
  DOLVIK_F(OriginPosGrilleLeft01)
  DOLVIK_F(bancRightRender)
  DOLVIK_F(bancLeftRender)
  DOLVIK_F(boolBancRight)
  DOLVIK_F(boolBancLeft)
  DOLVIK_F(touchTransform)
  DOLVIK_F(touchTransformTop)
  DOLVIK_F(touchTransformBancTop)
  DOLVIK_F(touchTransformLargeur)
  DOLVIK_F(touchTransformBancLargeur)
  DOLVIK_F(canMove)
  DOLVIK_F(touchFleche)
  DOLVIK_F(render)
  DOLVIK_F(colorWhite)
  DOLVIK_F(speed)
  DOLVIK_F(layer)
  DOLVIK_F(cam)
  DOLVIK_F(cam3D)
  DOLVIK_F(camGyro)
  DOLVIK_F(sceneManager)
  DOLVIK_F(activeScript)
  DOLVIK_F(objectsMesure)
  DOLVIK_F(mesureBancRight)
  DOLVIK_F(mesureBancLeft)
  DOLVIK_F(mesureInfo)
  DOLVIK_F(hauteur)
  DOLVIK_F(longueur)
  DOLVIK_F(largeur)
  DOLVIK_F(hauteurInsert)
  DOLVIK_F(hauteurBancRight)
  DOLVIK_F(longueurBancRight)
  DOLVIK_F(largeurBancRight)
  DOLVIK_F(hauteurBancLeft)
  DOLVIK_F(longueurBancLeft)
  DOLVIK_F(largeurBancLeft)
  DOLVIK_F(hauteurActuelle)
  DOLVIK_F(longueurActuelle)
  DOLVIK_F(largeurActuelle)
#undef DOLVIK_F
  t.op("ActiveThis", &C::ActiveThis)
      .op("DesactiveThis", &C::DesactiveThis)
      .op("ShowFleche", &C::ShowFleche)
      .op("HideFleche", &C::HideFleche)
      .op("showMesureFacade", &C::showMesureFacade)
      .op("showMesureBancRight", &C::showMesureBancRight)
      .op("showMesureBancLeft", &C::showMesureBancLeft)
      .op("ResetCorner", &C::ResetCorner)
      .op("SetHauteur", &C::SetHauteur)
      .op("SetHauteurInsert", &C::SetHauteurInsert)
      .op("SetLongueur", &C::SetLongueur)
      .op("SetLargeur", &C::SetLargeur)
      .op("SetHauteurBancRight", &C::SetHauteurBancRight)
      .op("SetLongueurBancRight", &C::SetLongueurBancRight)
      .op("SetLargeurBancRight", &C::SetLargeurBancRight)
      .op("SetHauteurBancLeft", &C::SetHauteurBancLeft)
      .op("SetLongueurBancLeft", &C::SetLongueurBancLeft)
      .op("SetLargeurBancLeft", &C::SetLargeurBancLeft)
      .op("ChangeGrille", &C::ChangeGrille);
}

}  // namespace dolvik::app
