#pragma once
// Image assets: textures (size, pixels, mipmaps flag), cubemaps, and sprites cut from a texture.
//
// Textures and cubemaps carry an identity and a revision, so that a GPU backend uploads each
// once and again only after it changed: every change of the size or the pixels bumps the
// revision. setPixel, allocate and resize do it themselves; code that writes `pixels` or the
// size directly calls markChanged() when it is done.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/core/math.hpp"
#include "platform/core/value.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/render/render_frame.hpp"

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
  Texture();
  // Throws ValueError for a size outside 1..kMaxTextureSize.
  Texture(int w, int h, TextureFormat f, bool mips);

  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::RGBA32;
  bool mipmaps = false;
  std::vector<std::uint8_t> pixels;  // rows bottom to top, tightly packed

  [[nodiscard]] int channels() const { return format == TextureFormat::RGB24 ? 3 : 4; }
  // Black (and transparent) pixels for the current size and format.
  void allocate();
  // A new size and format, with black pixels. Throws ValueError for a size outside
  // 1..kMaxTextureSize, leaving the texture as it was.
  void resize(int w, int h, TextureFormat f);
  // Out-of-range coordinates are clamped to the edge, as texture sampling does.
  [[nodiscard]] Color getPixel(int x, int y) const;
  void setPixel(int x, int y, const Color& c);

  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] std::uint64_t revision() const { return revision_; }
  void markChanged() { ++revision_; }
  // The pixels as a backend sees them; invalid while there are none.
  [[nodiscard]] ImageView view() const;

  static void reflect(TypeBuilder<Texture>& t);

 private:
  [[nodiscard]] std::size_t offset(int x, int y) const;
  std::uint64_t id_;
  std::uint64_t revision_ = 1;
};

// A cube texture that cameras and reflection probes render into; its faces live on the GPU.
class Cubemap : public Asset {
 public:
  Cubemap();

  int size = 0;               // of one face, pixels
  std::uint64_t renders = 0;  // times rendered into
  int lastFaceMask = 0;       // faces of the last render, bit i = face i

  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] std::uint64_t revision() const { return revision_; }
  void markChanged() { ++revision_; }
  [[nodiscard]] CubeView view() const;

  static void reflect(TypeBuilder<Cubemap>& t);

 private:
  std::uint64_t id_;
  std::uint64_t revision_ = 1;
};

class Sprite : public Asset {
 public:
  std::shared_ptr<Texture> texture;
  Rect rect;  // pixels in the texture

  static void reflect(TypeBuilder<Sprite>& t);
};

}  // namespace dolvik
