#pragma once
// The catalogue in memory: the four brand-group lists of records and the country deletion
// lists, read from the catalogue file when the component wakes, and the localized
// descriptions rebuilt on request. One per main scene.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/catalogue/description.hpp"
#include "app/catalogue/model_search.hpp"
#include "app/catalogue/models.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class TextLookup;
}

namespace dolvik::app {

class InfoModels : public Component {
 public:
  std::vector<std::string> deleteModelsName_FRANCE;
  std::vector<std::string> deleteModelsName_US;
  std::vector<std::string> deleteModelsName_SPAIN;
  std::vector<std::string> deleteModelsName_Germany;
  std::vector<std::string> deleteModelsName_Norway;  // "Norvege" and "Suede"
  std::vector<Models> catalogueModels;
  std::vector<Models> catalogueModelsMirel;
  std::vector<Models> catalogueModelsOvra;
  std::vector<Models> catalogueModelsKesta;
  // Asset path of the catalogue file, without its ".json".
  std::string catalogueFile = "catalogue/Catalogue";

  // Reads the catalogue file unless the scene gave the lists already.
  void awake() override;

  // Rebuilds the description of every described record in the current language. A record whose
  // name and description are what the last rebuild in the same language left is passed over:
  // building it again would give the same text.
  void UpdateInfo();

  // The list of a group, by value or by key; null for a key that names no group.
  std::vector<Models>& groupList(Gamme gamme);
  [[nodiscard]] const std::vector<Models>& groupList(Gamme gamme) const;
  std::vector<Models>* groupList(std::string_view key);

  // The names the browser's steps pass over for a country range; null when it skips none.
  [[nodiscard]] const std::vector<std::string>* deletionListFor(std::string_view gamme) const;
  [[nodiscard]] bool isSkipped(std::string_view gamme, std::string_view nameShort) const;

  // Reads the catalogue file into the lists. On any problem the lists stay as they were and
  // the first problem is reported on the engine's diagnostics; returns whether it loaded.
  bool LoadCatalogue();

  // The four lists in search order, and the model search over them (see model_search.hpp),
  // whose keys are made when the catalogue loads.
  [[nodiscard]] SearchLists searchLists() const;
  [[nodiscard]] std::optional<ModelMatch> findModel(std::string_view pattern, std::string* error = nullptr);

  static void reflect(TypeBuilder<InfoModels>& t);

 private:
  // Description lines of the records read from the file, by group number and nameShort.
  std::array<std::unordered_map<std::string, DescriptionSource>, 4> descriptions_;
  // What the last rebuild made, by group number and level, and for which lookup and language.
  struct Built {
    std::string nameShort;
    std::string description;
  };
  std::array<std::vector<Built>, 4> built_;
  SearchIndex search_;
  const TextLookup* builtLookup_ = nullptr;
  std::string builtLanguage_;
};

}  // namespace dolvik::app
