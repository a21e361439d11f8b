/*
 * Leads a first-time user through introduction texts and numbered steps, saving the answers as
 * preferences. NextText() and BackText() move levelText and leave the display to ChangeText(),
 * which hands over to Nextscreen() at level 4; the menu animation then calls ShowPanel(). From
 * there Step() swaps the panels, and Step(4) closes the sequence through End(). The ValidStep
 * methods only store a value and never change the panel, so moving on takes a separate Step()
 * call.
 */
#include "app/photo/ecran_first_screen.hpp"

#include "app/photo/height_label.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/engine/engine.hpp"
#include "platform/media/animation.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

// Changes only whether the button responds, not whether its object is active. An unset reference
// is skipped.
void usable(const Ref<Button>& button, bool interactable) {
  if (Button* b = button.get()) b->interactable = interactable;
}

}  // namespace

// Each stored text is copied into both the member and its input field. The has() tests matter:
// without a stored value, whatever the scene put in the field stays there.
void EcranFirstScreen::start() {
  Prefs p = prefs(engine());
  if (p.has(keys::societe)) {
    societe = p.getString(keys::societe);
    if (InputField* field = inputSociete.get()) field->setText(societe);
  }
  if (p.has(keys::commercial)) {
    commercial = p.getString(keys::commercial);
    if (InputField* field = inputCommercial.get()) field->setText(commercial);
  }
  engine().app().targetFrameRate = kFrameRate;
  if (Slider* slider = sliderTaille.get()) {
    // The lambda holds a Ref and tests it on each call, because the slider may outlive this
    // component; a captured raw pointer would then dangle.
    slider->onValueChanged.addListener([self = Ref<EcranFirstScreen>(this)](float value) {
      if (self) self->OnSlideChanged(value);
    });
  }
}

// ---------------------------------------------------------------- introduction

void EcranFirstScreen::NextText() {
  // From the default level 0, the first call gives 1 and shows Text01, the next two show Text02
  // and Text03, and the fourth reaches 4 and leaves the introduction.
  ++levelText;
  ChangeText();
}

void EcranFirstScreen::BackText() {
  // Going back from level 1 gives 0, which ChangeText() raises to 1 again, so the first text stays
  // up.
  --levelText;
  ChangeText();
}

// Corrects levelText before using it: anything below 2 becomes 1, and exactly 4 ends the
// introduction without touching the texts here, since Nextscreen() hides them.
void EcranFirstScreen::ChangeText() {
  if (levelText < 2) {
    levelText = 1;
  } else if (levelText == 4) {
    Nextscreen();
    return;
  }
  // Level 1 has nothing before it, so the back button responds only from level 2 on.
  usable(boutonBack, levelText > 1);
  setActiveIfPresent(Text00, false);
  setActiveIfPresent(Text01, levelText == 1);
  setActiveIfPresent(Text02, levelText == 2);
  setActiveIfPresent(Text03, levelText == 3);
  // Level 4 has already returned above, so at this point the line can only hide Text04.
  setActiveIfPresent(Text04, levelText == 4);
}

void EcranFirstScreen::Nextscreen() {
  setActiveIfPresent(boutonIgnorer01, true);
  hideIntroTexts();
  setActiveIfPresent(fleche, false);
  // The menu's animation ends by sending "ShowPanel", which brings in the first step.
  if (Animator* anim = animMenu.get()) anim->setEnabled(true);
}

void EcranFirstScreen::hideIntroTexts() {
  setActiveIfPresent(Text01, false);
  setActiveIfPresent(Text02, false);
  setActiveIfPresent(Text03, false);
  setActiveIfPresent(Text04, false);
}

// ---------------------------------------------------------------- steps

void EcranFirstScreen::ShowPanel() { setActiveIfPresent(panelStep01, true); }

// A missing or empty field returns early and leaves both the member and the stored preference as
// they were.
void EcranFirstScreen::ValidStep01() {
  const InputField* field = inputSociete.get();
  if (!field || field->text().empty()) return;
  societe = field->text();
  prefs(engine()).setString(keys::societe, societe);
}

void EcranFirstScreen::ValidStep02() {
  const InputField* field = inputCommercial.get();
  if (!field || field->text().empty()) return;
  commercial = field->text();
  prefs(engine()).setString(keys::commercial, commercial);
}

// Stores the height without a check, so 0 is written if the slider never moved.
// PersonnaliserPhoto::start() relies on this: it takes a stored height of 0 as unusable and puts
// its default in its place.
void EcranFirstScreen::ValidStep03() { prefs(engine()).setFloat(keys::tailleUser, hauteurUser); }

void EcranFirstScreen::OnSlideChanged(float value) {
  hauteurUser = value;
  engine().log().write("OnSlide" + shortestNumber(value));
  if (Text* label = hauteurText.get()) label->text = heightLabel(engine(), hauteurUser);
}

// Everything is derived from the number, so steps can be entered in any order. Step(2) shows panel
// 2 with its skip button, makes round buttons 1 and 2 usable and sets rond02 as the progress
// picture. Step(4) matches no panel, so all three are hidden before the sequence ends.
void EcranFirstScreen::Step(std::int32_t number) {
  engine().log().write("number" + std::to_string(number));
  setActiveIfPresent(panelStep01, number == 1);
  setActiveIfPresent(panelStep02, number == 2);
  setActiveIfPresent(panelStep03, number == 3);
  setActiveIfPresent(boutonIgnorer01, number == 1);
  setActiveIfPresent(boutonIgnorer02, number == 2);
  setActiveIfPresent(boutonIgnorer03, number == 3);
  // These tests are thresholds, unlike the equalities above: a step already reached keeps its
  // round button usable.
  usable(boutonRond01, number > 0);
  usable(boutonRond02, number > 1);
  usable(boutonRond03, number > 2);
  if (number == 1 || number == 2) {
    if (Image* progress = image.get()) progress->sprite = number == 1 ? rond01 : rond02;
    hideIntroTexts();
    setActiveIfPresent(fleche, false);
  } else if (number == 3) {
    if (Image* progress = image.get()) progress->sprite = rond03;
  } else if (number == 4) {
    // Written before End(), which returns early when no loading screen is set; the onboarding
    // counts as done either way.
    prefs(engine()).setInt(keys::firstUse, 1);
    End();
  }
}

void EcranFirstScreen::End() {
  SceneObject* screen = loading.get();
  if (!screen) return;
  // Activated before the message is sent, so the loading screen is already active when
  // "SceneToLoad" goes to it.
  screen->setActive(true);
  engine().sendMessage(*screen, "SceneToLoad");
}

void EcranFirstScreen::reflect(TypeBuilder<EcranFirstScreen>& t) {
  using S = EcranFirstScreen;
  // The strings are what callers outside C++ use: the animation's "ShowPanel" is matched against
  // this table. A method can be renamed freely as long as its string stays the same.
  t.field("panelStep01", &S::panelStep01)
      .field("panelStep02", &S::panelStep02)
      .field("panelStep03", &S::panelStep03)
      .field("boutonIgnorer01", &S::boutonIgnorer01)
      .field("boutonIgnorer02", &S::boutonIgnorer02)
      .field("boutonIgnorer03", &S::boutonIgnorer03)
      .field("image", &S::image)
      .field("rond01", &S::rond01)
      .field("rond02", &S::rond02)
      .field("rond03", &S::rond03)
      .field("boutonRond01", &S::boutonRond01)
      .field("boutonRond02", &S::boutonRond02)
      .field("boutonRond03", &S::boutonRond03)
      .field("inputSociete", &S::inputSociete)
      .field("inputCommercial", &S::inputCommercial)
      .field("sliderTaille", &S::sliderTaille)
      .field("societe", &S::societe)
      .field("commercial", &S::commercial)
      .field("hauteurText", &S::hauteurText)
      .field("hauteurUser", &S::hauteurUser)
      .field("loading", &S::loading)
      .field("Text00", &S::Text00)
      .field("Text01", &S::Text01)
      .field("Text02", &S::Text02)
      .field("Text03", &S::Text03)
      .field("Text04", &S::Text04)
      .field("levelText", &S::levelText)
      .field("fleche", &S::fleche)
      .field("animMenu", &S::animMenu)
      .field("boutonBack", &S::boutonBack)
      .op("ValidStep01", &S::ValidStep01)
      .op("ValidStep02", &S::ValidStep02)
      .op("ValidStep03", &S::ValidStep03)
      .op("OnSlideChanged", &S::OnSlideChanged)
      .op("Step", &S::Step)
      .op("ShowPanel", &S::ShowPanel)
      .op("End", &S::End)
      .op("NextText", &S::NextText)
      .op("BackText", &S::BackText)
      .op("ChangeText", &S::ChangeText)
      .op("Nextscreen", &S::Nextscreen);
}

}  // namespace dolvik::app
