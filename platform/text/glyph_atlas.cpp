#include "platform/text/glyph_atlas.hpp"

#include <algorithm>
#include <cstring>

#include "platform/render/resource_id.hpp"

namespace dolvik::text {

GlyphAtlas::GlyphAtlas(int width, int initialHeight, int maxHeight)
    : width_(width),
      height_(initialHeight),
      maxHeight_(std::max(initialHeight, maxHeight)),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(initialHeight), 0),
      id_(nextResourceId()) {}

std::optional<GlyphAtlas::Slot> GlyphAtlas::place(int w, int h) {
  // Each glyph takes its padding on its right and above it; the atlas's own first row and
  // column are padding too.
  const int pw = w + kPadding;
  const int ph = h + kPadding;
  if (kPadding + pw > width_) return std::nullopt;
  // The lowest shelf tall enough without wasting more than a third of its rows: glyphs of one
  // size share shelves, a small glyph does not take a place on a large size's shelf.
  Shelf* best = nullptr;
  for (Shelf& s : shelves_) {
    if (s.height >= ph && s.height * 2 <= ph * 3 && s.used + pw <= width_ && (!best || s.height < best->height)) {
      best = &s;
    }
  }
  if (!best) {
    int newHeight = height_;
    while (top_ + ph > newHeight && newHeight < maxHeight_) newHeight = std::min(newHeight * 2, maxHeight_);
    if (top_ + ph > newHeight) return std::nullopt;
    if (newHeight != height_) {
      // Rows bottom to top: the new rows go after the old ones and nothing moves.
      height_ = newHeight;
      pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    }
    shelves_.push_back({top_, ph, kPadding});
    top_ += ph;
    best = &shelves_.back();
  }
  const Slot slot{best->used, best->y, w, h};
  best->used += pw;
  return slot;
}

std::optional<GlyphAtlas::Slot> GlyphAtlas::insert(const GlyphBitmap& glyph) {
  if (glyph.empty()) return std::nullopt;
  const std::optional<Slot> slot = place(glyph.width, glyph.height);
  if (!slot) return std::nullopt;
  for (int r = 0; r < glyph.height; ++r) {
    // The glyph's top row is the slot's highest.
    const int y = slot->y + slot->height - 1 - r;
    std::memcpy(&pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + slot->x], glyph.row(r),
                static_cast<std::size_t>(glyph.width));
  }
  ++revision_;
  return slot;
}

void GlyphAtlas::clear() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  shelves_.clear();
  top_ = kPadding;
  ++revision_;
}

ImageView GlyphAtlas::view() const {
  ImageView v;
  v.id = id_;
  v.revision = revision_;
  v.width = width_;
  v.height = height_;
  v.channels = 1;
  v.mipmaps = false;
  v.pixels = pixels_.data();
  return v;
}

}  // namespace dolvik::text
