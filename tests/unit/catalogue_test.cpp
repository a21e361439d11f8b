// The catalogue's records and filters: descriptions in two languages, the country tables of the
// thumbnails and of the browser's steps, the category filters, the checks on a damaged
// catalogue file, the document address rule, and the committed catalogue data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/catalogue/catalogue_file.hpp"
#include "app/catalogue/description.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/models.hpp"
#include "app/catalogue/triage_button.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/text_lookup.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------- fixtures

// A text table of a few labels in French and English; English stands in for a missing text.
class FakeLookup : public TextLookup {
 public:
  // The inner maps use std::less<>, so a key can be looked up as a string_view; the outer map has
  // the default order and needs a std::string.
  std::map<std::string, std::map<std::string, std::string, std::less<>>> texts;  // language -> key -> text

  void setLanguage(std::string code) override { language_ = std::move(code); }
  [[nodiscard]] const std::string& language() const override { return language_; }
  [[nodiscard]] std::string get(std::string_view key) const override {
    // Tries the current language, then English. When the language is English the same table is
    // searched twice, with the same result.
    for (const std::string& code : {language_, std::string("EN")}) {
      auto lang = texts.find(code);
      if (lang == texts.end()) continue;
      if (auto it = lang->second.find(key); it != lang->second.end()) return it->second;
    }
    // A key found in neither table is its own text, so a missing label shows up in a description
    // as its key.
    return std::string(key);
  }
  // Looks in the named language alone, without the English fallback of get(), so a caller can tell
  // a real translation from a substitute.
  [[nodiscard]] bool has(std::string_view key, std::string_view code) const override {
    auto lang = texts.find(std::string(code));
    return lang != texts.end() && lang->second.find(key) != lang->second.end();
  }

 private:
  std::string language_ = "EN";
};

// Two keys differ by one word: "SORTIE CONDUIT" labels the flue diameter and "SORTIE DE CONDUIT"
// the position of the outlet. Their French texts differ from the keys, so the tests can tell a
// looked-up label from a bare key.
std::shared_ptr<FakeLookup> frenchAndEnglish() {
  auto l = std::make_shared<FakeLookup>();
  l->texts["FR"] = {{"capacite", "CAPACITÉ DE CHAUFFE"},
                    {"Jusqu'à", "Jusqu'à"},
                    {"PUISSANCE", "PUISSANCE"},
                    {"BÛCHES", "BÛCHES"},
                    {"CONSOMMATION HORAIRE", "CONSOMMATION HORAIRE"},
                    {"SORTIE CONDUIT", "SORTIE DE FUMÉES"},
                    {"SORTIE DE CONDUIT", "POSITION DE LA SORTIE"},
                    {"dessus ou arrière", "dessus ou arrière"},
                    {"dessus", "dessus"},
                    {"DIMENSIONS (HxLxP)", "DIMENSIONS (HxLxP)"},
                    {"DistributionAirchaud", "Distribution d'air chaud possible"}};
  l->texts["EN"] = {{"capacite", "HEATING CAPACITY"},
                    {"Jusqu'à", "Up to"},
                    {"PUISSANCE", "OUTPUT"},
                    {"BÛCHES", "LOG LENGTH"},
                    {"CONSOMMATION HORAIRE", "HOURLY CONSUMPTION"},
                    {"SORTIE CONDUIT", "FLUE OUTLET"},
                    {"SORTIE DE CONDUIT", "FLUE POSITION"},
                    {"dessus ou arrière", "top or rear"},
                    {"dessus", "top"},
                    {"DIMENSIONS (HxLxP)", "DIMENSIONS (HxWxD)"},
                    {"DistributionAirchaud", "Warm air ducted to other rooms"}};
  return l;
}

// Builds the array one line at a time. Written as one braced list, a series of pairs that start
// with a string would be turned into a JSON object by nlohmann::json, and the order and repetition
// of the lines would be lost.
Json lines(std::initializer_list<Json> l) {
  Json out = Json::array();
  for (const Json& line : l) out.push_back(line);
  return out;
}

// The id also makes the two template names: id 4 gives "Preview4" and "Stove4". The single
// dimensions line is the shortest description that the checks accept.
Json record(const std::string& group, const std::string& nameShort, int id) {
  return {{"id", id},
          {"nameShort", nameShort},
          {"nameLong", "Model " + nameShort},
          {"referenceSearch", "model " + nameShort},
          {"namePrefabToLoad", "Preview" + std::to_string(id)},
          {"namePrefabInstallToLoad", "Stove" + std::to_string(id)},
          {"gamme", group},
          {"descriptionLines", lines({{"DIMENSIONS (HxLxP)", "900 x 500 x 400 mm"}})}};
}

// The smallest catalogue that passes every check: the minimum number of records per group,
// the three Mirel records the variant viewers need, and a few records with more to them.
Json validCatalogue() {
  // The tests on damaged files change one place in this result, so it has to pass every check by
  // itself; otherwise the report would be about something else.
  Json j;
  // Each name in the five lists has to be the nameShort of a record made below. "740 P" comes from
  // kRequiredMirelRecords, since the names generated for Mirel start at "M3".
  j["deleteModelsName_FRANCE"] = {"D1"};
  j["deleteModelsName_US"] = {"M5"};
  // An empty list is accepted, but a missing key is an error, so the key is written.
  j["deleteModelsName_SPAIN"] = Json::array();
  j["deleteModelsName_Germany"] = {"740 P"};
  j["deleteModelsName_Norway"] = {"O1", "D2"};
  int id = 1;
  const std::pair<const char*, const char*> groups[] = {{"catalogueModels", "dolvik"},
                                                        {"catalogueModelsMirel", "mirel"},
                                                        {"catalogueModelsOvra", "ovra"},
                                                        {"catalogueModelsKesta", "kesta"}};
  for (std::size_t g = 0; g < 4; ++g) {
    Json list = Json::array();
    // Makes just as many records as need a description in this group, so removing one record is
    // enough to make a list too short.
    for (std::size_t i = 0; i < kDescribedRecords[g]; ++i) {
      // The capital of the group and the index: "D0" for the first Dolvik record, "O6" for the
      // seventh of Ovra.
      std::string name = std::string(1, static_cast<char>(std::toupper(groups[g].second[0]))) + std::to_string(i);
      // The first three Mirel records take the required names, so "M0" to "M2" do not exist.
      if (g == 1 && i < 3) name = std::string(kRequiredMirelRecords[i]);
      // The id runs on from one group to the next, which keeps it unique in the whole file.
      list.push_back(record(groups[g].second, name, id++));
    }
    j[groups[g].first] = list;
  }
  Json& dolvik = j["catalogueModels"];
  // The third element of the "BÛCHES" line is the diameter sign. It is printed in front of the
  // next line, the flue diameter, not on the line that carries it.
  dolvik[0]["descriptionLines"] = lines({{"capacite", " 40 - 100 m3"},
                                         {"PUISSANCE", "3 - 6 - 8 kW"},
                                         {"BÛCHES", "40 cm", "Ø"},
                                         {"SORTIE CONDUIT", "150 mm"},
                                         {"SORTIE DE CONDUIT", "dessus ou arrière"},
                                         {"DIMENSIONS (HxLxP)", "900 x 500 x 400 mm"}});
  // One relative address starts with a slash and the other has none; joining them to the web site
  // must give one slash in both cases.
  dolvik[0]["adresseFicheWeb"] = "/produits/d0";
  dolvik[0]["ficheWeb"] = true;
  dolvik[0]["adressePDF"] = "docs/d0.pdf";
  // No sign is given here: after "CONSOMMATION HORAIRE" the description uses "ø". The last line
  // has a key and no value, and is allowed after the dimensions.
  dolvik[1]["descriptionLines"] = lines({{"CONSOMMATION HORAIRE", "0.6 - 1.8 kg/h"},
                                         {"SORTIE CONDUIT", "80 mm"},
                                         {"SORTIE DE CONDUIT", "dessus"},
                                         {"DIMENSIONS (HxLxP)", "950 x 480 x 520 mm"},
                                         {"DistributionAirchaud"}});
  dolvik[1]["isPeletModel"] = true;
  // A full address, which stays as it is whether a web site is set or not.
  dolvik[1]["adressePDF"] = "https://docs.example/d1.pdf";
  dolvik[3]["hasMultipleColor"] = true;
  // One swatch for each material, in the same order; the checks compare the two counts.
  dolvik[3]["colorModelVignette"] = {"#6E1423", "#EEE3C8"};
  dolvik[3]["modelMaterial"] = {{{"asset", "Materials/Red"}}, {{"asset", "Materials/Ivory"}}};
  // Record 80 of the Dolvik list, the first past the 80 described ones. It may not have
  // description lines, so they are taken out and the plain text is kept instead.
  Json beyond = record("dolvik", "D80", id++);
  beyond.erase("descriptionLines");
  beyond["description"] = "Kept as the file gives it";
  dolvik.push_back(beyond);
  return j;
}

// Runs InfoModels on a headless platform over a temporary asset folder. A test first writes the
// catalogue, then provides services through engine(), and calls wake() last, because that is when
// the file is read.
class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest() {
    registerAllTypes(reg);
    // The catalogue of validCatalogue() names these two materials, and a missing asset would make
    // the whole file refused.
    assets.write("Materials/Red.mat.json", R"({"shader": "Standard", "color": "#6E1423"})");
    assets.write("Materials/Ivory.mat.json", R"({"shader": "Standard", "color": "#EEE3C8"})");
  }

  // Writes to the path that InfoModels reads by default.
  void writeCatalogue(const Json& j) { assets.write("catalogue/Catalogue.json", j.dump()); }

  // The platform starts once the asset folder is ready.
  Engine& engine() {
    if (!platform) {
      HeadlessPlatform::Options o;
      o.assetsDir = assets.path();
      o.dataDir = assets.path() / "data";
      platform = std::make_unique<HeadlessPlatform>(reg, o);
    }
    return platform->engine();
  }

  // An InfoModels that wakes now, reading the default catalogue file.
  InfoModels& wake() { return *engine().createObject("InfoModels")->addComponent<InfoModels>(); }

  [[nodiscard]] std::vector<std::string> diagnostics() { return engine().diagnostics().lines(); }

  // Declared before the platform, which refers to it, and so destroyed after it.
  TypeRegistry reg;
  test::TempDir assets;
  std::unique_ptr<HeadlessPlatform> platform;
};

// ---------------------------------------------------------------- descriptions

TEST_F(CatalogueTest, DescriptionFollowsTheLanguageOnEveryRebuild) {
  writeCatalogue(validCatalogue());
  auto lookup = frenchAndEnglish();
  // Provided before wake(), so that the first build of the descriptions already uses these labels.
  engine().services().provide<TextLookup>(lookup);
  InfoModels& info = wake();
  ASSERT_TRUE(diagnostics().empty()) << diagnostics().front();

  lookup->setLanguage("FR");
  // Changing the language of the lookup leaves it to the caller to ask for new descriptions.
  info.UpdateInfo();
  // The heated volume takes two lines: its label, then the "up to" text joined to a value that
  // brings its own leading space. The "Ø" of the "BÛCHES" line appears before the flue diameter.
  EXPECT_EQ(info.catalogueModels[0].description,
            "CAPACITÉ DE CHAUFFE :\nJusqu'à 40 - 100 m3\nPUISSANCE : 3 - 6 - 8 kW\nBÛCHES : 40 cm\n"
            "Ø SORTIE DE FUMÉES : 150 mm\nPOSITION DE LA SORTIE : dessus ou arrière\n"
            "DIMENSIONS (HxLxP) : 900 x 500 x 400 mm");
  // The same diameter label gets "ø" here, as the record gives no sign of its own. The warm air
  // line is the label alone, with no colon.
  EXPECT_EQ(info.catalogueModels[1].description,
            "CONSOMMATION HORAIRE : 0.6 - 1.8 kg/h\nø SORTIE DE FUMÉES : 80 mm\nPOSITION DE LA SORTIE : dessus\n"
            "DIMENSIONS (HxLxP) : 950 x 480 x 520 mm\nDistribution d'air chaud possible");

  lookup->setLanguage("EN");
  info.UpdateInfo();
  // The values are the same as in French, but "dessus ou arrière" is itself a key and becomes "top
  // or rear".
  EXPECT_EQ(info.catalogueModels[0].description,
            "HEATING CAPACITY :\nUp to 40 - 100 m3\nOUTPUT : 3 - 6 - 8 kW\nLOG LENGTH : 40 cm\n"
            "Ø FLUE OUTLET : 150 mm\nFLUE POSITION : top or rear\nDIMENSIONS (HxWxD) : 900 x 500 x 400 mm");
  EXPECT_EQ(info.catalogueModels[1].description,
            "HOURLY CONSUMPTION : 0.6 - 1.8 kg/h\nø FLUE OUTLET : 80 mm\nFLUE POSITION : top\n"
            "DIMENSIONS (HxWxD) : 950 x 480 x 520 mm\nWarm air ducted to other rooms");
  // Records past the described ones keep the description of the file.
  EXPECT_EQ(info.catalogueModels[80].description, "Kept as the file gives it");
}

// A rebuild passes over what it built before in the same language; anything else about a
// record, or a new file, makes its description again.
TEST_F(CatalogueTest, ARebuildMakesAgainWhatChangedSinceTheLastOne) {
  writeCatalogue(validCatalogue());
  auto lookup = frenchAndEnglish();
  engine().services().provide<TextLookup>(lookup);
  InfoModels& info = wake();
  ASSERT_TRUE(diagnostics().empty()) << diagnostics().front();
  // The descriptions in English, the language a FakeLookup starts with.
  const std::string first = info.catalogueModels[0].description;
  const std::string second = info.catalogueModels[1].description;

  info.catalogueModels[0].description = "edited by hand";
  info.UpdateInfo();
  // The language has not changed, so a rebuild that looked at the language alone would have left
  // the edited text.
  EXPECT_EQ(info.catalogueModels[0].description, first);

  // The swap moves each description with its record. A rebuild that remembered its work by
  // position would put the old texts back at 0 and 1.
  std::swap(info.catalogueModels[0], info.catalogueModels[1]);
  info.UpdateInfo();
  EXPECT_EQ(info.catalogueModels[0].description, second);
  EXPECT_EQ(info.catalogueModels[1].description, first);

  Json changed = validCatalogue();
  changed["catalogueModels"][0]["descriptionLines"] = lines({{"DIMENSIONS (HxLxP)", "1 x 2 x 3 mm"}});
  writeCatalogue(changed);
  // Loading the file again makes the descriptions too; no call of UpdateInfo follows.
  ASSERT_TRUE(info.LoadCatalogue());
  EXPECT_EQ(info.catalogueModels[0].description, "DIMENSIONS (HxWxD) : 1 x 2 x 3 mm");

  lookup->setLanguage("FR");
  info.UpdateInfo();
  // The label differs between the two languages, (HxWxD) against (HxLxP), so this also shows that
  // the new record follows a change of language.
  EXPECT_EQ(info.catalogueModels[0].description, "DIMENSIONS (HxLxP) : 1 x 2 x 3 mm");
}

TEST_F(CatalogueTest, WithoutATextLookupTheLabelsAreTheKeys) {
  writeCatalogue(validCatalogue());
  // A null service takes the place of any text lookup the platform has provided.
  engine().services().provide<TextLookup>(std::shared_ptr<TextLookup>());
  InfoModels& info = wake();
  ASSERT_TRUE(diagnostics().empty()) << diagnostics().front();
  EXPECT_EQ(info.catalogueModels[0].description,
            "capacite :\nJusqu'à 40 - 100 m3\nPUISSANCE : 3 - 6 - 8 kW\nBÛCHES : 40 cm\nØ SORTIE CONDUIT : 150 mm\n"
            "SORTIE DE CONDUIT : dessus ou arrière\nDIMENSIONS (HxLxP) : 900 x 500 x 400 mm");
  // Index 16 is the last described Kesta record, as that group needs at least 17.
  EXPECT_EQ(info.catalogueModelsKesta[16].description, "DIMENSIONS (HxLxP) : 900 x 500 x 400 mm");
}

// One list of lines and what parseDescriptionLines must say about it.
struct LinesCase {
  const char* what;
  Json lines;
  const char* error;  // part of the message; empty: the lines are well formed
};

// GoogleTest finds this function by the type of its argument and uses it to name the case in its
// output.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.what; }

class DescriptionLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(DescriptionLines, AreCheckedLineByLine) {
  const LinesCase& c = GetParam();
  // The empty string stands for "accepted"; the other cases have to throw and fall through to the
  // code below.
  if (std::string(c.error).empty()) {
    EXPECT_NO_THROW((void)parseDescriptionLines(c.lines)) << c.what;
    return;
  }
  try {
    (void)parseDescriptionLines(c.lines);
    // Reached when no exception was thrown, which would otherwise pass unnoticed.
    ADD_FAILURE() << c.what << ": accepted";
  } catch (const ValueError& e) {
    // Compares part of the message, so a case fixes the reason and the place without the full
    // wording.
    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
  }
}

// The line that has to end a list, with at most the warm air line after it. Most cases append it
// so that they fail for their own reason and not for missing dimensions.
const Json kDims = {"DIMENSIONS (HxLxP)", "1 x 2 x 3 mm"};

// The first case lists the keys in their fixed order, and each line must come later in that order
// than the one before. A key used twice is therefore reported like one out of place: the second
// "PUISSANCE" at [1] "comes after" the first. The number in brackets is the index of the line at
// fault, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionLines,
    ::testing::Values(
        LinesCase{"every line in order",
                  lines({{"capacite", " 40 - 100 m3"},
                         {"PUISSANCE", "7 kW"},
                         {"RENDEMENT", "80 %"},
                         {"EMISSION DE CO", "0.1 %"},
                         {"BÛCHES", "50 cm", "ø"},
                         {"SORTIE CONDUIT", "150 mm"},
                         {"SORTIE CONDUITb", "180 mm"},
                         {"SORTIE CONDUITc", "200 mm"},
                         {"PRISE DAIR", "100 mm"},
                         {"SORTIE DE CONDUIT", "dessus"},
                         {"POIDS APPROX.", "120 kg"},
                         kDims,
                         {"DistributionAirchaud"}}),
                  ""},
        LinesCase{"the dimensions alone", lines({kDims}), ""}, LinesCase{"no lines", Json::array(), "non-empty list"},
        LinesCase{"not a list", Json("PUISSANCE : 7 kW"), "non-empty list"},
        LinesCase{"dimensions missing", lines({{"PUISSANCE", "7 kW"}}), "the last line is \"DIMENSIONS (HxLxP)\""},
        LinesCase{"unknown key", lines({{"PUISANCE", "7 kW"}, kDims}), "[0]: unknown label key \"PUISANCE\""},
        LinesCase{"out of order", lines({{"RENDEMENT", "80 %"}, {"PUISSANCE", "7 kW"}, kDims}),
                  "[1]: \"PUISSANCE\" comes after \"RENDEMENT\""},
        LinesCase{"twice", lines({{"PUISSANCE", "7 kW"}, {"PUISSANCE", "8 kW"}, kDims}),
                  "[1]: \"PUISSANCE\" comes after"},
        LinesCase{"logs without a flue diameter next", lines({{"BÛCHES", "50 cm"}, {"PRISE DAIR", "100 mm"}, kDims}),
                  "[0]: \"BÛCHES\" must be followed by a flue diameter line"},
        LinesCase{"consumption last but one", lines({{"CONSOMMATION HORAIRE", "1 kg/h"}, kDims}),
                  "\"CONSOMMATION HORAIRE\" must be followed by a flue diameter line"},
        LinesCase{"sign on another line", lines({{"PUISSANCE", "7 kW", "ø"}, kDims}), "takes no diameter sign"},
        LinesCase{"another sign", lines({{"BÛCHES", "50 cm", "o"}, {"SORTIE CONDUIT", "150 mm"}, kDims}),
                  "the diameter sign is"},
        LinesCase{"position word", lines({{"SORTIE DE CONDUIT", "arrière"}, kDims}), "the word key"},
        LinesCase{"heated volume without its space", lines({{"capacite", "40 - 100 m3"}, kDims}),
                  "starts with a space"},
        LinesCase{"a line break in a value", lines({{"PUISSANCE", "7\nkW"}, kDims}), "line break"},
        LinesCase{"an empty value", lines({{"PUISSANCE", ""}, kDims}), "empty value"},
        LinesCase{"a value missing", lines({{"PUISSANCE"}, kDims}), "needs a value"},
        LinesCase{"warm air before the end", lines({{"DistributionAirchaud"}, kDims}), "can only close"},
        LinesCase{"warm air with a value", lines({kDims, {"DistributionAirchaud", "oui"}}), "stands alone"},
        LinesCase{"a number for a text", lines({{"PUISSANCE", 7}, kDims}), "expected [\"KEY\", \"value\"]"}));

// ---------------------------------------------------------------- the country tables

struct ThumbnailCase {
  const char* pays;
  // Names one of the lists filled in the test below, and so the one button expected to be hidden.
  const char* hidden;  // "France", "US", "Spain", "Norvege" or "" for none
};

void PrintTo(const ThumbnailCase& c, std::ostream* os) { *os << "pays \"" << c.pays << "\""; }

// CatalogueTest is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second copy of the base class.
class ThumbnailCountry : public CatalogueTest, public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P(ThumbnailCountry, HidesTheListOfTheRange) {
  const ThumbnailCase& c = GetParam();
  auto* root = engine().createObject("Thumbnails");
  auto* triage = root->addComponent<TriageButtonCountry>();
  std::map<std::string, SceneObject*> buttons;
  // "Other" is put in no list and has to stay visible for each country.
  for (const char* list : {"France", "US", "Spain", "Norvege", "Other"}) {
    buttons[list] = engine().createObject(std::string("Button") + list, root);
  }
  triage->models_France = {buttons["France"]};
  triage->models_US = {buttons["US"]};
  triage->models_Spain = {buttons["Spain"]};
  triage->models_Norvege = {buttons["Norvege"]};
  // Set before the filter runs, as DeleteModelByCountry reads the country from there.
  TriageButtonCountry::setPays(engine(), c.pays);

  triage->DeleteModelByCountry();
  // Checks the visible buttons as well as the hidden one, so hiding a second list by mistake would
  // fail.
  for (const auto& [list, button] : buttons) {
    EXPECT_EQ(button->activeSelf(), list != c.hidden) << "pays \"" << c.pays << "\", list " << list;
  }
}

// Several countries share a list: Germany and Italia hide the one of France, Suede and England
// that of Norvege. The spelling must match exactly, so "france" and "Norway" hide nothing, like an
// unknown or empty country.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailCountry,
                         ::testing::Values(ThumbnailCase{"France", "France"}, ThumbnailCase{"Germany", "France"},
                                           ThumbnailCase{"Italia", "France"}, ThumbnailCase{"US", "US"},
                                           ThumbnailCase{"Spain", "Spain"}, ThumbnailCase{"Norvege", "Norvege"},
                                           ThumbnailCase{"Suede", "Norvege"}, ThumbnailCase{"England", "Norvege"},
                                           ThumbnailCase{"", ""}, ThumbnailCase{"Portugal", ""},
                                           ThumbnailCase{"france", ""}, ThumbnailCase{"Norway", ""}));

struct StepCase {
  const char* gamme;
  const char* list;  // the deletion list's single name, or "" when nothing is skipped
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << "gamme \"" << c.gamme << "\""; }

// Covers the names the browser passes over while stepping. This table is separate from that of the
// thumbnails and does not agree with it for each country.
class StepCountry : public CatalogueTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepCountry, SkipsTheNamesOfTheRangeOnly) {
  const StepCase& c = GetParam();
  SceneObject* obj = engine().createObject("InfoModels");
  obj->setActive(false);  // given its lists by hand, it must not look for a file
  auto* info = obj->addComponent<InfoModels>();
  info->deleteModelsName_FRANCE = {"FR"};
  info->deleteModelsName_US = {"US"};
  info->deleteModelsName_SPAIN = {"ES"};
  info->deleteModelsName_Germany = {"DE"};
  info->deleteModelsName_Norway = {"NO"};
  // Each name is in one list alone, so the names that are skipped show which list was chosen.
  for (const char* name : {"FR", "US", "ES", "DE", "NO"}) {
    EXPECT_EQ(info->isSkipped(c.gamme, name), std::string(name) == c.list) << c.gamme << " / " << name;
  }
  // Compared exactly, with case.
  EXPECT_FALSE(info->isSkipped(c.gamme, "fr"));
  // A country without a list gives null, which differs from a country whose list is empty.
  const auto* list = info->deletionListFor(c.gamme);
  if (std::string(c.list).empty()) {
    EXPECT_EQ(list, nullptr) << c.gamme;
  } else {
    ASSERT_NE(list, nullptr) << c.gamme;
    EXPECT_EQ(*list, std::vector<std::string>{c.list});
  }
}

// Germany has its own list here, while Italia and England have none, although each of these three
// hides thumbnails in the other table. Changing one table therefore does not change the other.
INSTANTIATE_TEST_SUITE_P(Cases, StepCountry,
                         ::testing::Values(StepCase{"France", "FR"}, StepCase{"US", "US"}, StepCase{"Spain", "ES"},
                                           StepCase{"Germany", "DE"}, StepCase{"Norvege", "NO"},
                                           StepCase{"Suede", "NO"}, StepCase{"Italia", ""}, StepCase{"England", ""},
                                           StepCase{"", ""}, StepCase{"Norway", ""}, StepCase{"FRANCE", ""}));

TEST_F(CatalogueTest, TheRangeIsReadFromThePreferenceAtStart) {
  // Stored before the component exists, so the country has to come from the preference and not
  // from setPays.
  prefs(engine()).setString(keys::gamme, "Suede");
  SceneObject* root = engine().createObject("Thumbnails");
  // Kept inactive until its lists are filled, so that it does not start with empty ones.
  root->setActive(false);
  auto* triage = root->addComponent<TriageButtonCountry>();
  SceneObject* nordic = engine().createObject("Nordic", root);
  SceneObject* french = engine().createObject("French", root);
  triage->models_Norvege = {nordic};
  triage->models_France = {french};
  root->setActive(true);
  EXPECT_TRUE(nordic->activeSelf());  // not before its first run
  test::frames(engine(), 1);
  EXPECT_EQ(TriageButtonCountry::pays(engine()), "Suede");
  // "Suede" uses the Norvege list, so the Nordic button is hidden and the French one stays.
  EXPECT_FALSE(nordic->activeSelf());
  EXPECT_TRUE(french->activeSelf());
}

// ---------------------------------------------------------------- category filters

class CategoryFilters : public CatalogueTest {
 protected:
  CategoryFilters() {
    root = engine().createObject("Container");
    for (const char* name : {"Wood", "Pellet", "Gas", "GasInsert", "Fireplace"}) {
      SceneObject* b = engine().createObject(name, root);
      marked.push_back(b->addComponent<ButtonMarked>());
      button[name] = b;
    }
    // The frame is a child of a thumbnail, so hiding "Wood" would also hide it from view; the
    // tests read its own active flag.
    selection = engine().createObject("Selection", button["Wood"]);
  }
  // Reads the flag of each button itself, so the state of the container has no part in the result.
  [[nodiscard]] std::set<std::string> shown() const {
    std::set<std::string> out;
    for (const auto& [name, b] : button) {
      if (b->activeSelf()) out.insert(name);
    }
    return out;
  }

  SceneObject* root = nullptr;
  SceneObject* selection = nullptr;
  std::vector<ButtonMarked*> marked;
  std::map<std::string, SceneObject*> button;
};

TEST_F(CategoryFilters, ShowGazThenShowAllKeepsTheRangeHidden) {
  auto* triage = root->addComponent<TriageButtonCountry>();
  for (ButtonMarked* m : marked) triage->allButton.emplace_back(m);
  // "GasInsert" is in the gas list and in the Norvege list, so the category would show it and the
  // country has to hide it again.
  triage->allButtonGaz = {button["Gas"], button["GasInsert"]};
  triage->allButtonBois = {button["Wood"]};
  triage->models_Norvege = {button["GasInsert"]};
  triage->selection = selection;
  TriageButtonCountry::setPays(engine(), "Norvege");

  triage->ShowGaz();
  // Two thumbnails are in the category and one of them is hidden by the country, which leaves
  // "Gas".
  EXPECT_EQ(shown(), (std::set<std::string>{"Gas"}));
  EXPECT_FALSE(selection->activeSelf());

  // Switched on again, so that the check below proves that ShowAll hides it too.
  selection->setActive(true);
  triage->ShowAll();
  // Five thumbnails less the one hidden for Norvege. The country step has to come after everything
  // has been shown, or "GasInsert" would be back.
  EXPECT_EQ(shown(), (std::set<std::string>{"Wood", "Pellet", "Gas", "Fireplace"}));
  EXPECT_FALSE(selection->activeSelf());

  triage->ShowBois();
  EXPECT_EQ(shown(), (std::set<std::string>{"Wood"}));
}

TEST_F(CategoryFilters, WithoutARangeEveryThumbnailComesBack) {
  auto* triage = root->addComponent<TriageButtonCountry>();
  for (ButtonMarked* m : marked) triage->allButton.emplace_back(m);
  triage->allButtonGranules = {button["Pellet"]};
  // Filled although no country is set, to show that a list has no effect until its country is
  // chosen.
  triage->models_France = {button["Wood"]};
  TriageButtonCountry::setPays(engine(), "");
  triage->ShowGranule();
  EXPECT_EQ(shown(), (std::set<std::string>{"Pellet"}));
  triage->ShowAll();
  EXPECT_EQ(shown().size(), 5u);
}

TEST_F(CategoryFilters, TriageButtonCollectsItsThumbnailsAtStartInactiveOnesIncluded) {
  button["Fireplace"]->setActive(false);
  // The filter sits outside the container, so it has to find the thumbnails through
  // containerButton and not among its own children.
  SceneObject* host = engine().createObject("Filters");
  auto* triage = host->addComponent<TriageButton>();
  triage->containerButton = root;
  triage->allButtonCheminee = {button["GasInsert"], button["Fireplace"]};
  triage->selection = selection;
  // The list is filled when the component starts, which takes a frame.
  test::frames(engine(), 1);
  ASSERT_EQ(triage->allButton.size(), 5u);
  // The thumbnails are collected in the order of the container's children, not by name.
  for (std::size_t i = 0; i < marked.size(); ++i) EXPECT_EQ(triage->allButton[i].get(), marked[i]);

  triage->ShowCheminee();
  // "Fireplace" was inactive before, so the filter switches thumbnails on as well as off.
  EXPECT_EQ(shown(), (std::set<std::string>{"GasInsert", "Fireplace"}));
  EXPECT_FALSE(selection->activeSelf());
  triage->ShowAll();
  EXPECT_EQ(shown().size(), 5u);  // no country step here
}

// ---------------------------------------------------------------- a damaged catalogue file

struct DamageCase {
  const char* what;
  // Changes a valid catalogue in one place, so the report can be traced to that place.
  std::function<void(Json&)> damage;
  const char* report;  // the diagnostic after "Catalogue catalogue/Catalogue.json: "
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedCatalogue : public CatalogueTest, public ::testing::WithParamInterface<DamageCase> {};

// Damage in one record costs the whole catalogue: the loader gives one report and fills none of
// the lists, so no part of the app works with half of the data.
TEST_P(DamagedCatalogue, IsReportedWithFileRecordAndFieldAndLeavesTheListsEmpty) {
  const DamageCase& c = GetParam();
  Json j = validCatalogue();
  c.damage(j);
  writeCatalogue(j);
  InfoModels& info = wake();
  test::frames(engine(), 2);  // the app goes on

  const auto d = diagnostics();
  // One line after two further frames: the report is not repeated while the app runs.
  ASSERT_EQ(d.size(), 1u) << c.what;
  const std::string prefix = "Catalogue catalogue/Catalogue.json: ";
  EXPECT_EQ(d[0].substr(0, prefix.size()), prefix) << d[0];
  // Each case gives the part after the prefix: the list, the index from 0, the nameShort when
  // there is one, and the field.
  EXPECT_NE(d[0].find(c.report), std::string::npos) << c.what << "\n  reported: " << d[0];
  for (const auto* list :
       {&info.catalogueModels, &info.catalogueModelsMirel, &info.catalogueModelsOvra, &info.catalogueModelsKesta}) {
    EXPECT_TRUE(list->empty()) << c.what;
  }
  // These lists are intact in most cases, but they stay empty along with the records.
  for (const auto* list : {&info.deleteModelsName_FRANCE, &info.deleteModelsName_US, &info.deleteModelsName_SPAIN,
                           &info.deleteModelsName_Germany, &info.deleteModelsName_Norway}) {
    EXPECT_TRUE(list->empty()) << c.what;
  }
  // "O1" is in the Norway list of the valid file, so a true here would mean that the list had been
  // kept.
  EXPECT_FALSE(info.isSkipped("Norvege", "O1"));
}

// The reports can be followed from validCatalogue(). Erasing Kesta record 16 leaves 16 records
// where 17 are needed. Renaming record 5 to "D4" clashes with record 4. "O0" to "O6" are the seven
// Ovra records, so a list with all of them would leave the browser nothing to show. Without a
// nameShort, the record is given by its index alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCatalogue,
    ::testing::Values(
        DamageCase{"a wrong type", [](Json& j) { j["catalogueModelsMirel"][3]["nameLong"] = 12; },
                   "catalogueModelsMirel[3] (\"M3\"): nameLong: expected a string, found 12"},
        DamageCase{"an unknown group", [](Json& j) { j["catalogueModelsMirel"][3]["gamme"] = "mireI"; },
                   "catalogueModelsMirel[3] (\"M3\"): gamme: unknown value \"mireI\""},
        DamageCase{"a flag written as text", [](Json& j) { j["catalogueModelsKesta"][4]["isPeletModel"] = "yes"; },
                   "catalogueModelsKesta[4] (\"K4\"): isPeletModel: expected true or false"},
        DamageCase{"a required field missing", [](Json& j) { j["catalogueModelsOvra"][2].erase("nameLong"); },
                   "catalogueModelsOvra[2] (\"O2\"): nameLong: missing"},
        DamageCase{"a required field empty", [](Json& j) { j["catalogueModels"][7]["namePrefabInstallToLoad"] = ""; },
                   "catalogueModels[7] (\"D7\"): namePrefabInstallToLoad: empty"},
        DamageCase{"no name at all", [](Json& j) { j["catalogueModels"][9].erase("nameShort"); },
                   "catalogueModels[9]: nameShort: missing"},
        DamageCase{"an unknown field", [](Json& j) { j["catalogueModels"][4]["nameshort"] = "x"; },
                   "catalogueModels[4] (\"D4\"): unknown field \"nameshort\" of Models"},
        DamageCase{"a list too short", [](Json& j) { j["catalogueModelsKesta"].erase(16); },
                   "catalogueModelsKesta: 16 records, at least 17 needed"},
        DamageCase{"a record in the wrong list", [](Json& j) { j["catalogueModelsKesta"][0]["gamme"] = "dolvik"; },
                   "catalogueModelsKesta[0] (\"K0\"): gamme: \"dolvik\" in the \"kesta\" list"},
        DamageCase{"a variant viewer's record missing",
                   [](Json& j) { j["catalogueModelsMirel"][2]["nameShort"] = "58-4"; },
                   "catalogueModelsMirel: no record \"58-3\""},
        DamageCase{"a name twice in a group", [](Json& j) { j["catalogueModels"][5]["nameShort"] = "D4"; },
                   "catalogueModels[5] (\"D4\"): nameShort: also the name of record 4"},
        DamageCase{"a malformed description",
                   [](Json& j) {
                     // "PRISE DAIR" is a known key in its right order, so the one fault is that
                     // "BÛCHES" has no flue diameter next. The message of the line parser is
                     // placed behind the record and the index of the line.
                     j["catalogueModels"][6]["descriptionLines"] =
                         lines({{"BÛCHES", "50 cm"}, {"PRISE DAIR", "100 mm"}, kDims});
                   },
                   "catalogueModels[6] (\"D6\"): descriptionLines[0]: \"BÛCHES\" must be followed by a flue"},
        DamageCase{"a described record without lines",
                   [](Json& j) { j["catalogueModelsOvra"][6].erase("descriptionLines"); },
                   "catalogueModelsOvra[6] (\"O6\"): descriptionLines: missing"},
        DamageCase{"lines past the described records",
                   [](Json& j) { j["catalogueModels"][80]["descriptionLines"] = lines({kDims}); },
                   "catalogueModels[80] (\"D80\"): descriptionLines: only the first 80 records"},
        DamageCase{"a missing material",
                   [](Json& j) { j["catalogueModels"][3]["modelMaterial"][1]["asset"] = "Materials/Nope"; },
                   "catalogueModels[3] (\"D3\"): modelMaterial: [1]: missing asset \"Materials/Nope\""},
        DamageCase{"a swatch short", [](Json& j) { j["catalogueModels"][3]["colorModelVignette"].erase(1); },
                   "catalogueModels[3] (\"D3\"): colorModelVignette: 1 swatches for 2 materials"},
        DamageCase{"a bad colour", [](Json& j) { j["catalogueModels"][3]["colorModelVignette"][0] = "red"; },
                   "catalogueModels[3] (\"D3\"): colorModelVignette: [0]: expected \"#RRGGBB\""},
        DamageCase{"a web sheet without its address", [](Json& j) { j["catalogueModels"][8]["ficheWeb"] = true; },
                   "catalogueModels[8] (\"D8\"): adresseFicheWeb: empty while ficheWeb is set"},
        DamageCase{"a deletion entry naming nothing", [](Json& j) { j["deleteModelsName_US"] = {"ZZ"}; },
                   "deleteModelsName_US[0]: \"ZZ\" is the nameShort of no record"},
        DamageCase{"a deletion list of a whole group",
                   [](Json& j) { j["deleteModelsName_Norway"] = {"O0", "O1", "O2", "O3", "O4", "O5", "O6"}; },
                   "deleteModelsName_Norway: skips every record of catalogueModelsOvra"},
        DamageCase{"a deletion list missing", [](Json& j) { j.erase("deleteModelsName_SPAIN"); },
                   "deleteModelsName_SPAIN: missing"},
        DamageCase{"an unknown key", [](Json& j) { j["catalogueModelsOvr"] = Json::array(); },
                   "unknown key \"catalogueModelsOvr\""},
        DamageCase{"a scene reference",
                   [](Json& j) {
                     // Scene templates accept {"ref": ...} in a field, but a catalogue record
                     // belongs to no scene, so it takes an asset path or null.
                     j["catalogueModels"][2]["logoGamme"] = {{"ref", "Logo"}};
                   },
                   "catalogueModels[2] (\"D2\"): logoGamme: expected {\"asset\": \"path\"} or null"}));

TEST_F(CatalogueTest, AMissingOrUnreadableFileIsReportedTheSameWay) {
  // An empty text stands for a file that is not written at all.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Catalogue catalogue/Catalogue.json: no such file"},
      {"{\"catalogueModels\": [", "Catalogue catalogue/Catalogue.json: [json.exception.parse_error"},
  };
  for (const auto& [text, report] : cases) {
    // Each case gets its own folder and platform, so the diagnostics hold one case at a time. The
    // fixture lends its type registry.
    test::TempDir folder;
    if (*text) folder.write("catalogue/Catalogue.json", text);
    HeadlessPlatform::Options o;
    o.assetsDir = folder.path();
    o.dataDir = folder.path() / "data";
    HeadlessPlatform p(reg, o);
    auto* info = p.engine().createObject("InfoModels")->addComponent<InfoModels>();
    p.frames(2);
    const auto d = p.engine().diagnostics().lines();
    ASSERT_EQ(d.size(), 1u) << report;
    // Compares the start alone, because the rest of a parse error is worded by the JSON library.
    EXPECT_EQ(d[0].substr(0, std::string(report).size()), report);
    EXPECT_TRUE(info->catalogueModels.empty());
  }
}

TEST_F(CatalogueTest, ListsGivenByTheSceneAreNotReplaced) {
  writeCatalogue(validCatalogue());
  SceneObject* obj = engine().createObject("InfoModels");
  // Inactive until the list is set; otherwise the component would wake and read the file first.
  obj->setActive(false);
  auto* info = obj->addComponent<InfoModels>();
  Models own;
  own.nameShort = "Own";
  info->catalogueModelsOvra = {own};
  obj->setActive(true);
  EXPECT_TRUE(diagnostics().empty());
  // One list given by hand is enough to stop the load. The file on disk is valid, so this list
  // would have 81 records if it had been read.
  EXPECT_TRUE(info->catalogueModels.empty());
  ASSERT_EQ(info->catalogueModelsOvra.size(), 1u);
  EXPECT_EQ(info->catalogueModelsOvra[0].nameShort, "Own");
}

// ---------------------------------------------------------------- document addresses

struct AddressCase {
  const char* website;
  const char* address;
  const char* expected;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << "\"" << c.website << "\" + \"" << c.address << "\""; }

// Needs no engine, as the rule works on two strings.
class AddressRule : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressRule, JoinsRelativeAddressesWithOneSlash) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(resolveAddress(c.website, c.address), c.expected) << c.website << " + " << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressRule,
    ::testing::Values(
        AddressCase{"https://www.dolvik.example", "docs/a.pdf", "https://www.dolvik.example/docs/a.pdf"},
        AddressCase{"https://www.dolvik.example/", "docs/a.pdf", "https://www.dolvik.example/docs/a.pdf"},
        AddressCase{"https://www.dolvik.example", "/docs/a.pdf", "https://www.dolvik.example/docs/a.pdf"},
        AddressCase{"https://www.dolvik.example//", "//docs/a.pdf", "https://www.dolvik.example/docs/a.pdf"},
        AddressCase{"https://www.dolvik.example/fr", "produits/x", "https://www.dolvik.example/fr/produits/x"},
        AddressCase{"https://www.dolvik.example", "https://cdn.example/a.pdf", "https://cdn.example/a.pdf"},
        AddressCase{"https://www.dolvik.example", "http://old.example/a", "http://old.example/a"},
        AddressCase{"https://www.dolvik.example", "", ""}, AddressCase{"", "docs/a.pdf", "docs/a.pdf"},
        AddressCase{"https://www.dolvik.example", "docs/a.pdf?from=https://x",
                    "https://www.dolvik.example/docs/a.pdf?from=https://x"}));

TEST_F(CatalogueTest, AddressesAreJoinedToTheWebSiteOnLoad) {
  writeCatalogue(validCatalogue());
  // Set before wake(), since the addresses are joined while the file is loaded. The slash at the
  // end meets one address that starts with a slash and one that does not.
  engine().services().find<Settings>()->set("website", "https://www.dolvik.example/");
  InfoModels& info = wake();
  ASSERT_TRUE(diagnostics().empty()) << diagnostics().front();
  EXPECT_EQ(info.catalogueModels[0].adresseFicheWeb, "https://www.dolvik.example/produits/d0");
  EXPECT_EQ(info.catalogueModels[0].adressePDF, "https://www.dolvik.example/docs/d0.pdf");
  EXPECT_EQ(info.catalogueModels[0].adresseVueEclatePDF, "");
  EXPECT_EQ(info.catalogueModels[1].adressePDF, "https://docs.example/d1.pdf");
  // With a web site set, the load has nothing to mention in the log.
  EXPECT_FALSE(engine().log().anyContains("Catalogue"));
}

TEST_F(CatalogueTest, WithoutAWebSiteAddressesStayRelativeWithOneLogLine) {
  writeCatalogue(validCatalogue());
  // Replaces the platform's settings with an empty set, so "website" is not there.
  engine().services().provide<Settings>(std::make_shared<Settings>());
  InfoModels& info = wake();
  EXPECT_TRUE(diagnostics().empty());
  EXPECT_EQ(info.catalogueModels[0].adresseFicheWeb, "/produits/d0");
  EXPECT_EQ(info.catalogueModels[0].adressePDF, "docs/d0.pdf");
  EXPECT_EQ(info.catalogueModels[1].adressePDF, "https://docs.example/d1.pdf");
  const auto& log = engine().log().lines();
  // Record 0 alone has two relative addresses, so the message is given once for the load and not
  // once for each address.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Catalogue"); }), 1);
  EXPECT_TRUE(
      engine().log().contains("Catalogue: no \"website\" setting, the web-sheet and PDF addresses stay relative"));
}

TEST_F(CatalogueTest, RecordsKeepTheirAssetsAndDefaults) {
  writeCatalogue(validCatalogue());
  InfoModels& info = wake();
  ASSERT_TRUE(diagnostics().empty()) << diagnostics().front();
  // "D2" sets none of the flags in the file, so these are the defaults of Models. Two of them are
  // true: the air and the connection buttons are there unless a record says otherwise.
  const Models& plain = info.catalogueModels[2];
  EXPECT_FALSE(plain.ficheWeb);
  EXPECT_FALSE(plain.hasMultipleColor);
  EXPECT_TRUE(plain.hasAirButton);
  EXPECT_FALSE(plain.hasButtonHabillage);
  EXPECT_TRUE(plain.hasRaccordButton);
  EXPECT_FALSE(plain.isPeletModel);
  EXPECT_EQ(info.catalogueModelsKesta[0].gamme, Gamme::kesta);
  EXPECT_EQ(groupKey(info.catalogueModelsKesta[0].gamme), "kesta");
  const Models& colours = info.catalogueModels[3];
  ASSERT_EQ(colours.modelMaterial.size(), 2u);
  // The JSON of the material has no name, so "Ivory" comes from the file name. Index 1 also shows
  // that the order of the file is kept.
  EXPECT_EQ(colours.modelMaterial[1]->name, "Ivory");
  // The swatch "#6E1423" is stored as fractions: 0x6E is 110, and 110 / 255 is about 0.431.
  EXPECT_NEAR(colours.colorModelVignette[0].r, 0x6E / 255.0f, 1e-6);
  EXPECT_EQ(info.groupList("mirel"), &info.catalogueModelsMirel);
  // Group keys are compared with case, and an unknown one gives null.
  EXPECT_EQ(info.groupList("Mirel"), nullptr);
}

TEST(GammeNames, AreTheGroupKeys) {
  EXPECT_EQ(groupKey(Gamme::dolvik), "dolvik");
  EXPECT_EQ(groupKey(Gamme::mirel), "mirel");
  EXPECT_EQ(groupKey(Gamme::ovra), "ovra");
  EXPECT_EQ(groupKey(Gamme::kesta), "kesta");
  EXPECT_EQ(gammeOfKey("ovra"), Gamme::ovra);
  EXPECT_EQ(gammeOfKey("Ovra"), std::nullopt);
  // The value of a Gamme serves as an index into kDescribedRecords, so the order of the four must
  // not change.
  EXPECT_EQ(static_cast<int>(Gamme::kesta), 3);
}

// ---------------------------------------------------------------- the committed data

class CommittedCatalogue : public ::testing::Test {
 protected:
  CommittedCatalogue() {
    registerAllTypes(reg);
    HeadlessPlatform::Options o;
    o.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
    o.dataDir = data.path() / "data";
    platform = std::make_unique<HeadlessPlatform>(reg, o);
  }
  Engine& engine() { return platform->engine(); }

  TypeRegistry reg;
  test::TempDir data;
  std::unique_ptr<HeadlessPlatform> platform;
};

TEST_F(CommittedCatalogue, LoadsWithEveryCheckPassed) {
  // The checks below search the descriptions for label keys, which a translation would replace.
  engine().services().provide<TextLookup>(std::shared_ptr<TextLookup>());  // labels read as their keys
  auto* info = engine().createObject("InfoModels")->addComponent<InfoModels>();
  const auto& d = engine().diagnostics().lines();
  ASSERT_TRUE(d.empty()) << d.front();
  for (Gamme g : kAllGammes) {
    const auto& list = info->groupList(g);
    ASSERT_GE(list.size(), kDescribedRecords[static_cast<std::size_t>(g)]) << groupKey(g);
    // Stops at the described records, since those after them need no description lines.
    for (std::size_t i = 0; i < kDescribedRecords[static_cast<std::size_t>(g)]; ++i) {
      EXPECT_NE(list[i].description.find(" : "), std::string::npos) << groupKey(g) << " " << i;
      ASSERT_TRUE(list[i].logoGamme) << list[i].nameShort;
      // Reads the size of the texture, so a logo that is named but has no picture fails.
      EXPECT_GT(list[i].logoGamme->texture->width, 0);
      // Holds in both directions: a pellet model must list its tank volume, and a model that lists
      // one must be marked as a pellet model.
      EXPECT_EQ(list[i].isPeletModel, list[i].description.find("VOLUME DU RESERVOIR : ") != std::string::npos)
          << list[i].nameShort;
      // The same for the air button: it is there exactly when the description has an air inlet
      // line.
      EXPECT_EQ(!list[i].hasAirButton, list[i].description.find("PRISE DAIR : ") == std::string::npos)
          << list[i].nameShort;
    }
  }
  auto mirel740 = std::find_if(info->catalogueModelsMirel.begin(), info->catalogueModelsMirel.end(),
                               [](const Models& m) { return m.nameShort == "740"; });
  ASSERT_NE(mirel740, info->catalogueModelsMirel.end());
  EXPECT_TRUE(mirel740->hasMultipleColor);
  ASSERT_FALSE(mirel740->modelMaterial.empty());
  EXPECT_EQ(mirel740->modelMaterial.size(), mirel740->colorModelVignette.size());
  // The first swatch must have the colour of the first material, so what the user picks is what
  // the model shows.
  EXPECT_EQ(mirel740->modelMaterial[0]->color, mirel740->colorModelVignette[0]);
}

TEST_F(CommittedCatalogue, ThumbnailsFollowTheListsAndTheRangePolicy) {
  // The catalogue is loaded first; the diagnostics read after the thumbnails are made then cover
  // both.
  SceneObject* infoObject = engine().createObject("InfoModels");
  auto* info = infoObject->addComponent<InfoModels>();
  SceneObject* thumbs = engine().instantiate("ui/CatalogueThumbnails");
  const auto& d = engine().diagnostics().lines();
  ASSERT_TRUE(d.empty()) << d.front();
  ASSERT_NE(thumbs, nullptr);
  EXPECT_EQ(thumbs->name(), "CatalogueThumbnails");
  EXPECT_EQ(thumbs->layer(), 5);
  auto* triage = thumbs->getComponent<TriageButtonCountry>();
  ASSERT_NE(triage, nullptr);
  // The filter refers to its own object as the container, so the reference in the template has to
  // lead to this instance.
  EXPECT_EQ(triage->containerButton.get(), thumbs);

  // Thumbnail n of a group shows the record at level n.
  std::map<const SceneObject*, const Models*> recordOf;
  std::size_t total = 0;
  for (Gamme g : kAllGammes) {
    const auto& list = info->groupList(g);
    std::string key = groupKey(g);
    // "mirel" becomes "Mirel", for the container named "ContainerBoutonMirel".
    key[0] = static_cast<char>(std::toupper(key[0]));
    SceneObject* container = thumbs->find("ContainerBouton" + key);
    ASSERT_NE(container, nullptr) << key;
    // The count must match exactly, because a thumbnail finds its record by its position: one too
    // few or too many would shift the records shown.
    ASSERT_EQ(container->childCount(), list.size()) << key;
    for (std::size_t i = 0; i < list.size(); ++i) {
      SceneObject* b = container->child(i);
      ASSERT_NE(b->getComponent<ButtonMarked>(), nullptr);
      ASSERT_NE(b->find("image"), nullptr);
      EXPECT_EQ(b->find("Text")->getComponent<Text>()->text, list[i].nameShort) << key << " " << i;
      // Points into the lists of the catalogue, so those must not be reloaded or changed while the
      // map is in use.
      recordOf[b] = &list[i];
    }
    total += list.size();
  }
  EXPECT_EQ(triage->allButton.size(), total);

  // The category lists hold the thumbnails whose flags say so.
  const std::pair<const std::vector<Ref<SceneObject>>*, bool ButtonMarked::*> categories[] = {
      {&triage->allButtonBois, &ButtonMarked::poelebois},
      {&triage->allButtonGranules, &ButtonMarked::poelegranule},
      {&triage->allButtonGaz, &ButtonMarked::poelegaz},
      {&triage->allButtonCheminee, &ButtonMarked::cheminee}};
  // The count and the flags are compared together. A list with a wrong thumbnail fails on the
  // flag, and one that lacks a marked thumbnail fails on the count.
  for (const auto& [list, flag] : categories) {
    EXPECT_FALSE(list->empty());
    std::size_t flagged = 0;
    for (const auto& b : triage->allButton) flagged += (b.get()->*flag) ? 1 : 0;
    EXPECT_EQ(list->size(), flagged);
    for (const auto& o : *list) EXPECT_TRUE(o->getComponent<ButtonMarked>()->*flag) << o->path();
  }
  // Ties the thumbnail's category to the catalogue: a button in the pellet list must show a pellet
  // model.
  for (const auto& o : triage->allButtonGranules) EXPECT_TRUE(recordOf[o.get()]->isPeletModel) << o->path();
  for (const auto& o : triage->allButtonGaz) EXPECT_FALSE(recordOf[o.get()]->hasAirButton) << o->path();

  // A range hides the thumbnails of the models its browser passes over.
  const std::pair<const std::vector<Ref<SceneObject>>*, const std::vector<std::string>*> ranges[] = {
      {&triage->models_France, &info->deleteModelsName_FRANCE},
      {&triage->models_US, &info->deleteModelsName_US},
      {&triage->models_Spain, &info->deleteModelsName_SPAIN},
      {&triage->models_Norvege, &info->deleteModelsName_Norway}};
  // Compared as sets of names, so neither the order nor a name shared by several thumbnails
  // matters. The German list is not among them: the thumbnails have no list for that country and
  // use the French one.
  for (const auto& [thumbnails, names] : ranges) {
    std::set<std::string> shownNames;
    for (const auto& o : *thumbnails) shownNames.insert(recordOf[o.get()]->nameShort);
    EXPECT_EQ(shownNames, std::set<std::string>(names->begin(), names->end()));
  }
  // No gas model in Norway.
  for (const auto& o : triage->allButtonGaz) {
    // Asks the browser's rule and not the thumbnail list, so a gas model added without an entry in
    // the Norway list fails here.
    EXPECT_TRUE(info->isSkipped("Norvege", recordOf[o.get()]->nameShort)) << o->path();
  }
}

}  // namespace
}  // namespace dolvik::app
