#pragma once
// The fireplace surround's geometry, on every model's "WallFoyer": control points grouped by
// the edge they belong to, each group carried by a handle that a finger drags along one local
// axis or that a setter puts at the coordinate of a dimension in centimetres. After every change
// the measurements (MesureInfo) are asked to refresh; the ventilation grilles follow the depth
// and the benches; ResetCorner returns everything to the authored shape.
//
// Between edits every node hangs from its rest parent; during an edit the moved group hangs
// from the moving handle. Re-parenting keeps world positions.

#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Camera;
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

class AdjustMesure;
class MesureInfo;
class SceneManagerCatalogueAR;

class FoyerWallTouchDrag : public Component {
 public:
  // ---- Point groups and their authored local positions ----
  std::vector<Ref<SceneObject>> topPointAll, rightPointAll, leftPointAll, middlePointAll, facadePointAll;
  std::vector<Vec3> topPointAllPos, rightPointAllPos, leftPointAllPos, middleAllPos, facadeAllPos;
  std::vector<Ref<SceneObject>> topPointBancAll, rightPointBancAll, facadePointBancAll;
  std::vector<Vec3> topPointBancAllPos, rightPointBancAllPos, facadePointBancPos;
  std::vector<Ref<SceneObject>> topPointBancLeftAll, leftPointBancLeftAll, facadePointBancLeftAll;
  std::vector<Vec3> topPointBancLeftAllPos, leftPointBancLeftAllPos, facadePointBancLeftPos;

  // ---- Handles and their authored local positions ----
  Ref<SceneObject> flecheLeft, flecheRight;  // optional
  Ref<SceneObject> flecheTop, flecheCenter, flecheLargeur;
  Ref<SceneObject> flecheLargeurBancRight, flechetopBancRight, flecheRightBancRight;
  Ref<SceneObject> FlecheBancTop, FlecheBancRight, FlecheBancLargeur;
  Ref<SceneObject> flecheLargeurBancLeft, flechetopBancLeft, flecheLeftBancLeft;
  Vec3 originalPosFlecheLeft{0}, originalPosFlecheRight{0}, originalPosFlecheTop{0}, originalPosFlecheCenter{0},
      originalPosFlecheLargeur{0};
  Vec3 originalPosFlecheLargeurBancRight{0}, originalPosFlechetopBancRight{0}, originalPosFlecheRightBancRight{0};
  Vec3 originalPosFlecheBancTop{0}, originalPosFlecheBancRight{0}, originalPosFlecheBancLargeur{0};
  Vec3 originalPosFlecheLargeurBancLeft{0}, originalPosFlechetopBancLeft{0}, originalPosFlecheLeftBancLeft{0};

  // ---- Rest parents ----
  Ref<SceneObject> ParentTransform, ParentTransformBanc, ParentTransformBancLeft, parentInsert;
  Ref<SceneObject> pointRaccordBackParent, pointRaccordDownParent01, pointRaccordDownParent02, pointRaccordDownParent03;

  // ---- Insert and flue ----
  Ref<SceneObject> insert3D;
  Vec3 originalPosInsert3D{0};
  Ref<SceneObject> groupeRaccord;
  Vec3 originalPosgroupeRaccord{0};
  Ref<SceneObject> pointRaccordBack;
  Ref<SceneObject> pointRaccordDown01, pointRaccordDown02, pointRaccordDown03;  // 02, 03 optional
  std::vector<Ref<AdjustMesure>> adjustMesureTuyaux;

  // ---- Grilles ----
  std::vector<Ref<SceneObject>> Grilles;  // right side, left side, then the second pair
  Ref<SceneObject> grillesHaut;
  Ref<SceneObject> pivotGrilleRight03, pivotGrilleLeft03, pivotGrilleRight02, pivotGrilleLeft02;
  Ref<SceneObject> pivotGrilleOriginalRight, pivotGrilleOriginalLeft, pivotGrilleBancRight, pivotGrilleBancLeft;
  Vec3 OriginPosGrilleRight01{0}, OriginPosGrilleLeft01{0};
  Ref<Renderer> bancRightRender, bancLeftRender;
  bool boolBancRight = false, boolBancLeft = false;

  // ---- Touch state ----
  Ref<SceneObject> touchTransform, touchTransformTop, touchTransformBancTop, touchTransformLargeur,
      touchTransformBancLargeur;
  bool canMove = false;
  bool touchFleche = false;
  Ref<Renderer> render;
  Color colorWhite = Color::white();
  float speed = 0.1f;
  int layer = 0;
  Ref<Camera> cam, cam3D, camGyro;
  Ref<SceneManagerCatalogueAR> sceneManager;

  // ---- Display state ----
  bool activeScript = false;
  std::vector<Ref<SceneObject>> objectsMesure, mesureBancRight, mesureBancLeft;
  Ref<MesureInfo> mesureInfo;
  std::string hauteur, longueur, largeur, hauteurInsert, hauteurBancRight, longueurBancRight, largeurBancRight,
      hauteurBancLeft, longueurBancLeft, largeurBancLeft;
  float hauteurActuelle = 0, longueurActuelle = 0, largeurActuelle = 0;

  void start() override;
  void update() override;

  // ---- Messages of the editor's buttons ----
  void ActiveThis();
  void DesactiveThis();
  void ShowFleche();
  void HideFleche();
  void showMesureFacade(bool active);
  void showMesureBancRight(bool active);
  void showMesureBancLeft(bool active);
  void ResetCorner();

  // ---- Setters, in centimetres ----
  void SetHauteur(float hauteur);
  void SetHauteurInsert(float hauteur);
  void SetLongueur(float longueur);
  void SetLargeur(float largeur);
  void SetHauteurBancRight(float hauteur);
  void SetLongueurBancRight(float longueur);
  void SetLargeurBancRight(float largeur);
  void SetHauteurBancLeft(float hauteur);
  void SetLongueurBancLeft(float longueur);
  void SetLargeurBancLeft(float largeur);

  void ChangeGrille();

  static void reflect(TypeBuilder<FoyerWallTouchDrag>& t);

 private:
  void mirrorMeasurements();
  void pick();
  void move();
  void release();
  void applyGrilleRules();
  void topGrilles();
  void facadeHandlesVisible(bool visible);
  void benchArrowsVisible(bool visible);
  void collectAdjusters();
  void refresh();
};

}  // namespace dolvik::app
