/*
 * Checks how words and numbers become phoneme strings, and how a vocabulary becomes a JSGF grammar
 * with its pronouncing dictionary. Where several readings are allowed, the tests look for the
 * wanted ones with has(), so further readings do not fail them; an EXPECT_EQ on a list allows no
 * others. Tests that need a Lexicon fill their own, so no entry passes from one to another. The
 * last test reads the catalogue in the source tree.
 */
#include "platform/speech/vocabulary.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace dolvik::speech {
namespace {

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(SpeechVocabulary, NumbersAreReadAsModelNumbersAre) {
  Lexicon none;
  struct Case {
    const char* digits;
    std::vector<std::string> want;
  };
  // "310" may be said as 3 and 10, as three hundred ten, or digit by digit; a leading zero as in
  // "06" may be "oh", "zero" or silent.
  const Case cases[] = {
      {"8", {"EY T"}},
      {"12", {"T W EH L V", "W AH N T UW"}},
      {"45", {"F AO R T IY F AY V"}},
      {"310", {"TH R IY T EH N", "TH R IY HH AH N D R AH D T EH N", "TH R IY W AH N Z IH R OW"}},
      {"405", {"F AO R OW F AY V"}},
      {"06", {"OW S IH K S", "Z IH R OW S IH K S", "S IH K S"}},
      {"1200", {"T W EH L V HH AH N D R AH D", "W AH N TH AW Z AH N D T UW HH AH N D R AH D"}},
      {"1000", {"W AH N TH AW Z AH N D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const auto got = readNumber(none, c.digits);
    for (const auto& w : c.want) EXPECT_TRUE(has(got, w)) << w;
  }
}

TEST(SpeechVocabulary, WordsComeFromTheDictionaryOrAreSpelledByRules) {
  Lexicon lexicon;
  lexicon.add("nova", "N OW V AH");
  lexicon.add("pi", "P AY");
  EXPECT_EQ(pronounce(lexicon, "nova"), std::vector<std::string>{"N OW V AH"});
  // A short word may be a spelled reference as well.
  EXPECT_TRUE(has(pronounce(lexicon, "pi"), "P AY"));
  // The names of the letters P and I, one after the other.
  EXPECT_TRUE(has(pronounce(lexicon, "pi"), "P IY AY"));
  // Unknown names by rule: j as y, a final e as a schwa, doubled consonants once.
  EXPECT_EQ(pronounce(lexicon, "fjell"), std::vector<std::string>{"F Y EH L"});
  EXPECT_EQ(pronounce(lexicon, "hytte"), std::vector<std::string>{"HH IH T AH"});
  EXPECT_TRUE(has(pronounce(lexicon, "bjørn"), "B Y OW R N"));
  // Letters and digits together, and a dash said or not.
  EXPECT_TRUE(has(pronounce(lexicon, "f700"), "EH F S EH V AH N HH AH N D R AH D"));
  EXPECT_TRUE(has(pronounce(lexicon, "58-3"), "F IH F T IY EY T TH R IY"));
  EXPECT_TRUE(has(pronounce(lexicon, "58-3"), "F IH F T IY EY T D AE SH TH R IY"));
  EXPECT_TRUE(pronounce(lexicon, "").empty());
}

TEST(SpeechVocabulary, FoldingKeepsTheLettersOfTheCatalogue) {
  EXPECT_EQ(foldToAscii("Bjørn"), "bjorn");
  EXPECT_EQ(foldToAscii("Låg"), "lag");
  EXPECT_EQ(foldToAscii("réalité"), "realite");
  // Unlike foldToAscii, lowering keeps the letter itself: Ø becomes ø, not o.
  EXPECT_EQ(lowerLatin("DØ 45 P"), "dø 45 p");
  EXPECT_EQ(lowerLatin("Høy"), "høy");
}

TEST(SpeechVocabulary, TheGrammarHoldsThePhrasesAsTheCatalogueWritesThem) {
  Lexicon lexicon;
  lexicon.add("gyro", "JH AY R OW");
  Vocabulary v;
  v.commands = {"gyro", "3d"};
  v.brands = {"Dolvik"};
  // One name comes twice and must be listed once; the other holds "|", which separates
  // alternatives in JSGF and would split it in two.
  v.models = {"Bjørn 8", "DØ 45 P", "Bjørn 8", "58-3", "Bad|Name"};
  const Grammar g = buildGrammar(v, lexicon);
  EXPECT_NE(g.jsgf.find("<command> = gyro | 3d;"), std::string::npos) << g.jsgf;
  EXPECT_NE(g.jsgf.find("<brand> = dolvik;"), std::string::npos) << g.jsgf;
  EXPECT_NE(g.jsgf.find("<model> = bjørn 8 | dø 45 p | 58-3;"), std::string::npos) << g.jsgf;
  EXPECT_NE(g.jsgf.find("public <phrase> = <command> [<command>] | [<brand>] <model>;"), std::string::npos) << g.jsgf;
  // The rejected name is reported in its lowered form.
  EXPECT_EQ(g.unpronounceable, std::vector<std::string>{"bad|name"});
  EXPECT_NE(g.dictionary.find("bjørn B Y OW R N\n"), std::string::npos) << g.dictionary;
  // "(2)" marks a second pronunciation of the same word, here because the dash may be said or left
  // out.
  EXPECT_NE(g.dictionary.find("58-3(2) "), std::string::npos) << g.dictionary;
  EXPECT_NE(g.dictionary.find("3d TH R IY D IY\n"), std::string::npos) << g.dictionary;
}

TEST(SpeechVocabulary, TheCatalogueGivesItsShortNamesInGroupOrder) {
  const auto names = catalogueShortNames(std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets/catalogue/Catalogue.json");
  // Stops the test here on a short list, since front() on an empty vector is undefined.
  ASSERT_GT(names.size(), 100u);
  EXPECT_EQ(names.front(), "Bjørn 8");
  EXPECT_TRUE(has(names, "Linea 80"));
  EXPECT_TRUE(catalogueShortNames("/nonexistent/Catalogue.json").empty());
}

}  // namespace
}  // namespace dolvik::speech
