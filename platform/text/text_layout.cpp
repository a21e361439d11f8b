#include "platform/text/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <unordered_map>

#include "platform/text/font.hpp"
#include "platform/text/glyph_atlas.hpp"

namespace dolvik {

namespace {

constexpr int kAtlasWidth = 1024;
constexpr int kAtlasInitialHeight = 256;
constexpr int kAtlasMaxHeight = 2048;
// Larger sizes are drawn at this one, so that a glyph always fits the atlas's width.
constexpr int kMaxFontSize = 512;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A glyph in the atlas at one size; `ink` false for blanks (spaces), which take no room.
struct AtlasGlyph {
  text::GlyphAtlas::Slot slot;
  int left = 0;
  int top = 0;
  bool ink = false;
};

// Glyphs of one line: a range of Impl::glyphs, the pen at its first glyph, and its advance
// without trailing spaces.
struct Line {
  std::size_t first = 0;
  std::size_t end = 0;
  float startX = 0.0f;
  float width = 0.0f;
};

// Glyphs sharing one cluster: the smallest unit a line break keeps together.
struct Cluster {
  std::size_t first = 0;
  std::size_t end = 0;
  float x0 = 0.0f;  // pen before and after it
  float x1 = 0.0f;
  bool space = false;
  // French spacing: no break between a word and the ":", "?", "»" after it, nor after "«".
  bool keepAfterSpace = false;
  bool keepBeforeSpace = false;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

struct Placed {
  Vec2 origin;  // the bitmap's bottom left on screen
  text::GlyphAtlas::Slot slot;
};

}  // namespace

struct TextLayout::Impl {
  explicit Impl(const std::filesystem::path& file)
      : font(file), atlas(kAtlasWidth, kAtlasInitialHeight, kAtlasMaxHeight) {}

  text::Font font;
  text::GlyphAtlas atlas;
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphCache;
  // Scratch of one call, kept to spare allocations.
  std::vector<text::ShapedGlyph> shaped;
  std::vector<text::ShapedGlyph> glyphs;
  std::vector<float> pens;  // the pen before each glyph, from its paragraph's start
  std::vector<Cluster> clusters;
  std::vector<Line> lines;
  std::vector<Placed> placed;

  void breakLines(std::string_view text, int px, bool wrap, float maxWidth);
  void breakParagraph(std::string_view paragraph, int px, bool wrap, float maxWidth);
  // Null when the atlas is full.
  const AtlasGlyph* glyph(std::uint32_t index, int px);
};

namespace {

int clampFontSize(int fontSize) { return std::min(fontSize, kMaxFontSize); }

}  // namespace

void TextLayout::Impl::breakLines(std::string_view text, int px, bool wrap, float maxWidth) {
  glyphs.clear();
  pens.clear();
  lines.clear();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view paragraph = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    breakParagraph(paragraph, px, wrap, maxWidth);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

void TextLayout::Impl::breakParagraph(std::string_view paragraph, int px, bool wrap, float maxWidth) {
  const std::size_t base = glyphs.size();
  font.shape(paragraph, px, shaped);
  float pen = 0.0f;
  for (const text::ShapedGlyph& g : shaped) {
    glyphs.push_back(g);
    pens.push_back(pen);
    pen += g.advance;
  }

  clusters.clear();
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    if (i == 0 || shaped[i].cluster != shaped[i - 1].cluster) {
      const std::uint32_t at = shaped[i].cluster;
      Cluster c{base + i, base + i, pens[base + i], pens[base + i]};
      c.space = startsWith(paragraph, at, " ");
      c.keepAfterSpace =
          at < paragraph.size() && (std::string_view(":;!?").find(paragraph[at]) != std::string_view::npos ||
                                    startsWith(paragraph, at, "\u00bb"));
      c.keepBeforeSpace = startsWith(paragraph, at, "\u00ab");
      clusters.push_back(c);
    }
    Cluster& c = clusters.back();
    c.end = base + i + 1;
    c.x1 += shaped[i].advance;
  }

  const std::size_t n = clusters.size();
  auto emit = [&](std::size_t from, std::size_t to) {
    while (to > from && clusters[to - 1].space) --to;
    if (to == from) {
      lines.push_back({base, base, 0.0f, 0.0f});
      return;
    }
    lines.push_back(
        {clusters[from].first, clusters[to - 1].end, clusters[from].x0, clusters[to - 1].x1 - clusters[from].x0});
  };
  if (n == 0) {
    emit(0, 0);
    return;
  }
  // Greedy: a line takes words while they fit; a break drops the spaces at it; a word alone
  // wider than the line is cut between clusters.
  std::size_t lineStart = 0;
  std::size_t firstInk = kNone;   // first cluster of the line that is not a space
  std::size_t lastSpace = kNone;  // start of the last run of spaces between words of the line
  std::size_t spaces = kNone;     // start of the run of spaces just before cluster i
  std::size_t i = 0;
  while (i < n) {
    if (clusters[i].space) {
      if (firstInk != kNone && !clusters[i - 1].space) spaces = i;
      ++i;
      continue;
    }
    if (spaces != kNone) {
      if (!clusters[i].keepAfterSpace && !clusters[spaces - 1].keepBeforeSpace) lastSpace = spaces;
      spaces = kNone;
    }
    const float width = clusters[i].x1 - clusters[lineStart].x0;
    if (wrap && firstInk != kNone && width > maxWidth + 0.01f) {
      std::size_t end = i;
      std::size_t next = i;
      if (lastSpace != kNone) {
        end = lastSpace;
        next = lastSpace;
        while (next < n && clusters[next].space) ++next;
      }
      emit(lineStart, end);
      lineStart = next;
      firstInk = kNone;
      lastSpace = kNone;
      spaces = kNone;
      i = next;
      continue;
    }
    if (firstInk == kNone) firstInk = i;
    ++i;
  }
  emit(lineStart, n);
}

const AtlasGlyph* TextLayout::Impl::glyph(std::uint32_t index, int px) {
  const std::uint64_t key = (static_cast<std::uint64_t>(px) << 32) | index;
  if (auto it = glyphCache.find(key); it != glyphCache.end()) return &it->second;
  const text::GlyphBitmap bitmap = font.rasterize(index, px);
  AtlasGlyph entry;
  if (!bitmap.empty()) {
    const std::optional<text::GlyphAtlas::Slot> slot = atlas.insert(bitmap);
    if (!slot) return nullptr;
    entry = {*slot, bitmap.left, bitmap.top, true};
  }
  return &glyphCache.emplace(key, entry).first->second;
}

TextLayout::TextLayout(const std::filesystem::path& fontFile) : impl_(std::make_unique<Impl>(fontFile)) {}

TextLayout::~TextLayout() = default;

std::filesystem::path TextLayout::defaultFontFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

std::vector<GlyphQuad> TextLayout::layout(const TextRun& run, const Rect& rect) {
  std::vector<GlyphQuad> quads;
  const int px = clampFontSize(run.fontSize);
  if (px <= 0 || run.text.empty()) return quads;
  Impl& m = *impl_;
  m.breakLines(run.text, px, run.wrap, rect.width);

  const text::FontMetrics metrics = m.font.metrics(px);
  const float step = metrics.lineHeight * std::max(run.lineSpacing, 0.0f);
  const float blockHeight = static_cast<float>(m.lines.size() - 1) * step + (metrics.ascender - metrics.descender);
  const int alignment = std::clamp(run.alignment, 0, 8);
  const int row = alignment / 3;
  const int column = alignment % 3;
  const float top = rect.y + rect.height;
  const float blockTop = row == 0 ? top : row == 1 ? top - (rect.height - blockHeight) * 0.5f : rect.y + blockHeight;

  // Two passes at most: when the atlas fills up in the first, it is cleared and this run's
  // glyphs go into the empty atlas (what other runs need comes back as they are laid out).
  for (int attempt = 0; attempt < 2; ++attempt) {
    m.placed.clear();
    bool full = false;
    for (std::size_t k = 0; k < m.lines.size() && !full; ++k) {
      const Line& line = m.lines[k];
      const float baseline = std::round(blockTop - metrics.ascender - static_cast<float>(k) * step);
      // A line stays while its baseline and the top of its capitals are inside the rect;
      // descenders and accents may reach beyond, as on a tightly sized label.
      if (baseline < rect.y - 0.5f || baseline + metrics.capHeight > top + 0.5f) continue;
      const float x = std::round(column == 0   ? rect.x
                                 : column == 1 ? rect.x + (rect.width - line.width) * 0.5f
                                               : rect.x + rect.width - line.width);
      for (std::size_t g = line.first; g < line.end; ++g) {
        const text::ShapedGlyph& shaped = m.glyphs[g];
        const AtlasGlyph* entry = m.glyph(shaped.glyph, px);
        if (!entry) {
          if (attempt == 0) {
            full = true;
            break;
          }
          continue;  // larger than what an empty atlas holds
        }
        if (!entry->ink) continue;
        const float penX = std::round(x + m.pens[g] - line.startX + shaped.offset.x);
        const float penY = baseline + std::round(shaped.offset.y);
        m.placed.push_back(
            {Vec2(penX + static_cast<float>(entry->left), penY + static_cast<float>(entry->top - entry->slot.height)),
             entry->slot});
      }
    }
    if (!full) break;
    m.atlas.clear();
    m.glyphCache.clear();
  }

  // Texture coordinates only now: the atlas may have grown while the glyphs went in.
  const float w = static_cast<float>(m.atlas.width());
  const float h = static_cast<float>(m.atlas.height());
  quads.reserve(m.placed.size());
  for (const Placed& p : m.placed) {
    const auto sw = static_cast<float>(p.slot.width);
    const auto sh = static_cast<float>(p.slot.height);
    quads.push_back({Rect{p.origin.x, p.origin.y, sw, sh},
                     Rect{static_cast<float>(p.slot.x) / w, static_cast<float>(p.slot.y) / h, sw / w, sh / h}});
  }
  return quads;
}

Vec2 TextLayout::measure(std::string_view text, int fontSize) {
  const int px = clampFontSize(fontSize);
  if (px <= 0 || text.empty()) return Vec2(0.0f);
  Impl& m = *impl_;
  m.breakLines(text, px, false, 0.0f);
  const text::FontMetrics metrics = m.font.metrics(px);
  float width = 0.0f;
  for (const Line& line : m.lines) width = std::max(width, line.width);
  return {width, static_cast<float>(m.lines.size() - 1) * metrics.lineHeight + metrics.ascender - metrics.descender};
}

ImageView TextLayout::atlas() const { return impl_->atlas.view(); }

}  // namespace dolvik
