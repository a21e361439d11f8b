/*
 * Declares components that share one ceiling height. PanelHauteurPlafond owns it as saveHauteur;
 * MesurePlafond and AdjustMesure look the panel up in awake, while the panel finds the model's
 * MesurePlafond through its group and reaches the wall through moveTouchDragWall.
 * ToggleMurSolPlafond and panelWall stand apart from this: they change what is shown and with
 * which material, not its size.
 */
#pragma once
// The virtual room around the placed stove: wall, floor and ceiling planes sized by handles or
// typed centimetres (moveTouchDrag, a reduced twin of the surround's geometry), their toggles,
// the wall's palette, the ceiling height with its dimension line, and the flue pipes that rise
// from the stove to the ceiling.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Camera;
class InputField;
class Material;
class Renderer;
class Slider;
class Text;
class Toggle;
}  // namespace dolvik

namespace dolvik::app {

class MesurePlafond;
class PanelHauteurPlafond;
class SceneManagerCatalogueAR;

// Drags arrive through lateUpdate and typed sizes through the Set methods; both move a handle
// while its points hang under it.
class moveTouchDrag : public Component {
 public:
  // Each group travels with one handle: top with flecheTop, right and left with flecheRight and
  // flecheLeft, facade with flecheLargeur.
  std::vector<Ref<SceneObject>> topPointAll, rightPointAll, leftPointAll, facadePointAll;
  // Filled in start from the lists above and read with them by ResetCorner, so a list must not be
  // reordered in between.
  std::vector<Vec3> topPointAllPos, rightPointAllPos, leftPointAllPos, facadeAllPos;
  Ref<SceneObject> flecheLeft, flecheRight, flecheTop, flecheLargeur;
  Vec3 originalPosFlecheLeft{0}, originalPosFlecheRight{0}, originalPosFlecheTop{0}, originalPosFlecheLargeur{0};
  Ref<SceneObject> ParentTransform;
  Ref<SceneObject> mur, sol, Plafond;
  Ref<SceneObject> flechearrondiSol, textMesureInfo;
  // The handle being dragged, one reference for each of x, y and z; the lift empties them.
  Ref<SceneObject> touchTransform, touchTransformTop, touchTransformLargeur;
  bool canMove = false;
  bool touchFleche = false;
  Ref<Renderer> render;
  Color colorWhite = Color::white();
  // Factor applied to the touch's movement before it reaches a handle.
  float speed = 0.1f;
  int layer = 0;
  // cam is the one used for picking, chosen at each press from the other two by the hub's view
  // mode.
  Ref<Camera> cam, cam3D, camGyro;
  Ref<SceneObject> ongletPlafond;  // while the ceiling tab shows, no drag starts
  bool activeScript = false;

  void start() override;
  void lateUpdate() override;

  void SetHauteur(float hauteur);
  void SetLongueur(float longueur);
  void SetLargeur(float largeur);
  void ResetCorner();
  void ActiveObject(std::string activeObject);
  void ActiveMesureSolMurPlafond();
  void DesactiveMesureSolMurPlafond();

  static void reflect(TypeBuilder<moveTouchDrag>& t);

 private:
  void rest();
  void handlesVisible(bool visible);
};

// Keeps toggles, planes and hotspots in step, whether a change comes from a toggle or from a
// direct call.
class ToggleMurSolPlafond : public Component {
 public:
  Ref<Toggle> tout, mur, sol, Plafond;
  Ref<SceneObject> murGO, solGO, plafondGO;
  Ref<SceneObject> murHotspot, solHotspot, plafondHotspot;
  // Shown while at least one of the three planes is on.
  Ref<SceneObject> mesureHotspot;

  void start() override;

  void DisplayAll(bool value);
  void DisplayMur(bool value);
  void DisplaySol(bool value);
  void DisplayPlafond(bool value);

  static void reflect(TypeBuilder<ToggleMurSolPlafond>& t);

 private:
  void updateHotspot();
};

class panelWall : public Component {
 public:
  Ref<Renderer> wall, wallAR;  // wallAR optional
  std::shared_ptr<Material> materialWall01, materialWall02, materialWall03, materialWall04, materialWall05,
      materialWall06, materialWall07, materialWall08, materialWall09, materialWall10;
  // For wallAR with choices 01 to 05; the other choices use one material for both renderers.
  std::shared_ptr<Material> materialWallBis01, materialWallBis02, materialWallBis03, materialWallBis04,
      materialWallBis05;
  std::shared_ptr<Material> materialWallColor;
  Ref<Slider> slideChangeMode;
  Ref<SceneObject> panelTexture, panelColor;

  void ColorWall01();
  void ColorWall02();
  void ColorWall03();
  void ColorWall04();
  void ColorWall05();
  void ColorWall06();
  void ColorWall07();
  void ColorWall08();
  void ColorWall09();
  void ColorWall10();
  void ColorWallColor();
  void CheckValueChangeMode();

  static void reflect(TypeBuilder<panelWall>& t);

 private:
  void apply(const std::shared_ptr<Material>& onWall, const std::shared_ptr<Material>& onSecond);
};

class PanelHauteurPlafond : public Component {
 public:
  Ref<Toggle> toggleActive;
  Ref<InputField> fieldCm;
  Ref<SceneObject> PanelPlafondHauteur;
  Ref<MesurePlafond> mesurePlafond;
  float saveHauteur = 250;  // cm
  // True from PrepareModel to Close; only then does SetMesurePlafond resize the wall.
  bool panelOpen = false;
  Ref<moveTouchDrag> moveTouchDragWall;

  void PrepareModel();
  void SetMesurePlafond();
  void UpdateDisplay();
  void UpdateForHouse3D();
  void Close();

  static void reflect(TypeBuilder<PanelHauteurPlafond>& t);
};

// One model's vertical dimension line, from the model's own height up to the ceiling.
class MesurePlafond : public Component {
 public:
  float hauteurmodel3D = 0;  // cm
  Ref<Text> mesureText, mesureTextDown;
  Ref<SceneObject> pointDown, pointUp;
  Ref<SceneObject> mesureObject;
  Ref<PanelHauteurPlafond> panelHauteurPlafond;

  void awake() override;

  void UpdateDisplay();
  void UpdateMesure(float mesurecm);

  static void reflect(TypeBuilder<MesurePlafond>& t);
};

// Sets a pipe by its two end nodes: up follows the panel's height, down stands at downFloat.
class AdjustMesure : public Component {
 public:
  Ref<SceneObject> up, down;
  float upFloat = 0, downFloat = 0;  // m
  float offset = 0;                  // m below the ceiling
  float offsetBas = 0;               // m above the stove
  // When true, awake leaves downFloat as given instead of deriving it from the model's height.
  bool pelet = false;
  // When false, the lower end moves only in awake and UpdateDown.
  bool updateDownTuyaux = true;
  Ref<MesurePlafond> mesurePlafond;
  Ref<PanelHauteurPlafond> panelHauteurPlafond;

  void awake() override;
  void start() override;

  void UpdateDown();
  void UpdateMesure();

  static void reflect(TypeBuilder<AdjustMesure>& t);
};

// The ceiling's dimension group of the placed model when there is one, else any visible one.
[[nodiscard]] SceneObject* findMesurePlafondGroup(Engine& engine, const SceneObject* near = nullptr);

}  // namespace dolvik::app
