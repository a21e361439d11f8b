#pragma once
// The numeric panels of the surround and of the room wall, the relay of the surround editor's
// buttons to "WallFoyer", and the reset of the surround panel's buttons. A panel mirrors the
// geometry every frame until the on-screen keyboard shows, so that the field being typed in is
// never overwritten, and again from the next accepted entry.

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Button;
class InputField;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class FoyerWallTouchDrag;
class MesureInfo;
class MesureInfoWall;
class moveTouchDrag;

class SetDimentionHabillage : public Component {
 public:
  Ref<InputField> inputfielHauteur, inputfielLongueur, inputfielLargeur, inputfielHauteurInsert;
  Ref<Text> textHauteur, textLongueur, textLargeur, textHauteurInsert;
  Ref<InputField> inputfielHauteurBanc, inputfielLongueurBanc, inputfielLargeurBanc;
  Ref<Text> textHauteurBanc, textLongueurBanc, textLargeurBanc;
  Ref<InputField> inputfielHauteurBancLeft, inputfielLongueurBancLeft, inputfielLargeurBancLeft;
  Ref<Text> textHauteurBancLeft, textLongueurBancLeft, textLargeurBancLeft;
  Ref<FoyerWallTouchDrag> foyerWallTouchDrag;
  Ref<MesureInfo> mesureInfoWall;
  bool updateMesure = true;

  void start() override;
  void update() override;

  void SetHauteur();
  void SetHauteurInsert();
  void SetLongueur();
  void SetLargeur();
  void SetHauteurBancRight();
  void SetLongueurBancRight();
  void SetLargeurBancRight();
  void SetHauteurBancLeft();
  void SetLongueurBancLeft();
  void SetLargeurBancLeft();

  static void reflect(TypeBuilder<SetDimentionHabillage>& t);

 private:
  void findSurround();
  void apply(const Ref<InputField>& field, void (FoyerWallTouchDrag::*setter)(float));
};

class SetDimentionWALL : public Component {
 public:
  Ref<InputField> inputfielLongueur, inputfielHauteur, inputfielLargeur;
  Ref<Text> inputfielLongueurText, inputfielHauteurText, inputfielLargeurText;
  Ref<moveTouchDrag> moveTouchDragWall;
  Ref<MesureInfoWall> mesureInfoWall;
  float hauteur = 0, longueur = 0, profondeur = 0;
  bool updateMesure = true;

  void start() override;
  void update() override;

  void SetLongueur(InputField* value);
  void SetHauteur(InputField* value);
  void SetLargeur(InputField* value);

  static void reflect(TypeBuilder<SetDimentionWALL>& t);

 private:
  void showAll();
};

// Each operation sends one named message to the visible "WallFoyer".
class EditWall : public Component {
 public:
  void Active();
  void Desactive();
  void ShowFleche();
  void HideFleche();
  void ResetCorner();
  void ShowMesureBancRight(bool active);
  void ShowMesureBancLeft(bool active);
  void ShowMesureFacade(bool active);

  static void reflect(TypeBuilder<EditWall>& t);

 private:
  void sendToWall(const char* message, const Value* arg = nullptr);
};

class ResetEcranHabillage : public Component {
 public:
  Ref<Button> buttonAfficher, buttonCacher, buttonAfficherBancDroite, buttonAfficherBancGauche,
      buttonAfficherBancGaucheDroite, buttonAfficherBancCacher, buttonAfficherBancEditer, buttonAfficherBancCouleur;
  Ref<SceneObject> flecheRightBanc, flecheLeftBanc;

  void Reset();

  static void reflect(TypeBuilder<ResetEcranHabillage>& t);
};

}  // namespace dolvik::app
