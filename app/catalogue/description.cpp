/*
 * Turns a record's description lines from JSON into checked data, and that data into localized
 * text. parseDescriptionLines does all the checking and throws at the first problem.
 * buildDescription checks nothing again, so a source made in another way must keep the same order
 * and signs. The data between them holds label keys rather than label texts, which lets one source
 * be rendered again for another language.
 */
#include "app/catalogue/description.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/value.hpp"

namespace dolvik::app {

namespace {

using Json = nlohmann::json;

// The flue position, "SORTIE DE CONDUIT", is not among these keys despite its similar spelling: it
// holds a word, not a diameter.
bool isDiameterKey(std::string_view key) {
  return key == labels::sortieConduit || key == labels::sortieConduitB || key == labels::sortieConduitC;
}

// The lines whose break is followed by the diameter sign of the flue line after them.
bool takesDiameterSign(std::string_view key) { return key == labels::buches || key == labels::consommationHoraire; }

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// A key's place in this list is its rank in parseDescriptionLines, so moving an entry changes
// which files are accepted. "DistributionAirchaud" is left out because the parser handles it
// before the rank lookup.
const std::vector<std::string_view>& descriptionLineOrder() {
  static const std::vector<std::string_view> order{
      labels::capacite,       labels::puissance,       labels::rendement,           labels::emissionCO,
      labels::buches,         labels::volumeReservoir, labels::consommationHoraire, labels::sortieConduit,
      labels::sortieConduitB, labels::sortieConduitC,  labels::priseDair,           labels::positionConduit,
      labels::poids,          labels::dimensions,
  };
  return order;
}

DescriptionSource parseDescriptionLines(const Json& j) {
  if (!j.is_array() || j.empty()) throw ValueError("expected a non-empty list of lines");
  const auto& order = descriptionLineOrder();
  DescriptionSource src;
  // Ranks start at 0, so -1 lets any known key open the description.
  std::ptrdiff_t lastRank = -1;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string at = "[" + std::to_string(i) + "]: ";
    const Json& line = j[i];
    if (!line.is_array() || line.empty() || line.size() > 3 ||
        !std::all_of(line.begin(), line.end(), [](const Json& c) { return c.is_string(); })) {
      throw ValueError(at + "expected [\"KEY\", \"value\"], [\"KEY\", \"value\", \"sign\"] or [\"" +
                       std::string(labels::distributionAirchaud) + "\"]");
    }
    const std::string key = line[0].get<std::string>();
    if (key == labels::distributionAirchaud) {
      if (line.size() != 1) throw ValueError(at + inQuotes(key) + " stands alone, without a value");
      // This line gets no rank and is not added to src.lines, so the dimensions stay the last
      // stored line for the check after the loop.
      if (i + 1 != j.size()) throw ValueError(at + inQuotes(key) + " can only close the description");
      src.warmAirDistribution = true;
      continue;
    }
    auto it = std::find(order.begin(), order.end(), key);
    if (it == order.end()) throw ValueError(at + "unknown label key " + inQuotes(key));
    const std::ptrdiff_t rank = it - order.begin();
    // An equal rank is a repeated key and a lower one is out of order: "PUISSANCE" (1) after
    // "BÛCHES" (4) is refused. As rank is at least 0, lastRank is a valid index whenever this
    // branch is entered.
    if (rank <= lastRank) {
      throw ValueError(at + inQuotes(key) + " comes after " + inQuotes(order[static_cast<std::size_t>(lastRank)]) +
                       " (lines keep their fixed order, each at most once)");
    }
    lastRank = rank;
    if (line.size() < 2) throw ValueError(at + inQuotes(key) + " needs a value");
    DescriptionLine d{key, line[1].get<std::string>(), {}};
    if (d.value.empty()) throw ValueError(at + inQuotes(key) + ": empty value");
    if (d.value.find('\n') != std::string::npos || d.value.find('\r') != std::string::npos) {
      throw ValueError(at + inQuotes(key) + ": the value holds a line break (breaks come from the layout)");
    }
    // front() needs the empty-value check above. buildDescription puts nothing between the
    // "Jusqu'à" label and the value, so without the space the two would run together.
    if (key == labels::capacite && d.value.front() != ' ') {
      throw ValueError(at + inQuotes(key) + ": the value follows the \"" + std::string(labels::jusqua) +
                       "\" label directly and starts with a space (\" 40 - 100 m3\")");
    }
    // The value is itself a label key here, which buildDescription translates; free text would
    // have no label to look up.
    if (key == labels::positionConduit && d.value != labels::dessusOuArriere && d.value != labels::dessus) {
      throw ValueError(at + inQuotes(key) + ": the value is the word key \"" + std::string(labels::dessusOuArriere) +
                       "\" or \"" + std::string(labels::dessus) + "\", not " + inQuotes(d.value));
    }
    if (line.size() == 3) {
      if (!takesDiameterSign(key)) throw ValueError(at + inQuotes(key) + " takes no diameter sign");
      d.sign = line[2].get<std::string>();
      if (d.sign != "ø" && d.sign != "Ø")
        throw ValueError(at + "the diameter sign is \"ø\" or \"Ø\", not " + inQuotes(d.sign));
    } else if (takesDiameterSign(key)) {
      // A two-element line gets the lower-case sign; the third element is only needed to choose
      // "Ø".
      d.sign = "ø";
    }
    if (takesDiameterSign(key)) {
      // The next line has not been through the loop's own checks yet, so its shape is tested
      // before its key is read. "BÛCHES" followed by "POIDS APPROX." is refused, as the sign would
      // open a line that states no diameter.
      const bool nextIsDiameter = i + 1 < j.size() && j[i + 1].is_array() && !j[i + 1].empty() &&
                                  j[i + 1][0].is_string() && isDiameterKey(j[i + 1][0].get<std::string>());
      if (!nextIsDiameter) throw ValueError(at + inQuotes(key) + " must be followed by a flue diameter line");
    }
    src.lines.push_back(std::move(d));
  }
  // A description holding only "DistributionAirchaud" reaches this point with no stored lines,
  // hence the empty test before back().
  if (src.lines.empty() || src.lines.back().key != labels::dimensions) {
    throw ValueError("the last line is \"" + std::string(labels::dimensions) + "\"");
  }
  return src;
}

std::string buildDescription(const DescriptionSource& source,
                             const std::function<std::string(std::string_view)>& label) {
  std::string out;
  for (const DescriptionLine& line : source.lines) {
    if (line.key == labels::capacite) {
      out += label(line.key) + " :\n" + label(labels::jusqua) + line.value + "\n";
    } else if (line.key == labels::positionConduit) {
      out += label(line.key) + " : " + label(line.value) + "\n";
    } else if (line.key == labels::dimensions) {
      // No break here, because this is the last stored line; the text never ends in a line break.
      out += label(line.key) + " : " + line.value;
    } else {
      out += label(line.key) + " : " + line.value + "\n";
      // Added after the break, so the sign stands at the start of the next line, before that
      // line's label.
      if (!line.sign.empty()) out += line.sign + " ";
    }
  }
  if (source.warmAirDistribution) out += "\n" + label(labels::distributionAirchaud);
  return out;
}

}  // namespace dolvik::app
