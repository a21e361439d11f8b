/*
 * Loads the catalogue into the group and deletion lists, writes the localized descriptions, and
 * answers lookups by group, country and search pattern. On waking, the component loads the file
 * only if the four group lists are empty; otherwise it just indexes what the scene gave. A load
 * fills a local copy first, moves it into the members, then runs UpdateInfo and rebuilds the
 * search index. UpdateInfo can be called again later, for instance after a language change, and
 * remembers its last results to skip unchanged records.
 */
#include "app/catalogue/info_models.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/catalogue/catalogue_file.hpp"
#include "app/shell/scene_texts.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/text_lookup.hpp"

namespace dolvik::app {

void InfoModels::awake() {
  // The deletion lists do not count: a scene that sets only those still loads the file, which
  // replaces them.
  const bool empty = catalogueModels.empty() && catalogueModelsMirel.empty() && catalogueModelsOvra.empty() &&
                     catalogueModelsKesta.empty();
  if (empty) {
    LoadCatalogue();
  } else {
    // Nothing fills descriptions_ on this path, so UpdateInfo finds no lines and the scene's own
    // description texts stay.
    search_.rebuild(searchLists());
  }
}

SearchLists InfoModels::searchLists() const {
  return {&catalogueModels, &catalogueModelsMirel, &catalogueModelsOvra, &catalogueModelsKesta};
}

std::optional<ModelMatch> InfoModels::findModel(std::string_view pattern, std::string* error) {
  return search_.find(searchLists(), pattern, error);
}

bool InfoModels::LoadCatalogue() {
  const std::string shown = catalogueFile + ".json";
  auto report = [&](const std::string& what) {
    engine().diagnose("Catalogue " + shown + ": " + what);
    return false;
  };

  // Everything is read into this local, and each failure returns before a member is touched; that
  // is what keeps the old lists whole.
  CatalogueData data;
  try {
    const auto file = engine().assets().resolve(catalogueFile, {".json"});
    if (file.empty()) return report("no such file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return report("cannot read the file");
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
      return report(e.what());
    }
    data = readCatalogue(j, engine());
  } catch (const ValueError& e) {
    return report(e.what());
  }

  // The file names its documents under the deployment's web site, which only the settings know.
  const auto* settings = requiredService<Settings>(engine());
  const std::string website = settings ? settings->get("website") : std::string();
  // Gathers the case over all records, so the log gets one line rather than one per address.
  bool relativeKept = false;
  for (auto& list : data.groups) {
    for (Models& m : list) {
      for (std::string* address : {&m.adresseFicheWeb, &m.adressePDF, &m.adresseVueEclatePDF}) {
        if (website.empty() && !address->empty() && !hasScheme(*address)) relativeKept = true;
        *address = resolveAddress(website, *address);
      }
    }
  }
  if (relativeKept) {
    engine().log().write("Catalogue: no \"website\" setting, the web-sheet and PDF addresses stay relative");
  }

  deleteModelsName_FRANCE = std::move(data.deletionLists[0]);
  deleteModelsName_US = std::move(data.deletionLists[1]);
  deleteModelsName_SPAIN = std::move(data.deletionLists[2]);
  deleteModelsName_Germany = std::move(data.deletionLists[3]);
  deleteModelsName_Norway = std::move(data.deletionLists[4]);
  // The enum's value is the index into groups, so the enum must keep the order of kGroupListNames.
  for (Gamme g : kAllGammes) groupList(g) = std::move(data.groups[static_cast<std::size_t>(g)]);
  descriptions_ = std::move(data.descriptions);
  // Forgets the results for the old lists, so that UpdateInfo builds from the new lines even where
  // a name and text happen to match.
  for (auto& built : built_) built.clear();
  UpdateInfo();
  // Comes after UpdateInfo, so the index is built over records whose descriptions are finished.
  search_.rebuild(searchLists());
  return true;
}

void InfoModels::UpdateInfo() {
  // Without a text lookup the labels are their keys.
  const TextLookup* lookup = sceneTexts(engine());
  const auto label = [lookup](std::string_view key) { return lookup ? lookup->get(key) : std::string(key); };
  const std::string language = lookup ? lookup->language() : std::string();
  // Every built text depends on both the lookup and its language, so a change in either drops them
  // all. builtLookup_ is only compared, never followed.
  if (lookup != builtLookup_ || language != builtLanguage_) {
    for (auto& built : built_) built.clear();
    builtLookup_ = lookup;
    builtLanguage_ = language;
  }
  for (Gamme g : kAllGammes) {
    const auto n = static_cast<std::size_t>(g);
    auto& list = groupList(g);
    // Records past the limit keep the description they came with: of 60 Mirel records the first 52
    // are handled, of 40 all are.
    const std::size_t count = std::min(kDescribedRecords[n], list.size());
    std::vector<Built>& built = built_[n];
    if (built.size() < count) built.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      Models& m = list[i];
      // New slots are blank, so the empty-name test keeps them from counting as built. Comparing
      // the name catches a record that moved to another index, and comparing the description
      // catches a text changed since the last rebuild.
      if (!built[i].nameShort.empty() && built[i].nameShort == m.nameShort && built[i].description == m.description) {
        continue;
      }
      // The lines are found by nameShort, not by index, so a reordered list still gets the right
      // ones. A record without lines keeps its text.
      auto it = descriptions_[n].find(m.nameShort);
      if (it == descriptions_[n].end()) continue;
      m.description = buildDescription(it->second, label);
      built[i] = {m.nameShort, m.description};
    }
  }
}

std::vector<Models>& InfoModels::groupList(Gamme gamme) {
  switch (gamme) {
    case Gamme::mirel:
      return catalogueModelsMirel;
    case Gamme::ovra:
      return catalogueModelsOvra;
    case Gamme::kesta:
      return catalogueModelsKesta;
    case Gamme::dolvik:
      // Leaves the switch for the shared return below, which also gives a value outside the enum a
      // valid list.
      break;
  }
  return catalogueModels;
}

const std::vector<Models>& InfoModels::groupList(Gamme gamme) const {
  // The cast lets both overloads share one switch; the other overload only picks a member and
  // changes nothing.
  return const_cast<InfoModels*>(this)->groupList(gamme);
}

std::vector<Models>* InfoModels::groupList(std::string_view key) {
  auto g = gammeOfKey(key);
  return g ? &groupList(*g) : nullptr;
}

// Here gamme holds a country name, not a brand group key. The comparison is exact, case included.
const std::vector<std::string>* InfoModels::deletionListFor(std::string_view gamme) const {
  if (gamme == "France") return &deleteModelsName_FRANCE;
  if (gamme == "US") return &deleteModelsName_US;
  if (gamme == "Spain") return &deleteModelsName_SPAIN;
  if (gamme == "Germany") return &deleteModelsName_Germany;
  if (gamme == "Norvege" || gamme == "Suede") return &deleteModelsName_Norway;
  return nullptr;  // "Italia", "England", no sign-in yet, or anything else
}

bool InfoModels::isSkipped(std::string_view gamme, std::string_view nameShort) const {
  const auto* list = deletionListFor(gamme);
  // Whole names are compared, so "740" in a list does not skip "740 P". Without a list nothing is
  // skipped.
  return list && std::find(list->begin(), list->end(), nameShort) != list->end();
}

void InfoModels::reflect(TypeBuilder<InfoModels>& t) {
  t.field("deleteModelsName_FRANCE", &InfoModels::deleteModelsName_FRANCE)
      .field("deleteModelsName_US", &InfoModels::deleteModelsName_US)
      .field("deleteModelsName_SPAIN", &InfoModels::deleteModelsName_SPAIN)
      .field("deleteModelsName_Germany", &InfoModels::deleteModelsName_Germany)
      .field("deleteModelsName_Norway", &InfoModels::deleteModelsName_Norway)
      .field("catalogueModels", &InfoModels::catalogueModels)
      .field("catalogueModelsMirel", &InfoModels::catalogueModelsMirel)
      .field("catalogueModelsOvra", &InfoModels::catalogueModelsOvra)
      .field("catalogueModelsKesta", &InfoModels::catalogueModelsKesta)
      .field("catalogueFile", &InfoModels::catalogueFile)
      .op("UpdateInfo", &InfoModels::UpdateInfo)
      .op("LoadCatalogue", &InfoModels::LoadCatalogue)
      .opFn("DeletionListFor",
            [](InfoModels& self, std::string gamme) {
              const auto* list = self.deletionListFor(gamme);
              // Callers by name get a copy, and an empty list where the method gives null, so they
              // cannot tell a country without a list from one whose list is empty.
              return list ? *list : std::vector<std::string>{};
            })
      .opFn("IsSkipped", [](InfoModels& self, std::string gamme, std::string nameShort) {
        return self.isSkipped(gamme, nameShort);
      });
}

}  // namespace dolvik::app
