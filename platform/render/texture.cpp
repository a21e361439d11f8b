#include "platform/render/texture.hpp"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/mesh.hpp"

namespace dolvik {

namespace {

void checkTextureSize(int w, int h) {
  if (w < 1 || h < 1 || w > kMaxTextureSize || h > kMaxTextureSize) {
    throw ValueError("texture size " + std::to_string(w) + "x" + std::to_string(h) + " outside 1.." +
                     std::to_string(kMaxTextureSize));
  }
}

}  // namespace

Texture::Texture() : id_(nextResourceId()) {}

Texture::Texture(int w, int h, TextureFormat f, bool mips)
    : width(w), height(h), format(f), mipmaps(mips), id_(nextResourceId()) {
  checkTextureSize(w, h);
  allocate();
}

void Texture::allocate() {
  pixels.assign(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels()), 0);
  markChanged();
}

void Texture::resize(int w, int h, TextureFormat f) {
  checkTextureSize(w, h);
  width = w;
  height = h;
  format = f;
  allocate();
}

ImageView Texture::view() const {
  ImageView v;
  v.id = id_;
  v.revision = revision_;
  // A texture whose pixels do not fill its size (being written) shows as none.
  const std::size_t expected = static_cast<std::size_t>(std::max(width, 0)) *
                               static_cast<std::size_t>(std::max(height, 0)) * static_cast<std::size_t>(channels());
  if (expected == 0 || pixels.size() != expected) return v;
  v.width = width;
  v.height = height;
  v.channels = channels();
  v.mipmaps = mipmaps;
  v.pixels = pixels.data();
  return v;
}

std::size_t Texture::offset(int x, int y) const {
  x = std::clamp(x, 0, std::max(0, width - 1));
  y = std::clamp(y, 0, std::max(0, height - 1));
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
         static_cast<std::size_t>(channels());
}

Color Texture::getPixel(int x, int y) const {
  if (pixels.empty()) return Color::clear();
  const std::uint8_t* p = pixels.data() + offset(x, y);
  auto f = [](std::uint8_t v) { return static_cast<float>(v) / 255.0f; };
  return {f(p[0]), f(p[1]), f(p[2]), channels() == 4 ? f(p[3]) : 1.0f};
}

void Texture::setPixel(int x, int y, const Color& c) {
  if (pixels.empty()) return;
  std::uint8_t* p = pixels.data() + offset(x, y);
  auto b = [](float v) { return static_cast<std::uint8_t>(std::lround(math::clamp01(v) * 255.0f)); };
  p[0] = b(c.r);
  p[1] = b(c.g);
  p[2] = b(c.b);
  if (channels() == 4) p[3] = b(c.a);
  markChanged();
}

void Texture::reflect(TypeBuilder<Texture>& t) {
  t.readOnly("width", &Texture::width)
      .readOnly("height", &Texture::height)
      .readOnly("mipmaps", &Texture::mipmaps)
      .readOnly("format", &Texture::format);
}

namespace {

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// Ancillary chunks (text, ICC profiles) beyond these sizes only serve to exhaust memory.
constexpr std::size_t kMaxChunkSize = 16u << 20;
constexpr std::size_t kMaxChunkCache = 64u << 20;

}  // namespace

std::shared_ptr<Texture> decodePng(std::span<const std::uint8_t> bytes, const std::string& what) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) throw ValueError(what + ": cannot start the PNG decoder");
  auto fail = [&](const char* stage, int err) {
    throw ValueError(what + ": " + stage + " (" + spng_strerror(err) + ")");
  };
  spng_set_image_limits(ctx.get(), kMaxTextureSize, kMaxTextureSize);
  spng_set_chunk_limits(ctx.get(), kMaxChunkSize, kMaxChunkCache);
  if (int err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) fail("not a PNG image", err);

  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) fail("not a PNG image", err);
  spng_trns trns{};
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || spng_get_trns(ctx.get(), &trns) == 0;
  const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;

  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx.get(), fmt, &size)) fail("unsupported PNG image", err);
  std::vector<std::uint8_t> decoded(size);
  if (int err = spng_decode_image(ctx.get(), decoded.data(), decoded.size(), fmt, SPNG_DECODE_TRNS)) {
    fail("damaged PNG image", err);
  }
  // Reading on to the end marker catches a file cut short after its pixels.
  if (int err = spng_decode_chunks(ctx.get())) fail("damaged PNG image", err);

  auto tex = std::make_shared<Texture>(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height),
                                       alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24, false);
  // PNG rows run top to bottom; textures keep them bottom to top.
  const std::size_t row = static_cast<std::size_t>(tex->width) * static_cast<std::size_t>(tex->channels());
  if (decoded.size() != row * static_cast<std::size_t>(tex->height)) throw ValueError(what + ": unexpected PNG layout");
  for (int y = 0; y < tex->height; ++y) {
    std::memcpy(tex->pixels.data() + static_cast<std::size_t>(tex->height - 1 - y) * row,
                decoded.data() + static_cast<std::size_t>(y) * row, row);
  }
  tex->markChanged();
  return tex;
}

Cubemap::Cubemap() : id_(nextResourceId()) {}

CubeView Cubemap::view() const {
  CubeView v;
  v.id = id_;
  v.revision = revision_;
  v.size = size;
  return v;
}

void Cubemap::reflect(TypeBuilder<Cubemap>& t) {
  t.readOnly("size", &Cubemap::size)
      .readOnly("renders", &Cubemap::renders)
      .readOnly("lastFaceMask", &Cubemap::lastFaceMask);
}

void Sprite::reflect(TypeBuilder<Sprite>& t) {
  t.readOnly("texture", &Sprite::texture).readOnly("rect", &Sprite::rect);
}

}  // namespace dolvik
