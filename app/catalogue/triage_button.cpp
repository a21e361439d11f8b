#include "app/catalogue/triage_button.hpp"

#include <utility>

#include "app/shell/preference_keys.hpp"
#include "platform/engine/engine.hpp"

namespace dolvik::app {

namespace {

void setAll(const std::vector<Ref<SceneObject>>& objects, bool active) {
  for (const auto& o : objects) {
    if (o) o->setActive(active);
  }
}

void setAll(const std::vector<Ref<ButtonMarked>>& buttons, bool active) {
  for (const auto& b : buttons) {
    if (b) b->object().setActive(active);
  }
}

void hide(const Ref<SceneObject>& o) {
  if (o) o->setActive(false);
}

// Every thumbnail back, and no highlight left on one that may be filtered away next.
void showEvery(const std::vector<Ref<ButtonMarked>>& all, const Ref<SceneObject>& selection) {
  setAll(all, true);
  hide(selection);
}

void showOnly(const std::vector<Ref<ButtonMarked>>& all, const std::vector<Ref<SceneObject>>& category,
              const Ref<SceneObject>& selection) {
  setAll(all, false);
  setAll(category, true);
  hide(selection);
}

template <class T>
void reflectCategoryLists(TypeBuilder<T>& t) {
  t.field("allButton", &T::allButton)
      .field("allButtonBois", &T::allButtonBois)
      .field("allButtonGranules", &T::allButtonGranules)
      .field("allButtonGaz", &T::allButtonGaz)
      .field("allButtonCheminee", &T::allButtonCheminee)
      .field("selection", &T::selection);
}

template <class T>
void reflectCategoryFilters(TypeBuilder<T>& t) {
  t.op("ShowAll", &T::ShowAll)
      .op("ShowBois", &T::ShowBois)
      .op("ShowGranule", &T::ShowGranule)
      .op("ShowGaz", &T::ShowGaz)
      .op("ShowCheminee", &T::ShowCheminee);
}

}  // namespace

// ---------------------------------------------------------------- ButtonMarked

void ButtonMarked::reflect(TypeBuilder<ButtonMarked>& t) {
  t.field("poelebois", &ButtonMarked::poelebois)
      .field("poelegranule", &ButtonMarked::poelegranule)
      .field("poelegaz", &ButtonMarked::poelegaz)
      .field("cheminee", &ButtonMarked::cheminee);
}

// ---------------------------------------------------------------- TriageButtonCountry

const std::string& TriageButtonCountry::pays(Engine& engine) { return engine.statics().get<Statics>().pays; }

void TriageButtonCountry::setPays(Engine& engine, std::string pays) {
  engine.statics().get<Statics>().pays = std::move(pays);
}

void TriageButtonCountry::start() {
  setPays(engine(), prefs(engine()).getString(keys::gamme));
  DeleteModelByCountry();
}

const std::vector<Ref<SceneObject>>* TriageButtonCountry::hiddenFor(std::string_view range) const {
  if (range == "France" || range == "Germany" || range == "Italia") return &models_France;
  if (range == "US") return &models_US;
  if (range == "Spain") return &models_Spain;
  if (range == "Norvege" || range == "Suede" || range == "England") return &models_Norvege;
  return nullptr;
}

void TriageButtonCountry::DeleteModelByCountry() {
  if (const auto* list = hiddenFor(pays(engine()))) setAll(*list, false);
}

void TriageButtonCountry::ShowAll() {
  showEvery(allButton, selection);
  DeleteModelByCountry();
}

void TriageButtonCountry::ShowBois() {
  showOnly(allButton, allButtonBois, selection);
  DeleteModelByCountry();
}

void TriageButtonCountry::ShowGranule() {
  showOnly(allButton, allButtonGranules, selection);
  DeleteModelByCountry();
}

void TriageButtonCountry::ShowGaz() {
  showOnly(allButton, allButtonGaz, selection);
  DeleteModelByCountry();
}

void TriageButtonCountry::ShowCheminee() {
  showOnly(allButton, allButtonCheminee, selection);
  DeleteModelByCountry();
}

void TriageButtonCountry::reflect(TypeBuilder<TriageButtonCountry>& t) {
  t.field("containerButton", &TriageButtonCountry::containerButton)
      .field("models_France", &TriageButtonCountry::models_France)
      .field("models_US", &TriageButtonCountry::models_US)
      .field("models_Spain", &TriageButtonCountry::models_Spain)
      .field("models_Norvege", &TriageButtonCountry::models_Norvege);
  reflectCategoryLists(t);
  t.staticField("pays", &Statics::pays).op("DeleteModelByCountry", &TriageButtonCountry::DeleteModelByCountry);
  reflectCategoryFilters(t);
}

// ---------------------------------------------------------------- TriageButton

void TriageButton::start() {
  allButton.clear();
  if (!containerButton) return;
  for (ButtonMarked* b : containerButton->getComponentsInChildren<ButtonMarked>(true)) allButton.emplace_back(b);
}

void TriageButton::ShowAll() { showEvery(allButton, selection); }
void TriageButton::ShowBois() { showOnly(allButton, allButtonBois, selection); }
void TriageButton::ShowGranule() { showOnly(allButton, allButtonGranules, selection); }
void TriageButton::ShowGaz() { showOnly(allButton, allButtonGaz, selection); }
void TriageButton::ShowCheminee() { showOnly(allButton, allButtonCheminee, selection); }

void TriageButton::reflect(TypeBuilder<TriageButton>& t) {
  t.field("containerButton", &TriageButton::containerButton);
  reflectCategoryLists(t);
  reflectCategoryFilters(t);
}

}  // namespace dolvik::app
