#pragma once
// The catalogue's thumbnail filters: by heating category (TriageButton), and by category and
// the account's country range (TriageButtonCountry). ButtonMarked marks a thumbnail button.

#include <string>
#include <string_view>
#include <vector>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

// Carried by every thumbnail button; the filters go by their own lists, not by these flags.
class ButtonMarked : public Component {
 public:
  bool poelebois = false;     // wood stove
  bool poelegranule = false;  // pellet stove
  bool poelegaz = false;      // gas stove
  bool cheminee = false;      // fireplace or insert

  static void reflect(TypeBuilder<ButtonMarked>& t);
};

class TriageButtonCountry : public Component {
 public:
  struct Statics {
    std::string pays;  // the current country range
  };

  Ref<SceneObject> containerButton;
  std::vector<Ref<SceneObject>> models_France;  // also hidden for "Germany" and "Italia"
  std::vector<Ref<SceneObject>> models_US;
  std::vector<Ref<SceneObject>> models_Spain;
  std::vector<Ref<SceneObject>> models_Norvege;  // also hidden for "Suede" and "England"
  std::vector<Ref<ButtonMarked>> allButton;
  std::vector<Ref<SceneObject>> allButtonBois;
  std::vector<Ref<SceneObject>> allButtonGranules;
  std::vector<Ref<SceneObject>> allButtonGaz;
  std::vector<Ref<SceneObject>> allButtonCheminee;
  Ref<SceneObject> selection;

  // Narrows the thumbnails to the account's range before they are first seen.
  void start() override;

  void DeleteModelByCountry();
  void ShowAll();
  void ShowBois();
  void ShowGranule();
  void ShowGaz();
  void ShowCheminee();

  // The thumbnails a range hides; null for a range that hides none.
  [[nodiscard]] const std::vector<Ref<SceneObject>>* hiddenFor(std::string_view pays) const;
  [[nodiscard]] static const std::string& pays(Engine& engine);
  static void setPays(Engine& engine, std::string pays);

  static void reflect(TypeBuilder<TriageButtonCountry>& t);
};

class TriageButton : public Component {
 public:
  Ref<SceneObject> containerButton;
  std::vector<Ref<ButtonMarked>> allButton;  // collected at start
  std::vector<Ref<SceneObject>> allButtonBois;
  std::vector<Ref<SceneObject>> allButtonGranules;
  std::vector<Ref<SceneObject>> allButtonGaz;
  std::vector<Ref<SceneObject>> allButtonCheminee;
  Ref<SceneObject> selection;

  // Every ButtonMarked under the container, inactive ones included.
  void start() override;

  void ShowAll();
  void ShowBois();
  void ShowGranule();
  void ShowGaz();
  void ShowCheminee();

  static void reflect(TypeBuilder<TriageButton>& t);
};

}  // namespace dolvik::app
