#pragma once
// Image assets: textures (size, pixels, mipmaps flag), cubemaps, and sprites cut from a texture.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/core/math.hpp"

namespace dolvik {

enum class TextureFormat { RGB24, RGBA32 };

class Texture : public Asset {
 public:
  Texture() = default;
  Texture(int w, int h, TextureFormat f, bool mips) : width(w), height(h), format(f), mipmaps(mips) { allocate(); }
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::RGBA32;
  bool mipmaps = false;
  std::vector<std::uint8_t> pixels;  // rows bottom to top, tightly packed
  [[nodiscard]] int channels() const { return format == TextureFormat::RGB24 ? 3 : 4; }
  void allocate() { pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels()), 0); }
};

class Cubemap : public Asset {
 public:
  int size = 0;
  std::uint64_t renders = 0;  // faces rendered into it so far (the headless renderer counts)
  int lastFaceMask = 0;
};

class Sprite : public Asset {
 public:
  std::shared_ptr<Texture> texture;
  Rect rect;  // pixels in the texture
};

}  // namespace dolvik
