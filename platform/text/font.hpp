#pragma once
// The font behind TextLayout: one FreeType face, and per pixel size a FreeType size and a
// HarfBuzz font over it. Private to the text library; its tests read glyph ids through it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_SizeRec_;
struct hb_font_t;
struct hb_buffer_t;

namespace dolvik::text {

struct ShapedGlyph {
  std::uint32_t glyph = 0;    // index in the font; 0 is the missing-glyph box
  std::uint32_t cluster = 0;  // byte offset of its first character in the shaped text
  float advance = 0.0f;       // pixels
  Vec2 offset{0.0f};          // pixels from the pen, y up
};

// Pixels at one size. The descender is negative (below the baseline).
struct FontMetrics {
  float ascender = 0.0f;
  float descender = 0.0f;
  float lineHeight = 0.0f;  // baseline to baseline
  float capHeight = 0.0f;   // top of the capitals above the baseline
};

// Coverage of one glyph, one byte a pixel, valid until the next call into its font.
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;   // from the pen to the bitmap's left column
  int top = 0;    // from the baseline up to the bitmap's top row
  int pitch = 0;  // FreeType's: negative when the buffer starts with the bottom row
  const std::uint8_t* buffer = nullptr;
  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
  // Row `r` counted from the top.
  [[nodiscard]] const std::uint8_t* row(int r) const {
    return pitch >= 0 ? buffer + r * pitch : buffer + (height - 1 - r) * -pitch;
  }
};

class Font {
 public:
  // Throws ValueError naming the file when it is missing or not a font.
  explicit Font(const std::filesystem::path& file);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Left to right, glyphs in text order; `out` is replaced.
  void shape(std::string_view utf8, int pixelSize, std::vector<ShapedGlyph>& out);
  FontMetrics metrics(int pixelSize);
  GlyphBitmap rasterize(std::uint32_t glyph, int pixelSize);

 private:
  struct Size {
    FT_SizeRec_* ft = nullptr;
    hb_font_t* hb = nullptr;
    FontMetrics metrics;
  };
  // Makes the size the face's active one; HarfBuzz and the rasteriser read it from there.
  Size& activate(int pixelSize);
  void dropSizes();

  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
  std::map<int, Size> sizes_;
  int active_ = 0;
};

}  // namespace dolvik::text
