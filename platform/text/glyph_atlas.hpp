#pragma once
// One alpha atlas for every glyph on screen: shelves packed from the bottom row up, a fixed
// width, a height that doubles as glyphs arrive up to a limit. Rows are stored bottom to top
// (as ImageView wants), so growing keeps every glyph where it was in pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/render/render_frame.hpp"
#include "platform/text/font.hpp"

namespace dolvik::text {

class GlyphAtlas {
 public:
  struct Slot {
    int x = 0;
    int y = 0;  // the glyph's bottom row
    int width = 0;
    int height = 0;
  };

  GlyphAtlas(int width, int initialHeight, int maxHeight);

  // Copies the glyph in, growing the atlas when no shelf has room. Empty when even the
  // largest atlas has none left (then clear() and insert again).
  std::optional<Slot> insert(const GlyphBitmap& glyph);
  // Forgets every glyph; the height stays, since the texts that filled it are still shown.
  void clear();

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] int maxHeight() const { return maxHeight_; }
  [[nodiscard]] std::uint64_t revision() const { return revision_; }
  [[nodiscard]] ImageView view() const;

 private:
  // Empty pixels around each glyph, so that linear filtering never reads a neighbour.
  static constexpr int kPadding = 1;
  struct Shelf {
    int y = 0;
    int height = 0;
    int used = 0;  // first free column
  };
  std::optional<Slot> place(int w, int h);

  int width_;
  int height_;
  int maxHeight_;
  std::vector<std::uint8_t> pixels_;
  std::vector<Shelf> shelves_;
  int top_ = kPadding;  // first row above the last shelf
  std::uint64_t id_;
  std::uint64_t revision_ = 1;
};

}  // namespace dolvik::text
