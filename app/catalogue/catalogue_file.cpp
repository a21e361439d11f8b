/*
 * Reads the catalogue's JSON into a CatalogueData and refuses the whole file at the first fault,
 * with a ValueError that names the place. readCatalogue takes the deletion lists, then each
 * group's records through readRecord, which checks a record on its own and files its description
 * lines. Checks that span records come last, because they need all the groups loaded. The result
 * is returned only when everything has passed, so a caller gets no half-read catalogue. The two
 * address functions at the end stand apart and work on plain strings.
 */
#include "app/catalogue/catalogue_file.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <typeindex>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/load_context.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

namespace {

using Json = nlohmann::json;

// The number of variant buttons on the placement screen.
constexpr std::size_t kMaxVariants = 11;

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::vector<std::string> readNameList(const Json& j, std::string_view listName) {
  if (!j.is_array()) throw ValueError(std::string(listName) + ": expected a list of names");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    // The type is tested first, because get<std::string>() on another JSON type throws an error of
    // the JSON library instead of this message.
    if (!j[i].is_string() || j[i].get<std::string>().empty()) {
      throw ValueError(std::string(listName) + "[" + std::to_string(i) + "]: expected a model's nameShort");
    }
    out.push_back(j[i].get<std::string>());
  }
  return out;
}

// Loads one record, checks it on its own and stores its description lines.
Models readRecord(const Json& rj, Gamme group, std::size_t index, const std::string& where, AssetFileContext& ctx,
                  const TypeInfo& type, CatalogueData& out) {
  // Puts the record's place in front of every message. It always throws, so the code after a call
  // to it can rely on the condition tested.
  auto fail = [&](const std::string& what) { throw ValueError(where + ": " + what); };
  if (!rj.is_object()) fail("expected a record (an object with the fields of Models)");

  // A copy, because descriptionLines is taken out before the reflected fields are loaded, while
  // the checks below still look at the record as written.
  Json fields = rj;
  Json lines;
  if (auto it = fields.find("descriptionLines"); it != fields.end()) {
    lines = *it;
    fields.erase(it);
  }
  Models m;
  try {
    detail::loadRecordFields(type, &m, fields, ctx);
  } catch (const ValueError& e) {
    // Rethrown with the record's place, which the field loader's own message is not given.
    fail(e.what());
  }

  // Looks in the JSON and not in m, where a missing key could not be told from a default value.
  // Only strings are tested for emptiness; other types just have to be present.
  for (std::string_view key : kRequiredRecordKeys) {
    auto it = rj.find(std::string(key));
    if (it == rj.end()) fail(std::string(key) + ": missing");
    if (it->is_string() && it->get<std::string>().empty()) fail(std::string(key) + ": empty");
  }
  // The record states its group and also sits in that group's list; the two must agree.
  if (m.gamme != group) {
    fail("gamme: " + inQuotes(groupKey(m.gamme)) + " in the " + inQuotes(groupKey(group)) + " list");
  }
  if (m.ficheWeb && m.adresseFicheWeb.empty()) fail("adresseFicheWeb: empty while ficheWeb is set");
  // Swatches and materials are paired by index, so 3 swatches for 4 materials is an error. Two
  // empty lists pass.
  if (m.colorModelVignette.size() != m.modelMaterial.size()) {
    fail("colorModelVignette: " + std::to_string(m.colorModelVignette.size()) + " swatches for " +
         std::to_string(m.modelMaterial.size()) + " materials in modelMaterial");
  }
  if (m.modelMaterial.size() > kMaxVariants) {
    fail("modelMaterial: " + std::to_string(m.modelMaterial.size()) + " variants, at most " +
         std::to_string(kMaxVariants));
  }
  if (m.hasMultipleColor && m.modelMaterial.empty()) fail("modelMaterial: empty while hasMultipleColor is set");

  const auto g = static_cast<std::size_t>(group);
  const std::size_t described = kDescribedRecords[g];
  // The first records of each group, by position, get built descriptions and the others a plain
  // one. Moving a record across that limit therefore changes which key it must carry. A
  // descriptionLines of null counts as missing.
  if (index < described) {
    if (lines.is_null()) fail("descriptionLines: missing");
    if (rj.contains("description")) {
      fail("description: built from descriptionLines for the first " + std::to_string(described) +
           " records; leave it out");
    }
    try {
      // Stored by group and nameShort, before the caller has looked for duplicates; a duplicate
      // then throws, and the overwritten entry goes with the rest of the result.
      out.descriptions[g][m.nameShort] = parseDescriptionLines(lines);
    } catch (const ValueError& e) {
      const std::string what = e.what();
      // A message that begins with an index joins on directly, as in "descriptionLines[2]"; any
      // other follows a colon.
      fail("descriptionLines" + std::string(what.starts_with("[") ? "" : ": ") + what);
    }
  } else if (!lines.is_null()) {
    fail("descriptionLines: only the first " + std::to_string(described) +
         " records of this list have built descriptions; give this one its description");
  }
  return m;
}

}  // namespace

CatalogueData readCatalogue(const Json& file, Engine& engine) {
  if (!file.is_object()) throw ValueError("a catalogue file is a JSON object");
  // Runs before the lists are looked up, so a misspelt list name is reported as an unknown key
  // rather than as a missing list.
  for (const auto& [key, value] : file.items()) {
    const bool known = std::find(kGroupListNames.begin(), kGroupListNames.end(), key) != kGroupListNames.end() ||
                       std::find(kDeletionListNames.begin(), kDeletionListNames.end(), key) != kDeletionListNames.end();
    if (!known) throw ValueError("unknown key " + inQuotes(key));
  }

  CatalogueData out;
  for (std::size_t d = 0; d < kDeletionListNames.size(); ++d) {
    auto it = file.find(kDeletionListNames[d]);
    if (it == file.end()) throw ValueError(std::string(kDeletionListNames[d]) + ": missing");
    out.deletionLists[d] = readNameList(*it, kDeletionListNames[d]);
  }

  AssetFileContext ctx(engine, "the catalogue");
  const TypeInfo& type = engine.registry().get<Models>();
  for (Gamme group : kAllGammes) {
    // The enum's value is the index into the list names, the groups, the descriptions and
    // kDescribedRecords, so all of these must keep the same order.
    const auto g = static_cast<std::size_t>(group);
    const std::string listName(kGroupListNames[g]);
    auto it = file.find(listName);
    if (it == file.end()) throw ValueError(listName + ": missing");
    if (!it->is_array()) throw ValueError(listName + ": expected a list of records");
    auto& list = out.groups[g];
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& rj = (*it)[i];
      // For the third record this gives the list name and "[2]", followed by the nameShort in
      // brackets when it can be read, even if the record is otherwise faulty.
      std::string where = listName + "[" + std::to_string(i) + "]";
      if (rj.is_object() && rj.contains("nameShort") && rj["nameShort"].is_string()) {
        where += " (" + inQuotes(rj["nameShort"].get<std::string>()) + ")";
      }
      Models m = readRecord(rj, group, i, where, ctx, type, out);
      // Names must be unique within a list only; the same nameShort may appear in two groups.
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].nameShort == m.nameShort) {
          throw ValueError(where + ": nameShort: also the name of record " + std::to_string(k) + " of this list");
        }
      }
      list.push_back(std::move(m));
    }
    // readRecord checks only the records it is given, so a list that ends too early has to be
    // caught here.
    if (list.size() < kDescribedRecords[g]) {
      throw ValueError(listName + ": " + std::to_string(list.size()) + " records, at least " +
                       std::to_string(kDescribedRecords[g]) + " needed");
    }
  }

  const auto& mirel = out.groups[static_cast<std::size_t>(Gamme::mirel)];
  for (std::string_view name : kRequiredMirelRecords) {
    if (std::none_of(mirel.begin(), mirel.end(), [&](const Models& m) { return m.nameShort == name; })) {
      throw ValueError(std::string(kGroupListNames[1]) + ": no record " + inQuotes(name) +
                       " (its variant viewer needs it)");
    }
  }

  for (std::size_t d = 0; d < kDeletionListNames.size(); ++d) {
    const auto& names = out.deletionLists[d];
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A match in any one group is enough, as a deletion list is not tied to a group.
      const bool named = std::any_of(out.groups.begin(), out.groups.end(), [&](const std::vector<Models>& l) {
        return std::any_of(l.begin(), l.end(), [&](const Models& m) { return m.nameShort == names[i]; });
      });
      if (!named) {
        throw ValueError(std::string(kDeletionListNames[d]) + "[" + std::to_string(i) + "]: " + inQuotes(names[i]) +
                         " is the nameShort of no record");
      }
    }
    // The browser would step past every record of the group for ever.
    for (std::size_t g = 0; g < out.groups.size(); ++g) {
      const auto& l = out.groups[g];
      // all_of is true for an empty list, so a group without records is refused here as well.
      if (std::all_of(l.begin(), l.end(), [&](const Models& m) {
            return std::find(names.begin(), names.end(), m.nameShort) != names.end();
          })) {
        throw ValueError(std::string(kDeletionListNames[d]) + ": skips every record of " +
                         std::string(kGroupListNames[g]));
      }
    }
  }
  return out;
}

// True for a letter followed by letters, digits, '+', '-' or '.' up to the first "://". A "://"
// further on, after a '/' or '?', does not count, since those characters fail the test.
bool hasScheme(std::string_view address) {
  const auto sep = address.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(address[0])) return false;
  return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(sep),
                     [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

std::string resolveAddress(std::string_view website, std::string_view address) {
  // A complete address is kept as it is, and so is a relative one when there is no website to put
  // in front of it.
  if (address.empty() || hasScheme(address) || website.empty()) return std::string(address);
  while (!website.empty() && website.back() == '/') website.remove_suffix(1);
  while (!address.empty() && address.front() == '/') address.remove_prefix(1);
  // The slashes at the join were stripped from both sides, so "site//" and "/fiche/3" give
  // "site/fiche/3".
  return std::string(website) + "/" + std::string(address);
}

}  // namespace dolvik::app
