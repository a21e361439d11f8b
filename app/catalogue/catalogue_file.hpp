#pragma once
// Reading and checking the catalogue file (format: assets/catalogue/README.md). A file either
// passes every check and yields the whole catalogue, or yields nothing and the first problem,
// named by list, record and field.

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/catalogue/description.hpp"
#include "app/catalogue/models.hpp"

namespace dolvik {
class Engine;
}

namespace dolvik::app {

// The records of each group whose description is built from its lines, by group number.
inline constexpr std::array<std::size_t, 4> kDescribedRecords{80, 52, 7, 17};

// The group lists' names, by group number.
inline constexpr std::array<std::string_view, 4> kGroupListNames{"catalogueModels", "catalogueModelsMirel",
                                                                 "catalogueModelsOvra", "catalogueModelsKesta"};

// The deletion lists' names, in field order.
inline constexpr std::array<std::string_view, 5> kDeletionListNames{
    "deleteModelsName_FRANCE", "deleteModelsName_US", "deleteModelsName_SPAIN", "deleteModelsName_Germany",
    "deleteModelsName_Norway"};

// Mirel records the variant viewers are built for.
inline constexpr std::array<std::string_view, 3> kRequiredMirelRecords{"740", "740 P", "58-3"};

// Keys every record states (strings among them not empty); the rest take their defaults.
inline constexpr std::array<std::string_view, 7> kRequiredRecordKeys{
    "id", "nameShort", "nameLong", "referenceSearch", "namePrefabToLoad", "namePrefabInstallToLoad", "gamme"};

struct CatalogueData {
  std::array<std::vector<std::string>, 5> deletionLists;  // order of kDeletionListNames
  std::array<std::vector<Models>, 4> groups;              // by group number
  // The description lines of the described records, by group number and nameShort.
  std::array<std::unordered_map<std::string, DescriptionSource>, 4> descriptions;
};

// Checks the parsed file and builds the catalogue, its assets loaded through the engine.
// Throws ValueError with the first problem ("catalogueModelsMirel[3] (\"740\"): gamme: ...").
[[nodiscard]] CatalogueData readCatalogue(const nlohmann::json& file, Engine& engine);

// Whether an address names its scheme ("https://..."), and is used as it is.
[[nodiscard]] bool hasScheme(std::string_view address);
// A relative address under the web site, with exactly one "/" between them. An empty address,
// one that names its scheme, and any address when there is no web site stay as they are.
[[nodiscard]] std::string resolveAddress(std::string_view website, std::string_view address);

}  // namespace dolvik::app
