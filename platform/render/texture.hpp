#pragma once
// Image assets: textures (size, pixels, mipmaps flag), cubemaps, and sprites cut from a texture.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

enum class TextureFormat { RGB24, RGBA32 };

template <>
struct EnumNames<TextureFormat> {
  static constexpr std::array<std::string_view, 2> names{"rgb24", "rgba32"};
};

// Larger images than this are refused: a damaged or hostile header must not make us allocate
// gigabytes, and no phone GPU takes wider textures anyway.
inline constexpr int kMaxTextureSize = 8192;

class Texture : public Asset {
 public:
  Texture() = default;
  // Throws ValueError for a size outside 1..kMaxTextureSize.
  Texture(int w, int h, TextureFormat f, bool mips);

  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::RGBA32;
  bool mipmaps = false;
  std::vector<std::uint8_t> pixels;  // rows bottom to top, tightly packed

  [[nodiscard]] int channels() const { return format == TextureFormat::RGB24 ? 3 : 4; }
  void allocate();
  // Out-of-range coordinates are clamped to the edge, as texture sampling does.
  [[nodiscard]] Color getPixel(int x, int y) const;
  void setPixel(int x, int y, const Color& c);

  static void reflect(TypeBuilder<Texture>& t);

 private:
  [[nodiscard]] std::size_t offset(int x, int y) const;
};

// Decodes a PNG image: RGBA when it has any transparency, RGB otherwise. `what` names the
// source in the ValueError thrown for a damaged, truncated or oversized image.
std::shared_ptr<Texture> decodePng(std::span<const std::uint8_t> bytes, const std::string& what);

class Cubemap : public Asset {
 public:
  int size = 0;               // of one face, pixels
  std::uint64_t renders = 0;  // times rendered into (the headless renderer counts)
  int lastFaceMask = 0;       // faces of the last render, bit i = face i

  static void reflect(TypeBuilder<Cubemap>& t);
};

class Sprite : public Asset {
 public:
  std::shared_ptr<Texture> texture;
  Rect rect;  // pixels in the texture

  static void reflect(TypeBuilder<Sprite>& t);
};

}  // namespace dolvik
