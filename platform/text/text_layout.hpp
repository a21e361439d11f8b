#pragma once
// Text on screen: UTF-8 runs shaped with HarfBuzz, glyphs rasterised with FreeType into one
// alpha atlas, laid out in a rectangle with alignment and word wrapping. Backend-neutral: it
// yields glyph quads in screen pixels and the atlas as an image; a renderer draws them.
// Not thread-safe: one renderer's thread uses it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik {

struct GlyphQuad {
  Rect screen;  // pixels, origin bottom left
  Rect uv;      // in the atlas, 0..1, v = 0 at the atlas's bottom row
};

class TextLayout {
 public:
  // Opens the font (DejaVu Sans by default, from fonts-dejavu-core). Throws ValueError
  // naming the file when it cannot be opened.
  explicit TextLayout(const std::filesystem::path& fontFile = defaultFontFile());
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  static std::filesystem::path defaultFontFile();

  // The run laid out in `rect` (screen pixels): lines broken at spaces where `run.wrap` (a
  // word wider than the rect is broken between letters) and at every "\n", aligned by
  // run.alignment, lines that fall outside the rect vertically dropped (a line stays while
  // its baseline and capital height are inside). New glyphs enter the atlas, which bumps its
  // revision. The quads' uv hold for the atlas as it is on return: a later call may grow it
  // or, when it is full, clear and refill it, so draw a run (uploading the atlas when its
  // revision changed) before laying out the next.
  std::vector<GlyphQuad> layout(const TextRun& run, const Rect& rect);
  // Width and height in pixels the run takes without wrapping: the widest of its lines
  // (one unless it holds "\n") by the height of the lines' block.
  Vec2 measure(std::string_view text, int fontSize);

  // One byte a pixel (coverage), rows bottom to top.
  [[nodiscard]] ImageView atlas() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dolvik
