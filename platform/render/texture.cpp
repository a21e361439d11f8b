/*
 * Keeps image data on the CPU side and hands out views of it for a GPU backend. Each texture or
 * cubemap takes a fresh id when constructed, while its revision counts changes, so a view tells a
 * backend both which resource it is and whether it is out of date. Pixel reads and writes share
 * offset() to find their bytes.
 */
#include "platform/render/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/reflection/traits.hpp"
#include "platform/render/resource_id.hpp"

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
  // Checking before any member is assigned is what leaves the texture untouched when the size is
  // refused.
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
  // The view returned here still carries the id and revision but no pixels. A 2x2 RGB24 texture,
  // for instance, must hold exactly 12 bytes to pass.
  if (expected == 0 || pixels.size() != expected) return v;
  v.width = width;
  v.height = height;
  v.channels = channels();
  v.mipmaps = mipmaps;
  // The view borrows this memory, so it must not be used after pixels is resized or the texture is
  // destroyed.
  v.pixels = pixels.data();
  return v;
}

std::size_t Texture::offset(int x, int y) const {
  // The inner max keeps the upper limit from falling below 0 when the width is 0, which std::clamp
  // does not allow.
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
  // Rounds to the nearest step after clamping: 0.5 becomes 127.5 and is stored as 128, so it reads
  // back as about 0.502.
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
