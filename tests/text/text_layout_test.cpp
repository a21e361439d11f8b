#include "platform/text/text_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/value.hpp"
#include "platform/text/font.hpp"

namespace dolvik {
namespace {

struct Box {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  void add(const Rect& r) {
    minX = std::min(minX, r.x);
    minY = std::min(minY, r.y);
    maxX = std::max(maxX, r.x + r.width);
    maxY = std::max(maxY, r.y + r.height);
  }
};

Box boxOf(const std::vector<GlyphQuad>& quads) {
  Box b;
  for (const GlyphQuad& q : quads) b.add(q.screen);
  return b;
}

TextRun run(std::string_view text, int size, int alignment = 0, bool wrap = true) {
  TextRun r;
  r.text = text;
  r.fontSize = size;
  r.alignment = alignment;
  r.wrap = wrap;
  return r;
}

// Coverage summed over the atlas pixels a quad's uv covers, and over its top and bottom rows.
struct Coverage {
  int total = 0;
  int topRow = 0;
  int bottomRow = 0;
};

Coverage coverage(const ImageView& atlas, const GlyphQuad& q) {
  const int x0 = static_cast<int>(std::lround(q.uv.x * static_cast<float>(atlas.width)));
  const int y0 = static_cast<int>(std::lround(q.uv.y * static_cast<float>(atlas.height)));
  const int w = static_cast<int>(std::lround(q.uv.width * static_cast<float>(atlas.width)));
  const int h = static_cast<int>(std::lround(q.uv.height * static_cast<float>(atlas.height)));
  Coverage c;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const int v = atlas.pixels[y * atlas.width + x];
      c.total += v;
      if (y == y0) c.bottomRow += v;
      if (y == y0 + h - 1) c.topRow += v;
    }
  }
  return c;
}

// Quads grouped by line (the same bitmap bottom is not enough: "y" hangs lower), top line first.
std::vector<std::vector<GlyphQuad>> linesOf(const std::vector<GlyphQuad>& quads, float lineHeight) {
  std::map<int, std::vector<GlyphQuad>, std::greater<>> byLine;
  for (const GlyphQuad& q : quads) {
    byLine[static_cast<int>(std::floor((q.screen.y + q.screen.height) / lineHeight))].push_back(q);
  }
  std::vector<std::vector<GlyphQuad>> out;
  for (auto& [key, line] : byLine) out.push_back(line);
  return out;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  TextLayout text;
};

TEST(TextFont, MissingOrBrokenFontFileIsAValueErrorNamingTheFile) {
  const std::filesystem::path missing = "/nonexistent/fonts/Nothing.ttf";
  try {
    TextLayout t(missing);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
  const std::filesystem::path notAFont = std::filesystem::temp_directory_path() / "dolvik_text_not_a_font.ttf";
  std::ofstream(notAFont) << "not a font";
  try {
    TextLayout t(notAFont);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find(notAFont.string()), std::string::npos) << e.what();
  }
  std::filesystem::remove(notAFont);
}

TEST(TextFont, SpecialLettersHaveGlyphsAndALetterOutsideTheFontHasNone) {
  text::Font font(TextLayout::defaultFontFile());
  std::vector<text::ShapedGlyph> glyphs;
  for (const char* letter : {"Ø", "é", "ñ", "ß", "€", "²", "ç", "à", "¿", "¡", "«", "…"}) {
    font.shape(letter, 24, glyphs);
    ASSERT_EQ(glyphs.size(), 1u) << letter;
    EXPECT_NE(glyphs[0].glyph, 0u) << letter;
    EXPECT_GT(glyphs[0].advance, 0.0f) << letter;
  }
  // DejaVu Sans has no CJK: the check above can tell a missing letter.
  font.shape("漢", 24, glyphs);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].glyph, 0u);
}

TEST(TextFont, EveryTextOfTheFourLanguagesHasItsGlyphs) {
  text::Font font(TextLayout::defaultFontFile());
  std::vector<text::ShapedGlyph> glyphs;
  int files = 0;
  int lines = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets/texts")) {
    if (entry.path().extension() != ".csv") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    // Whole lines: every text of every language, with the keys and separators besides.
    while (std::getline(in, line)) {
      ++number;
      if (line.empty()) continue;
      ++lines;
      font.shape(line, 20, glyphs);
      for (const text::ShapedGlyph& g : glyphs) {
        EXPECT_NE(g.glyph, 0u) << entry.path().filename().string() << ":" << number << " at byte " << g.cluster << ": "
                               << line.substr(g.cluster, 4);
      }
    }
  }
  EXPECT_GE(files, 4);
  EXPECT_GT(lines, 100);
}

TEST_F(TextLayoutTest, SpecialLettersDrawFromTheAtlasRightWayUp) {
  const ImageView before = text.atlas();
  EXPECT_TRUE(before.valid());
  EXPECT_EQ(before.channels, 1);
  const std::vector<GlyphQuad> quads = text.layout(run("Ø"
                                                       "é"
                                                       "ñ"
                                                       "ß"
                                                       "€"
                                                       "Â"
                                                       "²",
                                                       32),
                                                   Rect{0, 0, 400, 100});
  ASSERT_EQ(quads.size(), 7u);
  const ImageView atlas = text.atlas();
  for (const GlyphQuad& q : quads) {
    EXPECT_GT(coverage(atlas, q).total, 0);
    EXPECT_GE(q.uv.x, 0.0f);
    EXPECT_GE(q.uv.y, 0.0f);
    EXPECT_LE(q.uv.x + q.uv.width, 1.0f);
    EXPECT_LE(q.uv.y + q.uv.height, 1.0f);
    // The bitmap's size on screen is its size in the atlas: one texel a pixel.
    EXPECT_FLOAT_EQ(q.screen.width, q.uv.width * static_cast<float>(atlas.width));
    EXPECT_FLOAT_EQ(q.screen.height, q.uv.height * static_cast<float>(atlas.height));
  }
  // "T": its bar is the top row, its stem alone the bottom row, with v = 0 at the bottom.
  const std::vector<GlyphQuad> t = text.layout(run("T", 40), Rect{0, 0, 100, 100});
  ASSERT_EQ(t.size(), 1u);
  const Coverage c = coverage(text.atlas(), t[0]);
  EXPECT_GT(c.topRow, 3 * c.bottomRow);
}

TEST_F(TextLayoutTest, WrapsAtSpacesWithinTheRectWidth) {
  const int size = 20;
  const float width = text.measure("alpha beta", size).x + 2.0f;
  const Rect rect{50, 100, width, 400};
  const std::vector<GlyphQuad> quads = text.layout(run("alpha beta gamma delta", size), rect);
  const float lineHeight = text.measure("x", size).y;
  const auto lines = linesOf(quads, lineHeight);
  // One quad a letter: "alpha beta" / "gamma" / "delta" or "gamma delta" would give 9, 10.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 9u);
  std::size_t letters = 0;
  for (const auto& line : lines) letters += line.size();
  EXPECT_EQ(letters, 19u);
  const float gammaDelta = text.measure("gamma delta", size).x;
  EXPECT_EQ(lines.size(), gammaDelta <= width ? 2u : 3u);
  for (const GlyphQuad& q : quads) {
    EXPECT_GE(q.screen.x, rect.x);
    EXPECT_LE(q.screen.x + q.screen.width, rect.x + rect.width + 1.0f);  // ink may pass the advance by a pixel
  }
}

TEST_F(TextLayoutTest, KeepsFrenchPunctuationWithItsWord) {
  const int size = 20;
  const float lineHeight = text.measure("x", size).y;
  // "Bonjour madame" fits, " :" does not: the colon takes "madame" with it to the next line.
  const Rect colon{0, 0, text.measure("Bonjour madame", size).x + 2.0f, 400};
  auto lines = linesOf(text.layout(run("Bonjour madame : oui", size), colon), lineHeight);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 7u);
  // Nor a break after the opening guillemet.
  const Rect quote{0, 0, text.measure("Le mot \u00ab", size).x + 2.0f, 400};
  lines = linesOf(text.layout(run("Le mot \u00ab feu \u00bb", size), quote), lineHeight);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 5u);
}

TEST_F(TextLayoutTest, BreaksAWordWiderThanTheRectBetweenLettersAndKeepsEveryLetter) {
  const Rect rect{0, 0, 60, 600};
  const std::string word = "Wunderbarerweise";
  const std::vector<GlyphQuad> quads = text.layout(run(word, 20), rect);
  EXPECT_EQ(quads.size(), word.size());
  const auto lines = linesOf(quads, text.measure("x", 20).y);
  EXPECT_GE(lines.size(), 3u);
  for (const GlyphQuad& q : quads) EXPECT_LE(q.screen.x + q.screen.width, rect.width + 1.0f);
}

TEST_F(TextLayoutTest, NewLinesBreakAndWrapOffKeepsOneLine) {
  const float lineHeight = text.measure("x", 20).y;
  const Rect narrow{0, 0, 40, 300};
  EXPECT_EQ(linesOf(text.layout(run("one\ntwo", 20, 0, false), Rect{0, 0, 400, 300}), lineHeight).size(), 2u);
  EXPECT_EQ(linesOf(text.layout(run("one\n\ntwo", 20, 0, false), Rect{0, 0, 400, 300}), lineHeight).size(), 2u);
  const std::vector<GlyphQuad> unwrapped = text.layout(run("one two three four", 20, 0, false), narrow);
  EXPECT_EQ(linesOf(unwrapped, lineHeight).size(), 1u);
  EXPECT_GT(boxOf(unwrapped).maxX, narrow.width * 2);
  // measure: the widest line, both lines' height.
  const Vec2 one = text.measure("one", 20);
  const Vec2 both = text.measure("one\nthree", 20);
  EXPECT_FLOAT_EQ(both.x, text.measure("three", 20).x);
  EXPECT_GT(both.y, one.y * 1.8f);
}

TEST_F(TextLayoutTest, EachAlignmentPutsTheBlockInItsPlace) {
  const int size = 20;
  const Rect rect{100, 200, 400, 300};
  const float top = rect.y + rect.height;
  const float right = rect.x + rect.width;
  for (int alignment = 0; alignment < 9; ++alignment) {
    SCOPED_TRACE(alignment);
    const std::vector<GlyphQuad> quads = text.layout(run("Hxy Hxy\nHHH", size, alignment), rect);
    ASSERT_EQ(quads.size(), 9u);
    const Box b = boxOf(quads);
    EXPECT_GE(b.minX, rect.x);
    EXPECT_LE(b.maxX, right);
    EXPECT_GE(b.minY, rect.y);
    EXPECT_LE(b.maxY, top);
    switch (alignment % 3) {
      case 0:
        EXPECT_LE(b.minX - rect.x, 3.0f);
        break;
      case 1:
        EXPECT_NEAR((b.minX + b.maxX) * 0.5f, rect.x + rect.width * 0.5f, 2.0f);
        break;
      default:
        EXPECT_LE(right - b.maxX, 3.0f);
        break;
    }
    // Ink lies a little inside the line box: the space above the capitals, below the "y".
    switch (alignment / 3) {
      case 0:
        EXPECT_LE(top - b.maxY, 0.3f * size);
        break;
      case 1:
        EXPECT_NEAR((b.minY + b.maxY) * 0.5f, rect.y + rect.height * 0.5f, 0.2f * size);
        break;
      default:
        EXPECT_LE(b.minY - rect.y, 0.3f * size);
        break;
    }
  }
  // Lines of one block align each on its own: centred "HHH" sits in the middle of the wider line.
  const std::vector<GlyphQuad> centred = text.layout(run("Hxy Hxy Hxy\nH", size, 1), rect);
  const GlyphQuad& h = centred.back();
  EXPECT_NEAR(h.screen.x + h.screen.width * 0.5f, rect.x + rect.width * 0.5f, 2.0f);
}

TEST_F(TextLayoutTest, LinesOutsideTheRectAreDropped) {
  const int size = 20;
  const float lineHeight = text.measure("x", size).y;
  // Room for two lines of three; the line lengths tell which stay.
  const Rect rect{0, 0, 300, lineHeight * 2.2f};
  for (auto [alignment, kept] : {std::pair{0, 3u}, {3, 2u}, {6, 5u}}) {
    SCOPED_TRACE(alignment);
    const std::vector<GlyphQuad> quads = text.layout(run("A\nBB\nCCC", size, alignment), rect);
    EXPECT_EQ(quads.size(), kept);
    for (const GlyphQuad& q : quads) {
      EXPECT_GE(q.screen.y, rect.y - 1.0f);
      EXPECT_LE(q.screen.y + q.screen.height, rect.y + rect.height + 1.0f);
    }
  }
  EXPECT_TRUE(text.layout(run("AAA", size), Rect{0, 0, 300, 2}).empty());
}

TEST_F(TextLayoutTest, AtlasRevisionChangesOnlyWhenANewGlyphEnters) {
  const Rect rect{0, 0, 500, 100};
  const std::uint64_t id = text.atlas().id;
  EXPECT_NE(id, 0u);
  std::uint64_t revision = text.atlas().revision;
  text.layout(run("abc", 20), rect);
  EXPECT_NE(text.atlas().revision, revision);
  revision = text.atlas().revision;
  // The same glyphs again, in another order, with a space and a new line (no ink): no change.
  text.layout(run("cab", 20), rect);
  text.layout(run("a b\nc", 20), rect);
  text.measure("abcdefgh", 20);
  EXPECT_EQ(text.atlas().revision, revision);
  text.layout(run("abcd", 20), rect);
  EXPECT_NE(text.atlas().revision, revision);
  revision = text.atlas().revision;
  text.layout(run("abc", 21), rect);  // a new size is a new glyph
  EXPECT_NE(text.atlas().revision, revision);
  EXPECT_EQ(text.atlas().id, id);
  TextLayout other;
  EXPECT_NE(other.atlas().id, id);
}

TEST_F(TextLayoutTest, ManySizesInTurnLayOutAsTheFirstTime) {
  const Rect rect{0, 0, 500, 200};
  const std::vector<GlyphQuad> before = text.layout(run("Größe", 20), rect);
  // An animated size: more sizes than the font keeps at once.
  for (int size = 21; size < 90; ++size) ASSERT_EQ(text.layout(run("Größe", size), rect).size(), 5u);
  const std::vector<GlyphQuad> after = text.layout(run("Größe", 20), rect);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].screen, before[i].screen) << i;
}

TEST_F(TextLayoutTest, AdvancesArePositiveAndGrowAlongALineWithKerning) {
  const std::vector<GlyphQuad> quads = text.layout(run("AVATAR Wave Tôt, ¿año?", 30), Rect{0, 0, 1000, 100});
  ASSERT_EQ(quads.size(), 19u);
  for (std::size_t i = 1; i < quads.size(); ++i) EXPECT_GT(quads[i].screen.x, quads[i - 1].screen.x) << i;
  text::Font font(TextLayout::defaultFontFile());
  std::vector<text::ShapedGlyph> glyphs;
  font.shape("AVATAR Wave", 30, glyphs);
  for (const text::ShapedGlyph& g : glyphs) EXPECT_GT(g.advance, 0.0f);
  // "AV" kerned: closer than the two letters apart.
  EXPECT_LT(text.measure("AV", 30).x, text.measure("A", 30).x + text.measure("V", 30).x - 1.0f);
}

TEST_F(TextLayoutTest, AtlasGrowsKeepingItsGlyphsAndRefillsWhenFull) {
  const Rect rect{0, 0, 4000, 400};
  const std::vector<GlyphQuad> first = text.layout(run("T", 20), rect);
  ASSERT_EQ(first.size(), 1u);
  const int height = text.atlas().height;
  const int slotY = static_cast<int>(std::lround(first[0].uv.y * static_cast<float>(height)));
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  text.layout(run(alphabet, 120), rect);
  ASSERT_GT(text.atlas().height, height);
  // Grown: the "T" stays in its pixels, its uv follow the new height.
  const std::uint64_t revision = text.atlas().revision;
  const std::vector<GlyphQuad> again = text.layout(run("T", 20), rect);
  EXPECT_EQ(text.atlas().revision, revision);
  EXPECT_EQ(static_cast<int>(std::lround(again[0].uv.y * static_cast<float>(text.atlas().height))), slotY);
  EXPECT_GT(coverage(text.atlas(), again[0]).total, 0);

  // Large sizes until the atlas is full and starts again: each run still finds its glyphs.
  for (int size = 150; size < 170; ++size) {
    const std::vector<GlyphQuad> quads = text.layout(run(alphabet, size), rect);
    ASSERT_EQ(quads.size(), alphabet.size()) << size;
    const ImageView atlas = text.atlas();
    EXPECT_LE(atlas.height, 2048);
    for (const GlyphQuad& q : quads) EXPECT_GT(coverage(atlas, q).total, 0) << size;
  }
  // The small "T" was dropped with the rest, and comes back.
  const std::uint64_t beforeT = text.atlas().revision;
  text.layout(run("T", 20), rect);
  EXPECT_NE(text.atlas().revision, beforeT);
}

TEST_F(TextLayoutTest, EmptyOrDegenerateRunsGiveNoQuads) {
  EXPECT_TRUE(text.layout(run("", 20), Rect{0, 0, 100, 100}).empty());
  EXPECT_TRUE(text.layout(run("abc", 0), Rect{0, 0, 100, 100}).empty());
  EXPECT_TRUE(text.layout(run("   ", 20), Rect{0, 0, 100, 100}).empty());
  EXPECT_EQ(text.measure("", 20), Vec2(0.0f));
  // Invalid UTF-8 still lays out (as replacement characters), never a crash.
  EXPECT_FALSE(text.layout(run("a\xff\xfe b", 20), Rect{0, 0, 100, 100}).empty());
}

}  // namespace
}  // namespace dolvik
