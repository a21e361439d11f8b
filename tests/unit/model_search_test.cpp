// The model search's text rules (lower-casing, white space) and its matching over the group
// lists: order, unanchored regular expressions, and texts that are no valid expression.

#include "app/catalogue/model_search.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/catalogue/loader_script_object_new.hpp"
#include "app/catalogue/models.hpp"

namespace dolvik::app {
namespace {

struct TextCase {
  const char* text;
  const char* pattern;
};

class SearchPatternTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SearchPatternTest, IsLowerCasedAndJoined) {
  EXPECT_EQ(searchPattern(GetParam().text), GetParam().pattern) << GetParam().text;
}

const TextCase kTexts[] = {
    {"  BJØRN   12 ", "bjørn12"},
    {"Poêle À Bois", "poêleàbois"},
    {"Låg 6 G", "låg6g"},
    {"DØ 45 P", "dø45p"},
    {"ÉÈÊËÇŒÆ", "éèêëçœæ"},
    {"STRAẞE", "straße"},
    {"İ", "i"},
    {"ΩΜΈΓΑ", "ωμέγα"},
    {"ПЕЧЬ ЁЖ", "печьёж"},
    {"ＡＢ", "ａｂ"},
    // Every kind of white space: controls, no-break, em and ideographic spaces, and the rest.
    {"a\tb\nc\vd\fe\rf", "abcdef"},
    {"no\u00A0break\u2003em\u3000x", "nobreakemx"},
    {"x\u0085y\u2028z\u202Fw", "xyzw"},
    // The whole text is lower-cased, escapes of an expression included.
    {"Glo (6|8) \\S", "glo(6|8)\\s"},
    {"", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, SearchPatternTest, ::testing::ValuesIn(kTexts));

TEST(SearchPattern, KeepsMalformedBytes) {
  const std::string bad = std::string("\xFF") + "A B" + "\xC3";  // a stray byte, a cut-off sequence
  EXPECT_EQ(searchPattern(bad), std::string("\xFF") + "ab" + "\xC3");
  EXPECT_EQ(lowerCase("\xED\xA0\x80X"), "\xED\xA0\x80x");  // an encoded surrogate is no character
}

TEST(ReplaceAllWhiteSpaces, RemovesWhiteSpaceOnly) {
  EXPECT_EQ(LoaderScriptObjectNew::ReplaceAllWhiteSpaces(" Bjørn  8\t P\n"), "Bjørn8P");
  EXPECT_EQ(removeWhiteSpace("A\u00A0B"), "AB");
  EXPECT_EQ(lowerCase("Bjørn 8 P"), "bjørn 8 p");
}

Models record(std::string referenceSearch) {
  Models m;
  m.referenceSearch = std::move(referenceSearch);
  return m;
}

using Found = std::pair<std::size_t, std::size_t>;

struct MatchCase {
  const char* pattern;
  std::optional<Found> found;  // list, level
  bool invalid = false;
};

class FindModelTest : public ::testing::TestWithParam<MatchCase> {
 protected:
  std::vector<Models> dolvik{record("Poêle dolvik Bjørn 8"), record("Poêle dolvik Bjørn 10")};
  std::vector<Models> mirel{record("Poêle Mirel 740"), record("Poêle Mirel 740 P")};
  std::vector<Models> kesta{record("Poêle à granulés KESTA Nova 9 Air")};
  // No Ovra list: it is passed over.
  SearchLists lists{&dolvik, &mirel, nullptr, &kesta};
};

TEST_P(FindModelTest, FindsTheFirstMatchInListOrder) {
  const MatchCase& c = GetParam();
  std::string error;
  const auto match = findModel(lists, c.pattern, &error);
  ASSERT_EQ(match.has_value(), c.found.has_value()) << c.pattern;
  if (match) {
    EXPECT_EQ(match->list, c.found->first) << c.pattern;
    EXPECT_EQ(match->level, c.found->second) << c.pattern;
    EXPECT_EQ(match->record, &(*lists[match->list])[match->level]);
  }
  EXPECT_EQ(!error.empty(), c.invalid) << c.pattern << ": " << error;
}

const MatchCase kPatterns[] = {
    {"bjørn8", Found{0, 0}},
    {"bjørn1", Found{0, 1}},
    {"poêle", Found{0, 0}},
    {"740", Found{1, 0}},
    {"740p", Found{1, 1}},
    {"^poêlemirel", Found{1, 0}},
    {"air$", Found{3, 0}},
    {"nova(9|11)air", Found{3, 0}},
    {"(?P<n>nova)9", Found{3, 0}},
    {"bjørn[0-9]{2}", Found{0, 1}},
    {"", Found{0, 0}},
    // Record texts are made the same way as patterns, so capitals and spaces in a pattern
    // never match.
    {"Bjørn8", std::nullopt},
    {"bjørn 8", std::nullopt},
    {"zzz", std::nullopt},
    {"740$x", std::nullopt},
    // Not valid expressions: nothing found.
    {"(", std::nullopt, true},
    {"bjørn[", std::nullopt, true},
    {"a{2,1}", std::nullopt, true},
    {"*bjørn", std::nullopt, true},
    {"(?<=dolvik)bjørn", std::nullopt, true},
    {"(a)\\1", std::nullopt, true},
    {"x{1001}", std::nullopt, true},
    {"\xFF", std::nullopt, true},
};

INSTANTIATE_TEST_SUITE_P(Patterns, FindModelTest, ::testing::ValuesIn(kPatterns));

// Keys made once give what making them at each search gives.
TEST(SearchIndex, FindsWhatTheSearchFinds) {
  std::vector<Models> dolvik{record("Poêle dolvik Bjørn 8"), record("Poêle dolvik Bjørn 10")};
  std::vector<Models> mirel{record("Poêle Mirel 740"), record("Poêle Mirel 740 P")};
  std::vector<Models> kesta{record("Poêle à granulés KESTA Nova 9 Air")};
  const SearchLists lists{&dolvik, &mirel, nullptr, &kesta};
  SearchIndex index;
  index.rebuild(lists);
  for (const MatchCase& c : kPatterns) {
    std::string fresh, kept;
    const auto a = findModel(lists, c.pattern, &fresh);
    const auto b = index.find(lists, c.pattern, &kept);
    ASSERT_EQ(a.has_value(), b.has_value()) << c.pattern;
    if (a) {
      EXPECT_EQ(a->record, b->record) << c.pattern;
    }
    EXPECT_EQ(fresh, kept) << c.pattern;
  }
}

TEST(SearchIndex, FollowsRecordsChangedSinceItsKeysWereMade) {
  std::vector<Models> dolvik{record("Poêle dolvik Bjørn 8"), record("Poêle dolvik Bjørn 10")};
  SearchLists lists{&dolvik, nullptr, nullptr, nullptr};
  SearchIndex index;
  index.rebuild(lists);
  ASSERT_TRUE(index.find(lists, "bjørn10"));
  EXPECT_EQ(index.find(lists, "bjørn10")->level, 1u);

  dolvik[1].referenceSearch = "Poêle dolvik Ask 7";
  EXPECT_FALSE(index.find(lists, "bjørn10"));
  ASSERT_TRUE(index.find(lists, "ask7"));
  EXPECT_EQ(index.find(lists, "ask7")->level, 1u);

  dolvik.push_back(record("Poêle dolvik Fjell 6"));
  ASSERT_TRUE(index.find(lists, "fjell"));
  EXPECT_EQ(index.find(lists, "fjell")->level, 2u);

  dolvik.erase(dolvik.begin());
  EXPECT_FALSE(index.find(lists, "bjørn8"));
  ASSERT_TRUE(index.find(lists, "ask7"));
  EXPECT_EQ(index.find(lists, "ask7")->level, 0u);

  // Many changes: the keys' old bytes are let go on the way.
  for (int i = 0; i < 300; ++i) {
    dolvik[0].referenceSearch = "Poêle dolvik Ask " + std::to_string(i);
    const auto match = index.find(lists, "ask" + std::to_string(i) + "$");
    ASSERT_TRUE(match) << i;
    EXPECT_EQ(match->level, 0u) << i;
  }

  std::vector<Models> other{record("Poêle Mirel 740")};
  lists[0] = &other;
  EXPECT_FALSE(index.find(lists, "ask"));
  ASSERT_TRUE(index.find(lists, "740"));
  EXPECT_EQ(index.find(lists, "740")->record, &other[0]);
}

TEST(FindModel, WithoutListsFindsNothing) {
  const SearchLists none{nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(findModel(none, "").has_value());
}

}  // namespace
}  // namespace dolvik::app
