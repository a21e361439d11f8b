/*
 * Connects the dimension panels and surround buttons to the objects they edit. Both dimension
 * panels work as a loop: update copies the measurements into the texts, an open keyboard pauses
 * that copying through updateMesure, and a setter parses the entry, passes the number to the wall
 * and lets the copying resume. SetDimentionHabillage finds its wall by name and has a setter per
 * field, while SetDimentionWALL works on references it is given and listens to its fields itself.
 * EditWall only forwards messages to the same named wall, and ResetEcranHabillage puts the buttons
 * back to their starting state.
 */
#include "app/surround/dimension_panels.hpp"

#include "app/surround/foyer_wall_touch_drag.hpp"
#include "app/surround/mesure_info.hpp"
#include "app/surround/room_surfaces.hpp"
#include "app/surround/surround_format.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

// Added to the input fields of SetDimentionWALL only; its labels and the other panel's texts get
// no suffix here.
const char* const kCM = " CM";

// Either reference may be empty, so a panel can have a label without a field or the reverse. The
// field is set without notifying, so that showing a measurement is not taken for an entry by its
// listeners.
void show(const Ref<InputField>& field, const Ref<Text>& label, const std::string& s) {
  if (Text* t = label.get()) t->text = s;
  if (InputField* f = field.get()) f->setTextWithoutNotify(s);
}

}  // namespace

// ---------------------------------------------------------------- SetDimentionHabillage

void SetDimentionHabillage::findSurround() {
  // Once the wall is held the search by name is skipped; until then update repeats it every frame,
  // which picks up a wall that appears after the panel. Both references are filled together, so a
  // panel that is given foyerWallTouchDrag beforehand needs mesureInfoWall given as well.
  if (foyerWallTouchDrag.get()) return;
  SceneObject* wall = engine().find("WallFoyer");
  if (!wall) return;
  foyerWallTouchDrag = wall->getComponent<FoyerWallTouchDrag>();
  mesureInfoWall = wall->getComponent<MesureInfo>();
}

void SetDimentionHabillage::start() { findSurround(); }

void SetDimentionHabillage::update() {
  findSurround();
  const bool typing = engine().input().keyboardVisible();
  // Refreshing now would overwrite the digits being typed. The flag outlasts the keyboard, so the
  // entry is still in the field when its setter reads it after the keyboard has closed.
  if (typing) updateMesure = false;
  const FoyerWallTouchDrag* wall = foyerWallTouchDrag.get();
  if (typing || !wall || !updateMesure) return;
  // These three come from the wall as ready-made text, whereas the MesureInfo values below are
  // numbers and go through formatCm. They are shown first so that a wall without a MesureInfo
  // still refreshes them.
  show(inputfielHauteur, textHauteur, wall->hauteur);
  show(inputfielLongueur, textLongueur, wall->longueur);
  show(inputfielLargeur, textLargeur, wall->largeur);
  const MesureInfo* m = mesureInfoWall.get();
  if (!m) return;
  show(inputfielHauteurInsert, textHauteurInsert, formatCm(m->distanceHauteurInsert));
  show(inputfielHauteurBanc, textHauteurBanc, formatCm(m->distanceHauteurBanc));
  show(inputfielLongueurBanc, textLongueurBanc, formatCm(m->distancelongueurBanc));
  show(inputfielLargeurBanc, textLargeurBanc, formatCm(m->distancelargeurBanc));
  show(inputfielHauteurBancLeft, textHauteurBancLeft, formatCm(m->distanceHauteurBancLeft));
  show(inputfielLongueurBancLeft, textLongueurBancLeft, formatCm(m->distancelongueurBancLeft));
  show(inputfielLargeurBancLeft, textLargeurBancLeft, formatCm(m->distancelargeurBancLeft));
}

// The path shared by all the setters below: the field's text is parsed with the current decimal
// separator and the number goes to the wall operation given as a member pointer. A missing field
// ends it before anything changes.
void SetDimentionHabillage::apply(const Ref<InputField>& field, void (FoyerWallTouchDrag::*setter)(float)) {
  const InputField* f = field.get();
  if (!f) return;
  const std::optional<float> cm = parseCm(f->text(), decimalSeparator(engine()));
  // Not a number: nothing is set and the panel stays paused until an accepted entry.
  if (!cm) return;
  // An operation can be called before update has found the wall, so the search is tried once more
  // here.
  findSurround();
  if (FoyerWallTouchDrag* wall = foyerWallTouchDrag.get()) (wall->*setter)(*cm);
  // Resumes even when there is no wall to receive the number; update then waits until one is
  // found.
  updateMesure = true;
}

void SetDimentionHabillage::SetHauteur() { apply(inputfielHauteur, &FoyerWallTouchDrag::SetHauteur); }
void SetDimentionHabillage::SetHauteurInsert() { apply(inputfielHauteurInsert, &FoyerWallTouchDrag::SetHauteurInsert); }
void SetDimentionHabillage::SetLongueur() { apply(inputfielLongueur, &FoyerWallTouchDrag::SetLongueur); }
void SetDimentionHabillage::SetLargeur() { apply(inputfielLargeur, &FoyerWallTouchDrag::SetLargeur); }
// The right Banc uses the fields whose names carry no side, such as inputfielHauteurBanc; the left
// one has its own set ending in Left.
void SetDimentionHabillage::SetHauteurBancRight() {
  apply(inputfielHauteurBanc, &FoyerWallTouchDrag::SetHauteurBancRight);
}
void SetDimentionHabillage::SetLongueurBancRight() {
  apply(inputfielLongueurBanc, &FoyerWallTouchDrag::SetLongueurBancRight);
}
void SetDimentionHabillage::SetLargeurBancRight() {
  apply(inputfielLargeurBanc, &FoyerWallTouchDrag::SetLargeurBancRight);
}
void SetDimentionHabillage::SetHauteurBancLeft() {
  apply(inputfielHauteurBancLeft, &FoyerWallTouchDrag::SetHauteurBancLeft);
}
void SetDimentionHabillage::SetLongueurBancLeft() {
  apply(inputfielLongueurBancLeft, &FoyerWallTouchDrag::SetLongueurBancLeft);
}
void SetDimentionHabillage::SetLargeurBancLeft() {
  apply(inputfielLargeurBancLeft, &FoyerWallTouchDrag::SetLargeurBancLeft);
}

void SetDimentionHabillage::reflect(TypeBuilder<SetDimentionHabillage>& t) {
  using C = SetDimentionHabillage;
  t.field("inputfielHauteur", &C::inputfielHauteur)
      .field("inputfielLongueur", &C::inputfielLongueur)
      .field("inputfielLargeur", &C::inputfielLargeur)
      .field("inputfielHauteurInsert", &C::inputfielHauteurInsert)
      .field("textHauteur", &C::textHauteur)
      .field("textLongueur", &C::textLongueur)
      .field("textLargeur", &C::textLargeur)
      .field("textHauteurInsert", &C::textHauteurInsert)
      .field("inputfielHauteurBanc", &C::inputfielHauteurBanc)
      .field("inputfielLongueurBanc", &C::inputfielLongueurBanc)
      .field("inputfielLargeurBanc", &C::inputfielLargeurBanc)
      .field("textHauteurBanc", &C::textHauteurBanc)
      .field("textLongueurBanc", &C::textLongueurBanc)
      .field("textLargeurBanc", &C::textLargeurBanc)
      .field("inputfielHauteurBancLeft", &C::inputfielHauteurBancLeft)
      .field("inputfielLongueurBancLeft", &C::inputfielLongueurBancLeft)
      .field("inputfielLargeurBancLeft", &C::inputfielLargeurBancLeft)
      .field("textHauteurBancLeft", &C::textHauteurBancLeft)
      .field("textLongueurBancLeft", &C::textLongueurBancLeft)
      .field("textLargeurBancLeft", &C::textLargeurBancLeft)
      .field("foyerWallTouchDrag", &C::foyerWallTouchDrag)
      .field("mesureInfoWall", &C::mesureInfoWall)
      .field("updateMesure", &C::updateMesure)
      .op("SetHauteur", &C::SetHauteur)
      .op("SetHauteurInsert", &C::SetHauteurInsert)
      .op("SetLongueur", &C::SetLongueur)
      .op("SetLargeur", &C::SetLargeur)
      .op("SetHauteurBancRight", &C::SetHauteurBancRight)
      .op("SetLongueurBancRight", &C::SetLongueurBancRight)
      .op("SetLargeurBancRight", &C::SetLargeurBancRight)
      .op("SetHauteurBancLeft", &C::SetHauteurBancLeft)
      .op("SetLongueurBancLeft", &C::SetLongueurBancLeft)
      .op("SetLargeurBancLeft", &C::SetLargeurBancLeft);
}

// ---------------------------------------------------------------- SetDimentionWALL

void SetDimentionWALL::start() {
  // The listeners outlive this call, so each keeps its own copies of the panel and field
  // references and resolves them again when it runs, instead of holding raw pointers.
  const Ref<SetDimentionWALL> self(this);
  auto attach = [&self](const Ref<InputField>& field, void (SetDimentionWALL::*op)(InputField*)) {
    InputField* f = field.get();
    if (!f) return;
    const Ref<InputField> own(f);
    // The text passed by the event is ignored: the setter reads the field itself, so it works the
    // same when called directly as an operation. own.get() may be null by then, which the setters
    // check for.
    f->onEndEdit.addListener([self, own, op](const std::string&) {
      if (SetDimentionWALL* panel = self.get()) (panel->*op)(own.get());
    });
  };
  attach(inputfielLongueur, &SetDimentionWALL::SetLongueur);
  attach(inputfielHauteur, &SetDimentionWALL::SetHauteur);
  attach(inputfielLargeur, &SetDimentionWALL::SetLargeur);
  // Fills the texts at once, whatever updateMesure says, instead of waiting for the first update.
  showAll();
}

// Does not look at updateMesure: it overwrites whatever is in the fields, so a caller must make
// sure that nobody is typing.
void SetDimentionWALL::showAll() {
  const MesureInfoWall* m = mesureInfoWall.get();
  if (!m) return;
  auto line = [](const Ref<InputField>& field, const Ref<Text>& label, float cm) {
    if (Text* t = label.get()) t->text = formatCm(cm);
    // When formatCm gives "250", the label shows "250" and the field "250 CM". A field that is
    // left without a change therefore hands its text to parseCm with the suffix still on it.
    if (InputField* f = field.get()) f->setTextWithoutNotify(formatCm(cm) + kCM);
  };
  line(inputfielLongueur, inputfielLongueurText, m->distancelongeur);
  line(inputfielHauteur, inputfielHauteurText, m->distancehauteur);
  line(inputfielLargeur, inputfielLargeurText, m->distanceProfondeur);
}

void SetDimentionWALL::update() {
  const bool typing = engine().input().keyboardVisible();
  // The same lasting pause as in SetDimentionHabillage: closing the keyboard does not end it, an
  // accepted number does.
  if (typing) updateMesure = false;
  if (typing || !updateMesure) return;
  if (const MesureInfoWall* m = mesureInfoWall.get()) {
    // Copies for readers of the panel's fields. The texts are not built from them: showAll reads
    // the measurement again. They keep their last values while the panel is paused or has no
    // measurement.
    hauteur = m->distancehauteur;
    longueur = m->distancelongeur;
    profondeur = m->distanceProfondeur;
  }
  showAll();
}

namespace {

// The wall's measurement of one dimension, rewritten at once: it still shows the value from
// before the setter, since the wall is measured after the frame's updates.
void rewrite(const Ref<InputField>& field, const Ref<Text>& label, float cm) {
  if (Text* t = label.get()) t->text = formatCm(cm);
  if (InputField* f = field.get()) f->setTextWithoutNotify(formatCm(cm) + kCM);
}

}  // namespace

// The number is read from the field passed in, but the text is written back to inputfielLongueur,
// so the two should be the same field, as they are for the listeners attached in start. SetHauteur
// and SetLargeur follow the same steps.
void SetDimentionWALL::SetLongueur(InputField* value) {
  if (!value) return;
  const std::optional<float> cm = parseCm(value->text(), decimalSeparator(engine()));
  // A rejected entry stays visible and the refresh stays paused, so the user can correct it.
  if (!cm) return;
  if (moveTouchDrag* wall = moveTouchDragWall.get()) wall->SetLongueur(*cm);
  if (const MesureInfoWall* m = mesureInfoWall.get())
    rewrite(inputfielLongueur, inputfielLongueurText, m->distancelongeur);
  // With the refresh running again, the next update without a keyboard replaces the rewritten text
  // with the wall's new measurement.
  updateMesure = true;
}

void SetDimentionWALL::SetHauteur(InputField* value) {
  if (!value) return;
  const std::optional<float> cm = parseCm(value->text(), decimalSeparator(engine()));
  if (!cm) return;
  if (moveTouchDrag* wall = moveTouchDragWall.get()) wall->SetHauteur(*cm);
  // Without a measurement the typed text stays as entered, although the wall has already received
  // the number.
  if (const MesureInfoWall* m = mesureInfoWall.get())
    rewrite(inputfielHauteur, inputfielHauteurText, m->distancehauteur);
  updateMesure = true;
}

void SetDimentionWALL::SetLargeur(InputField* value) {
  if (!value) return;
  const std::optional<float> cm = parseCm(value->text(), decimalSeparator(engine()));
  if (!cm) return;
  if (moveTouchDrag* wall = moveTouchDragWall.get()) wall->SetLargeur(*cm);
  if (const MesureInfoWall* m = mesureInfoWall.get()) {
    // What the panel calls Largeur is distanceProfondeur in the measurement; showAll pairs them
    // the same way.
    rewrite(inputfielLargeur, inputfielLargeurText, m->distanceProfondeur);
  }
  updateMesure = true;
}

void SetDimentionWALL::reflect(TypeBuilder<SetDimentionWALL>& t) {
  using C = SetDimentionWALL;
  t.field("inputfielLongueur", &C::inputfielLongueur)
      .field("inputfielHauteur", &C::inputfielHauteur)
      .field("inputfielLargeur", &C::inputfielLargeur)
      .field("inputfielLongueurText", &C::inputfielLongueurText)
      .field("inputfielHauteurText", &C::inputfielHauteurText)
      .field("inputfielLargeurText", &C::inputfielLargeurText)
      .field("moveTouchDragWall", &C::moveTouchDragWall)
      .field("mesureInfoWall", &C::mesureInfoWall)
      .field("hauteur", &C::hauteur)
      .field("longueur", &C::longueur)
      .field("profondeur", &C::profondeur)
      .field("updateMesure", &C::updateMesure)
      .op("SetLongueur", &C::SetLongueur)
      .op("SetHauteur", &C::SetHauteur)
      .op("SetLargeur", &C::SetLargeur);
}

// ---------------------------------------------------------------- EditWall

void EditWall::sendToWall(const char* message, const Value* arg) {
  // Searched on every call and never stored, so the message reaches whichever wall currently has
  // that name. With no such wall the message is dropped.
  SceneObject* wall = engine().find("WallFoyer");
  if (!wall) return;
  // A null arg means a message without a value, which is different from sending false: the
  // showMesure messages carry false to hide.
  if (arg) {
    engine().sendMessage(*wall, message, *arg);
  } else {
    engine().sendMessage(*wall, message);
  }
}

// The message names are plain strings that the compiler cannot check against the wall's
// operations, so a rename there has to be repeated here.
void EditWall::Active() { sendToWall("ActiveThis"); }
void EditWall::Desactive() { sendToWall("DesactiveThis"); }
void EditWall::ShowFleche() { sendToWall("ShowFleche"); }
void EditWall::HideFleche() { sendToWall("HideFleche"); }
void EditWall::ResetCorner() { sendToWall("ResetCorner"); }
// The message begins with a lower-case s, unlike this operation's own name; the same holds for the
// two below.
void EditWall::ShowMesureBancRight(bool active) {
  const Value v(active);
  sendToWall("showMesureBancRight", &v);
}
void EditWall::ShowMesureBancLeft(bool active) {
  const Value v(active);
  sendToWall("showMesureBancLeft", &v);
}
void EditWall::ShowMesureFacade(bool active) {
  const Value v(active);
  sendToWall("showMesureFacade", &v);
}

void EditWall::reflect(TypeBuilder<EditWall>& t) {
  using C = EditWall;
  t.op("Active", &C::Active)
      .op("Desactive", &C::Desactive)
      .op("ShowFleche", &C::ShowFleche)
      .op("HideFleche", &C::HideFleche)
      .op("ResetCorner", &C::ResetCorner)
      .op("ShowMesureBancRight", &C::ShowMesureBancRight)
      .op("ShowMesureBancLeft", &C::ShowMesureBancLeft)
      .op("ShowMesureFacade", &C::ShowMesureFacade);
}

// ---------------------------------------------------------------- ResetEcranHabillage

void ResetEcranHabillage::Reset() {
  // shown switches the whole button object on or off, while usable leaves it on screen and only
  // decides whether it reacts. Both skip a button that is not assigned.
  auto shown = [](const Ref<Button>& b, bool visible) {
    if (Button* button = b.get()) button->object().setActive(visible);
  };
  auto usable = [](const Ref<Button>& b, bool on) {
    if (Button* button = b.get()) button->interactable = on;
  };
  shown(buttonAfficher, true);
  shown(buttonCacher, false);
  shown(buttonAfficherBancDroite, true);
  // This button is visible but does not react after a reset, whereas the other BancGauche,
  // BancGaucheDroite and BancCacher variants are hidden altogether.
  usable(buttonAfficherBancDroite, false);
  shown(buttonAfficherBancGauche, false);
  shown(buttonAfficherBancGaucheDroite, false);
  shown(buttonAfficherBancCacher, false);
  // Only the reaction to presses is switched off for these two; whether they are visible is left
  // as it was.
  usable(buttonAfficherBancEditer, false);
  usable(buttonAfficherBancCouleur, false);
  setActiveIfPresent(flecheRightBanc, false);
  setActiveIfPresent(flecheLeftBanc, false);
}

void ResetEcranHabillage::reflect(TypeBuilder<ResetEcranHabillage>& t) {
  using C = ResetEcranHabillage;
  t.field("buttonAfficher", &C::buttonAfficher)
      .field("buttonCacher", &C::buttonCacher)
      .field("buttonAfficherBancDroite", &C::buttonAfficherBancDroite)
      .field("buttonAfficherBancGauche", &C::buttonAfficherBancGauche)
      .field("buttonAfficherBancGaucheDroite", &C::buttonAfficherBancGaucheDroite)
      .field("buttonAfficherBancCacher", &C::buttonAfficherBancCacher)
      .field("buttonAfficherBancEditer", &C::buttonAfficherBancEditer)
      .field("buttonAfficherBancCouleur", &C::buttonAfficherBancCouleur)
      .field("flecheRightBanc", &C::flecheRightBanc)
      .field("flecheLeftBanc", &C::flecheLeftBanc)
      .op("Reset", &C::Reset);
}

}  // namespace dolvik::app
