#pragma once
// The surround's measurements: distances in centimetres between pairs of named points of the
// model (× 100, scene units being metres), the surfaces in square metres derived from them, the
// labels beside the dimension lines, the panel's surface texts and the lines of an annotated
// photo. Also the dimension lines themselves, the red of a pressed handle and the grilles kept
// in the middle of a side's depth.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class LineRenderer;
class Material;
class Renderer;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class MesureInfo : public Component {
 public:
  // ---- Façade pairs, in table order ----
  Ref<SceneObject> largeurPointA, largeurPointB;
  float distanceLargeur = 0;
  Ref<Text> largeurText;
  Ref<SceneObject> hauteurPointA, hauteurPointB;
  float distancehauteur = 0;
  Ref<Text> distanceHauteurText;
  Ref<SceneObject> longeurPointA, longeurPointB;
  float distancelongeur = 0;
  Ref<Text> longeurText;
  Ref<SceneObject> hauteurInsertPointA, hauteurInsertPointB;
  float distanceHauteurInsert = 0;
  Ref<Text> hauteurInsertText;
  Ref<SceneObject> hauteurInsertbPointA, hauteurInsertbPointB;
  float distanceHauteurbInsert = 0;
  Ref<Text> hauteurInsertbText;
  Ref<SceneObject> hauteurRestePointA, hauteurRestePointB;
  float distanceHauteurReste = 0;
  Ref<Text> hauteurResteText;
  Ref<SceneObject> mesureGauchePointA, mesureGauchePointB;
  float mesureGauche = 0;
  Ref<Text> mesureGaucheText;
  Ref<SceneObject> mesureDroitePointA, mesureDroitePointB;
  float mesureDroite = 0;
  Ref<Text> mesureDroiteText;
  Ref<SceneObject> hauteurInsertMiddlePointA, hauteurInsertMiddlePointB;
  float distancehauteurInsert = 0;
  Ref<Text> hauteurInsertMiddleText;
  Ref<SceneObject> longueurInsertPointA, longueurInsertPointB;
  float distancelongueurInsert = 0;
  Ref<Text> longueurInsertText;
  // ---- Benches ----
  Ref<SceneObject> hauteurBancPointA, hauteurBancPointB, longueurBancPointA, longueurBancPointB, largeurBancPointA,
      largeurBancPointB;
  float distanceHauteurBanc = 0, distancelongueurBanc = 0, distancelargeurBanc = 0;
  Ref<Text> hauteurBancText, longueurBancText, largeurBancText;
  Ref<SceneObject> hauteurBancLeftPointA, hauteurBancLeftPointB, longueurBancLeftPointA, longueurBancLeftPointB,
      largeurBancLeftPointA, largeurBancLeftPointB;
  float distanceHauteurBancLeft = 0, distancelongueurBancLeft = 0, distancelargeurBancLeft = 0;
  Ref<Text> hauteurBancLeftText, longueurBancLeftText, largeurBancLeftText;

  // ---- Surfaces (m²) ----
  float mettreCarreResultA = 0, mettreCarreResultB = 0, ResultFacade = 0;
  float mettreCarreBancResultA = 0, mettreCarreBancResultB = 0, mettreCarreBancResultC = 0, ResultBanc = 0;
  float mettreCarreBancLeftResultA = 0, mettreCarreBancLeftResultB = 0, mettreCarreBancLeftResultC = 0,
        ResultBancLeft = 0;
  Ref<Text> infoMetreCarre, infoMetreCarreBancDroite, infoMetreCarreBancGauche;

  // ---- What is measured, and the dimension arrows ----
  Ref<SceneObject> flecheFacade, flecheBanc, flecheBancLeft;
  Ref<SceneObject> flecheFacadeMesure, flecheBancMesure, flecheBancLeftMesure;
  Ref<Renderer> flecheFacadeMesureRender, flecheBancMesureRender, flecheBancLeftMesureRender;
  Color originalColor = Color::white();
  Color SelectionColor = Color::red();
  std::shared_ptr<Material> matColor;

  // ---- Photo dimension lines ----
  Ref<Text> metrageHabillage, metrageBancRight, metrageBancLeft;

  void UpdateMesureInfo();
  void TakeColor();
  void BackColor();
  void UpdatemetrageforPhoto();

  static void reflect(TypeBuilder<MesureInfo>& t);
};

// The room wall's height, length and depth, measured after every frame's updates.
class MesureInfoWall : public Component {
 public:
  Ref<SceneObject> hauteurPointA, hauteurPointB;
  float distancehauteur = 0;
  Ref<Text> distanceHauteurText;  // optional
  Ref<SceneObject> longeurPointA, longeurPointB;
  float distancelongeur = 0;
  Ref<Text> longeurText;  // optional
  Ref<SceneObject> ProfondeurPointA, ProfondeurPointB;
  float distanceProfondeur = 0;
  float mettreCarreResultA = 0, ResulAll = 0;
  Ref<Text> infoMetreCarre;

  void lateUpdate() override;

  static void reflect(TypeBuilder<MesureInfoWall>& t);
};

// The dimension summary of an annotated photo.
class UpdateMetrage : public Component {
 public:
  Ref<MesureInfo> mesureInfo;
  Ref<Text> metrageHabillage, metrageBancRight, metrageBancLeft;
  Ref<Text> metrageHabillageMCarre, metrageBancRightMCarre, metrageBancLeftMCarre;
  Ref<SceneObject> infoTextHabillage, infoTextBancRight, infoTextBancLeft;

  void UpdateMetrageNow();

  static void reflect(TypeBuilder<UpdateMetrage>& t);
};

// One dimension line: a line renderer between two points.
struct LineSlot {
  Ref<LineRenderer> line;
  Ref<SceneObject> a, b;
  std::vector<Vec3> pos{Vec3(0), Vec3(0)};
};

// The façade's dimension lines: ten slots, the first seven required.
class DrawLineFleche : public Component {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kRequired = 7;
  LineSlot slots[kSlots];
  std::vector<Ref<Renderer>> allSphere;

  void update() override;
  void ShowFleche();
  void HideFleche();

  static void reflect(TypeBuilder<DrawLineFleche>& t);
};

// A bench's three dimension lines.
class DrawLineBanc : public Component {
 public:
  static constexpr int kSlots = 3;
  LineSlot slots[kSlots];
  std::vector<Ref<Renderer>> allSphere;

  void update() override;
  void ShowFleche();
  void HideFleche();

  static void reflect(TypeBuilder<DrawLineBanc>& t);
};

// A handle turns red while pressed.
class FlecheTouch : public Component {
 public:
  Ref<Renderer> render;
  Color colorWhite = Color::white();

  void onPointerDown() override;
  void onPointerUp() override;
  void onPointerExit() override;

  static void reflect(TypeBuilder<FlecheTouch>& t);
};

// A side grille in the middle of the façade's depth, unless a bench covers that side.
class GrillePosition : public Component {
 public:
  Ref<SceneObject> pointRefA, pointRefB;
  bool banc = false;
  float distanceMiddle = 0;

  void update() override;

  static void reflect(TypeBuilder<GrillePosition>& t);
};

// A bench's grille in the middle of its width.
class GrillePositionBanc : public Component {
 public:
  Ref<SceneObject> pointRefA, pointRefB;
  float distanceMiddle = 0;

  void update() override;

  static void reflect(TypeBuilder<GrillePositionBanc>& t);
};

}  // namespace dolvik::app
