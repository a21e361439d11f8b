/*
 * Tests the translated texts from the CSV parser up to a running scene. Tables are first loaded
 * from strings, to check quoting, escapes, fallback and the reporting of damaged lines, and then
 * from asset folders through the headless platform, where problems become engine diagnostics. One
 * test reads the app's real table from the source tree and demands every listed key in four
 * languages. The last loads a small scene twice, with its two text-setting components in either
 * order, to show that the language is settled before either fetches a text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/photo/personnaliser_photo.hpp"
#include "app/shell/traductions.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_table.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// The blank line and the one starting with # define nothing, which leaves five keys. A doubled
// backslash here is a single one in the file, so the parser sees a backslash followed by n and has
// to turn it into a line break itself.
const char* kTable =
    "key,FR,EN,IT,SP\n"
    "# comment\n"
    "\n"
    "fermer,Fermer,Close,Chiudi,Cerrar\n"
    "\"Comment ça marche ?\",Comment ça marche ?,How it works,Come funziona,Cómo funciona\n"
    "quoted,\"Oui, \"\"maintenant\"\"\",\"Yes, \"\"now\"\"\",,\n"
    "lines,Ligne 1\\nLigne 2,Line 1\\nLine 2 \\\\ end,,\n"
    "frOnly,Seulement,,,\n";

TEST(TextTable, ReadsQuotingEscapesAndFallsBackToEnglishThenTheKey) {
  TextTable t;
  t.loadText(kTable, "texts/t.csv");
  EXPECT_TRUE(t.problems().empty());
  EXPECT_EQ(t.keyCount(), 5u);
  // English is the language before any call to setLanguage.
  EXPECT_EQ(t.language(), "EN");
  EXPECT_EQ(t.get("fermer"), "Close");
  t.setLanguage("FR");
  EXPECT_EQ(t.get("fermer"), "Fermer");
  EXPECT_EQ(t.get("Comment ça marche ?"), "Comment ça marche ?");
  EXPECT_EQ(t.get("quoted"), "Oui, \"maintenant\"");
  EXPECT_EQ(t.get("lines"), "Ligne 1\nLigne 2");
  t.setLanguage("IT");
  EXPECT_EQ(t.get("quoted"), "Yes, \"now\"");  // no Italian text: English
  EXPECT_EQ(t.get("lines"), "Line 1\nLine 2 \\ end");
  EXPECT_EQ(t.get("frOnly"), "frOnly");  // neither Italian nor English: the key
  EXPECT_EQ(t.get("absent"), "absent");
  // Unlike get, has looks at the one language asked for and does not fall back, so it can tell a
  // missing translation from one that English covers.
  EXPECT_TRUE(t.has("frOnly", "FR"));
  EXPECT_FALSE(t.has("frOnly", "EN"));
}

TEST(TextTable, SkipsDamagedLinesWithTheirLineAndKeepsTheRest) {
  struct Case {
    std::string line;
    std::string problem;
  };
  // One kind of damage for each case. The line defining fermer again is well formed in itself and
  // is refused because the line above it already holds that key.
  const std::vector<Case> cases = {
      {"short,Court,Short", "3 cells where the header has 5"},
      {"long,a,b,c,d,e", "6 cells where the header has 5"},
      {"open,\"Ouvert,Open,Aperto,Abierto", "unclosed quote"},
      {",Vide,Empty,Vuoto,Vacío", "empty key"},
      {"fermer,Encore,Again,Ancora,Otra", "key \"fermer\" already defined"},
      {"esc,a\\tb,x,y,z", "unknown escape \\t"},
      {"mid,a\"b,x,y,z", "a quote inside an unquoted cell"},
      {"after,\"a\"b,x,y,z", "text after a closing quote"},
  };
  for (const auto& c : cases) {
    TextTable t;
    t.loadText("key,FR,EN,IT,SP\nfermer,Fermer,Close,Chiudi,Cerrar\n" + c.line + "\nok,Oui,Yes,Sì,Sí\n",
               "texts/bad.csv");
    ASSERT_EQ(t.problems().size(), 1u) << c.line;
    EXPECT_EQ(t.problems()[0].file, "texts/bad.csv");
    EXPECT_EQ(t.problems()[0].line, 3) << c.line;
    EXPECT_NE(t.problems()[0].what.find(c.problem), std::string::npos) << c.line << ": " << t.problems()[0].what;
    EXPECT_EQ(t.get("fermer"), "Close") << c.line;  // the first definition stays
    EXPECT_EQ(t.get("ok"), "Yes") << c.line;        // and the lines after it are read
  }
}

TEST(TextTable, HeaderProblems) {
  TextTable noKey;
  // Without a key column no row can be filed under a name, so the header is the one problem
  // reported and the row below adds neither a key nor a second problem.
  noKey.loadText("FR,EN\nfermer,Close\n", "texts/a.csv");
  ASSERT_EQ(noKey.problems().size(), 1u);
  EXPECT_EQ(noKey.problems()[0].line, 1);
  EXPECT_EQ(noKey.keyCount(), 0u);

  TextTable unknown;  // an unknown column is reported and ignored, the others are read
  unknown.loadText("key,FR,DE,EN\nfermer,Fermer,Schließen,Close\n", "texts/b.csv");
  ASSERT_EQ(unknown.problems().size(), 1u);
  EXPECT_NE(unknown.problems()[0].what.find("\"DE\""), std::string::npos);
  // The German column was dropped, so asking for DE finds no text and gives the English one.
  unknown.setLanguage("DE");
  EXPECT_EQ(unknown.get("fermer"), "Close");
  unknown.setLanguage("FR");
  EXPECT_EQ(unknown.get("fermer"), "Fermer");

  TextTable empty;
  empty.loadText("# nothing\n", "texts/c.csv");
  ASSERT_EQ(empty.problems().size(), 1u);
  EXPECT_EQ(empty.problems()[0].what, "no header line");
}

TEST(TextTable, TheHeadlessPlatformReportsADamagedFileAndKeepsWhatItRead) {
  test::TempDir assets;
  assets.write("texts/a.csv", "key,FR,EN,IT,SP\nfermer,Fermer,Close,Chiudi,Cerrar\n");
  // This file differs from the first in its line ends, CRLF, and in having a single language
  // column. Both files feed one lookup, and the key before the damaged line has to survive.
  assets.write("texts/b.csv", "key,EN\r\nannuler,Cancel\r\nbroken,\"Oops\r\n");
  assets.write("texts/notes.txt", "not a table");
  TypeRegistry reg;
  app::registerAllTypes(reg);
  HeadlessPlatform::Options options;
  options.assetsDir = assets.path();
  options.dataDir = assets.path() / "data";
  HeadlessPlatform platform(reg, options);
  auto* lookup = platform.engine().services().find<TextLookup>();
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup->get("fermer"), "Close");
  EXPECT_EQ(lookup->get("annuler"), "Cancel");
  const auto& diagnostics = platform.engine().diagnostics().lines();
  // Exactly one line is expected, so the .txt file in the same folder must not be parsed as a
  // table: it would add problems of its own.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0], "Text table texts/b.csv:3: unclosed quote");
}

TEST(Traductions, LanguageNamesMapToCodesAndEverythingElseToEnglish) {
  // The match is exact, including case: "French" gives FR while "french" falls to EN like an
  // unsupported language.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"French", "FR"}, {"English", "EN"},    {"Italian", "IT"}, {"Spanish", "SP"},
      {"German", "EN"}, {"Portuguese", "EN"}, {"french", "EN"},  {"", "EN"},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(app::languageCode(name), code) << name;
}

// Every key that the scenes and the other components use has a text in the four languages.
TEST(Traductions, TheAppsTableHasEveryKeyInEveryLanguage) {
  TextTable table;
  table.loadFolder(std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets/texts");
  // Each problem is its own failure, so one run lists every damaged line with its place in the
  // file.
  for (const auto& p : table.problems()) ADD_FAILURE() << p.file << ":" << p.line << ": " << p.what;
  // The macro lists are expanded with DOLVIK_KEY reduced to the key and a comma, so their keys run
  // on into the strings written out below.
  std::vector<std::string> keys = {
#define DOLVIK_KEY(member, key) key,
      DOLVIK_TEXTS_MAIN(DOLVIK_KEY) DOLVIK_TEXTS_MENU_INTRO(DOLVIK_KEY) DOLVIK_TEXTS_MENU_FIRSTUSE(DOLVIK_KEY)
#undef DOLVIK_KEY
          "alerteUser01",
      "alerteUser02",
      "alerteUser03",
      "alerteUser04",
      "alerteUser05",
      "alerteUser06",
      "alerteUser07",
      "hauteur2",
      "misesituationEmail",
      "comparateur",
      "editerModele",
      "photoSauvegardee",
      "PARLEZ MAINTENANT",
      "ECOUTE EN COURS",
      "RECHERCHE EN COURS",
      "No Match founded",
      "capacite",
      "Jusqu'à",
      "PUISSANCE",
      "RENDEMENT",
      "EMISSION DE CO",
      "BÛCHES",
      "VOLUME DU RESERVOIR",
      "CONSOMMATION HORAIRE",
      "SORTIE CONDUIT",
      "SORTIE CONDUITb",
      "SORTIE CONDUITc",
      "PRISE DAIR",
      "SORTIE DE CONDUIT",
      "dessus ou arrière",
      "dessus",
      "POIDS APPROX.",
      "DIMENSIONS (HxLxP)",
      "DistributionAirchaud"};
  // The last term, 34, is the number of strings written out above. The total of 286 counts
  // entries, not distinct keys, and must change whenever a key is added or removed; it catches a
  // list that has lost entries, which the loop below could not notice.
  EXPECT_EQ(keys.size(), 223u + 12u + 17u + 34u);
  for (const auto& key : keys) {
    // Asks has rather than get, because get would hide a missing translation behind the English
    // text.
    for (const char* code : {"FR", "EN", "IT", "SP"}) EXPECT_TRUE(table.has(key, code)) << key << " in " << code;
  }
}

// A text fetched while a scene starts is in the language of that start even when its component
// comes before the scene's Traductions, which no scene of the app can be rearranged to show.
TEST(Traductions, TheSceneStartLanguageHoldsForEveryComponentWhateverTheOrder) {
  const std::string panel =
      R"({"name": "Panel", "components": [{"type": "PersonnaliserPhoto", "fields": {"hauteurText": {"ref": "Label"}}}]})";
  const std::string texts =
      R"({"name": "Texts", "components": [{"type": "Traductions", "fields": {"voirCatalogue": {"ref": "Title"}}}]})";
  // The two labels come first in the scene in both runs, so just the order of the components that
  // write to them changes.
  const std::string shown = R"({"name": "Label", "components": [{"type": "Text"}]},
                               {"name": "Title", "components": [{"type": "Text"}]})";
  for (const bool panelFirst : {true, false}) {
    SCOPED_TRACE(panelFirst ? "the panel first" : "the texts first");
    test::TempDir assets;
    assets.write("scenes/build.json", R"({"scenes": ["Scene"]})");
    assets.write("scenes/Scene.json", R"({"objects": [)" + shown + ", " + (panelFirst ? panel : texts) + ", " +
                                          (panelFirst ? texts : panel) + "]}");
    assets.write("texts/t.csv",
                 "key,FR,EN,IT,SP\nhauteur2,Votre taille,Your height,La tua altezza,Su estatura\n"
                 "voirCatalogue,Voir le catalogue,View the catalogue,Vedi il catalogo,Ver el catálogo\n");
    TypeRegistry reg;
    app::registerAllTypes(reg);
    HeadlessPlatform::Options options;
    options.assetsDir = assets.path();
    options.dataDir = assets.path() / "data";
    HeadlessPlatform platform(reg, options);
    Engine& engine = platform.engine();
    // Stands for the device's language, which languageCode turns into FR.
    engine.services().find<SystemInfo>()->language = "French";
    // As left by a language picked by hand in the scene before.
    engine.services().find<TextLookup>()->setLanguage("IT");

    // The lookup still says IT at this point. If a component fetched its text before the start
    // language was set, its label would read "La tua altezza" or "Vedi il catalogo".
    engine.loadScene("Scene");
    platform.frame();
    // The streamed part is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(engine.diagnostics().lines().empty()) << engine.diagnostics().lines().front();
    EXPECT_EQ(engine.services().find<TextLookup>()->language(), "FR");
    // The table supplies just "Votre taille"; the component adds the separator and the height,
    // which this scene does not set.
    EXPECT_EQ(engine.findAny("Label")->getComponent<Text>()->text, "Votre taille : 175cm");
    EXPECT_EQ(engine.findAny("Title")->getComponent<Text>()->text, "Voir le catalogue");
  }
}

}  // namespace
}  // namespace dolvik
