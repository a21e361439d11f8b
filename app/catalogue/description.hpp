#pragma once
// The technical description of a record: localized labels, looked up by key, each followed by
// a fixed value text from the catalogue file. The file gives the lines as
//   "descriptionLines": [["capacite", " 40 - 100 m3"], ["PUISSANCE", "3 - 7 - 9 kW"],
//                        ["BÛCHES", "50 cm", "ø"], ["SORTIE CONDUIT", "150 mm"],
//                        ["SORTIE DE CONDUIT", "dessus ou arrière"],
//                        ["DIMENSIONS (HxLxP)", "1050 x 540 x 480 mm"], ["DistributionAirchaud"]]
// and the text becomes (<key> being the label of the key in the current language)
//   "<capacite> :\n<Jusqu'à> 40 - 100 m3\n<PUISSANCE> : 3 - 7 - 9 kW\n<BÛCHES> : 50 cm\nø "
//   "<SORTIE CONDUIT> : 150 mm\n<SORTIE DE CONDUIT> : <dessus ou arrière>\n"
//   "<DIMENSIONS (HxLxP)> : 1050 x 540 x 480 mm\n<DistributionAirchaud>"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace dolvik::app {

namespace labels {
inline constexpr std::string_view capacite = "capacite";
inline constexpr std::string_view jusqua = "Jusqu'à";
inline constexpr std::string_view puissance = "PUISSANCE";
inline constexpr std::string_view rendement = "RENDEMENT";
inline constexpr std::string_view emissionCO = "EMISSION DE CO";
inline constexpr std::string_view buches = "BÛCHES";
inline constexpr std::string_view volumeReservoir = "VOLUME DU RESERVOIR";
inline constexpr std::string_view consommationHoraire = "CONSOMMATION HORAIRE";
inline constexpr std::string_view sortieConduit = "SORTIE CONDUIT";
inline constexpr std::string_view sortieConduitB = "SORTIE CONDUITb";
inline constexpr std::string_view sortieConduitC = "SORTIE CONDUITc";
inline constexpr std::string_view priseDair = "PRISE DAIR";
inline constexpr std::string_view positionConduit = "SORTIE DE CONDUIT";
inline constexpr std::string_view dessusOuArriere = "dessus ou arrière";
inline constexpr std::string_view dessus = "dessus";
inline constexpr std::string_view poids = "POIDS APPROX.";
inline constexpr std::string_view dimensions = "DIMENSIONS (HxLxP)";
inline constexpr std::string_view distributionAirchaud = "DistributionAirchaud";
}  // namespace labels

struct DescriptionLine {
  std::string key;    // the label key
  std::string value;  // the value text with its unit; for the flue position, the key of its word
  std::string sign;   // after a log-length or consumption line: the diameter sign opening the next
};

struct DescriptionSource {
  std::vector<DescriptionLine> lines;  // in the fixed order, the dimensions last
  bool warmAirDistribution = false;    // closes with the "DistributionAirchaud" label alone
};

// The line keys in the only order they may come in.
[[nodiscard]] const std::vector<std::string_view>& descriptionLineOrder();

// Reads and checks a record's "descriptionLines". Throws ValueError naming the line at fault.
[[nodiscard]] DescriptionSource parseDescriptionLines(const nlohmann::json& j);

// The description text; `label` gives the text of a label key in the current language.
[[nodiscard]] std::string buildDescription(const DescriptionSource& source,
                                           const std::function<std::string(std::string_view)>& label);

}  // namespace dolvik::app
