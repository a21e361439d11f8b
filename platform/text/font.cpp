/*
 * Opens one scalable font, turns UTF-8 text into positioned glyphs with HarfBuzz and glyph indices
 * into coverage bitmaps with FreeType. Shaping, metrics and rasterizing all go through activate(),
 * which caches the objects for each pixel size and makes the requested one current on the shared
 * face. That face, its active size and the HarfBuzz buffer are reused by successive calls, so
 * calls on one Font must not overlap.
 */
#include "platform/text/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <new>
#include <system_error>

#include "platform/core/value.hpp"

namespace dolvik::text {

namespace {

// FreeType's 26.6 fixed point has 64 units to a pixel: 832 becomes 13.0.
constexpr float k26Dot6 = 1.0f / 64.0f;
// Sizes kept at once; an animated font size would otherwise leave one behind per frame.
constexpr std::size_t kMaxSizes = 32;

}  // namespace

Font::Font(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw ValueError("Font file not found: " + file.string());
  }
  if (FT_Init_FreeType(&library_) != 0) {
    throw ValueError("FreeType could not start to open the font file " + file.string());
  }
  if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0 || !FT_IS_SCALABLE(face_)) {
    // The destructor does not run when a constructor throws, so this path releases by hand. The
    // face exists here if the file opened but holds no scalable outlines.
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
    throw ValueError("Font file is not a scalable font: " + file.string());
  }
  buffer_ = hb_buffer_create();
}

Font::~Font() {
  // The HarfBuzz fonts hold references to the face, so they go before it; the library goes last.
  dropSizes();
  hb_buffer_destroy(buffer_);
  FT_Done_Face(face_);
  FT_Done_FreeType(library_);
}

void Font::dropSizes() {
  for (auto& [px, size] : sizes_) {
    hb_font_destroy(size.hb);
    FT_Done_Size(size.ft);
  }
  sizes_.clear();
  // Zero stands for no active size, so callers must pass positive pixel sizes.
  active_ = 0;
}

Font::Size& Font::activate(int pixelSize) {
  auto it = sizes_.find(pixelSize);
  if (it == sizes_.end()) {
    if (sizes_.size() >= kMaxSizes) dropSizes();
    Size size;
    if (FT_New_Size(face_, &size.ft) != 0) throw std::bad_alloc();
    // Setting pixel sizes changes the face's active size; without this step it would rescale a
    // size already cached.
    FT_Activate_Size(size.ft);
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
    // Created while its size is active, the HarfBuzz font takes that size's scale.
    size.hb = hb_ft_font_create_referenced(face_);
    const FT_Size_Metrics& m = face_->size->metrics;
    size.metrics.ascender = static_cast<float>(m.ascender) * k26Dot6;
    size.metrics.descender = static_cast<float>(m.descender) * k26Dot6;
    size.metrics.lineHeight = static_cast<float>(m.height) * k26Dot6;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const float perUnit = static_cast<float>(pixelSize) / static_cast<float>(face_->units_per_EM);
    // Font units scale by pixels per em: 1400 units of a 2000-unit em at 20 pixels give 14. OS/2
    // tables before version 2 have no capital height, hence the estimate from the ascender.
    size.metrics.capHeight = os2 && os2->version >= 2 && os2->sCapHeight > 0
                                 ? static_cast<float>(os2->sCapHeight) * perUnit
                                 : size.metrics.ascender * 0.75f;
    it = sizes_.emplace(pixelSize, size).first;
    active_ = pixelSize;
  } else if (active_ != pixelSize) {
    FT_Activate_Size(it->second.ft);
    active_ = pixelSize;
  }
  return it->second;
}

void Font::shape(std::string_view utf8, int pixelSize, std::vector<ShapedGlyph>& out) {
  out.clear();
  if (utf8.empty()) return;
  Size& size = activate(pixelSize);
  hb_buffer_clear_contents(buffer_);
  hb_buffer_add_utf8(buffer_, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
  // Fills in script and language as well as direction, so it comes before the direction is
  // overridden.
  hb_buffer_guess_segment_properties(buffer_);
  // The interface's languages are all written left to right; a guessed right-to-left run
  // would come out reversed against the line breaking.
  hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
  hb_shape(size.hb, buffer_, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
  out.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    // After shaping, codepoint holds a glyph index, no longer a character.
    out.push_back({info[i].codepoint, info[i].cluster, static_cast<float>(pos[i].x_advance) * k26Dot6,
                   Vec2(static_cast<float>(pos[i].x_offset), static_cast<float>(pos[i].y_offset)) * k26Dot6});
  }
}

FontMetrics Font::metrics(int pixelSize) { return activate(pixelSize).metrics; }

GlyphBitmap Font::rasterize(std::uint32_t glyph, int pixelSize) {
  activate(pixelSize);
  // Light hinting snaps heights only, so the advances HarfBuzz gave stay true.
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return {};
  const FT_GlyphSlot slot = face_->glyph;
  const FT_Bitmap& b = slot->bitmap;
  // Blanks such as spaces end here. Other pixel modes are refused because readers of the bitmap
  // expect one coverage byte a pixel.
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.width == 0 || b.rows == 0) return {};
  GlyphBitmap out;
  out.width = static_cast<int>(b.width);
  out.height = static_cast<int>(b.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.pitch = b.pitch;
  // Borrowed from the face's glyph slot, which the next glyph load overwrites; callers copy what
  // they keep.
  out.buffer = b.buffer;
  return out;
}

}  // namespace dolvik::text
