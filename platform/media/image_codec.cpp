#include "platform/media/image_codec.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>

namespace dolvik {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int kZlibRunLengthStrategy = 3;  // Z_RLE

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

struct TjFree {
  void operator()(void* h) const { tjDestroy(h); }
};

int appendToVector(spng_ctx* /*ctx*/, void* user, void* src, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* p = static_cast<const std::uint8_t*>(src);
  // No exception may cross the C library.
  try {
    out->insert(out->end(), p, p + length);
  } catch (...) {
    return SPNG_IO_ERROR;
  }
  return 0;
}

}  // namespace

ImageFileKind sniffImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
    return ImageFileKind::Png;
  }
  // Start of image, then the first marker.
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageFileKind::Jpeg;
  return ImageFileKind::Unknown;
}

std::vector<std::uint8_t> encodePng(const Texture& image) {
  const int w = image.width, h = image.height;
  if (w < 1 || h < 1 || w > kMaxTextureSize || h > kMaxTextureSize) {
    throw ValueError("cannot encode a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  }
  const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(image.channels());
  if (image.pixels.size() != row * static_cast<std::size_t>(h)) {
    throw ValueError("cannot encode an image whose pixels do not match its size");
  }

  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw ValueError("cannot start the PNG encoder");
  auto fail = [](int err) { throw ValueError(std::string("PNG encoding failed (") + spng_strerror(err) + ")"); };

  std::vector<std::uint8_t> out;
  // Photos compress to roughly half their raw size; reserving that avoids most regrowth.
  out.reserve(row * static_cast<std::size_t>(h) / 2 + 1024);
  if (int err = spng_set_png_stream(ctx.get(), appendToVector, &out)) fail(err);

  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(w);
  ihdr.height = static_cast<std::uint32_t>(h);
  ihdr.bit_depth = 8;
  ihdr.color_type = image.format == TextureFormat::RGB24 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) fail(err);
  // Saves run on the main thread, so the encode must stay quick whatever the picture. After
  // the adaptive row filters, run-length matching costs a fraction of the default deflate
  // search on camera frames (whose sensor noise defeats that search anyway) and gives files
  // as small; a clean render comes out some 40% larger, still well under a megabyte.
  if (int err = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, kZlibRunLengthStrategy)) fail(err);

  // Row by row, so that the bottom-to-top texture needs no flipped copy.
  if (int err =
          spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
    fail(err);
  }
  for (int y = h - 1; y >= 0; --y) {
    int err = spng_encode_row(ctx.get(), image.pixels.data() + static_cast<std::size_t>(y) * row, row);
    if (err == SPNG_EOI && y == 0) break;
    if (err) fail(err);
  }
  return out;
}

std::shared_ptr<Texture> decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& what) {
  std::unique_ptr<void, TjFree> tj(tjInitDecompress());
  if (!tj) throw ValueError(what + ": cannot start the JPEG decoder");
  auto fail = [&](const char* stage) { throw ValueError(what + ": " + stage + " (" + tjGetErrorStr2(tj.get()) + ")"); };

  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &w, &h, &subsamp, &colorspace) != 0) {
    fail("not a JPEG image");
  }
  // The header alone decides the allocation, so it is checked before anything is allocated.
  if (w < 1 || h < 1 || w > kMaxTextureSize || h > kMaxTextureSize) {
    throw ValueError(what + ": JPEG image of " + std::to_string(w) + "x" + std::to_string(h) + " is outside 1.." +
                     std::to_string(kMaxTextureSize));
  }
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
    throw ValueError(what + ": CMYK JPEG images are not supported");

  auto tex = std::make_shared<Texture>(w, h, TextureFormat::RGB24, false);
  // Warnings (data cut short, corrupt entropy codes) fail the decode instead of leaving a
  // grey or garbled picture; the scan limit stops progressive files built to burn CPU.
  const int flags = TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), tex->pixels.data(), w, 0, h, TJPF_RGB, flags) != 0) {
    fail("damaged JPEG image");
  }
  tex->markChanged();
  return tex;
}

std::shared_ptr<Texture> decodeImage(std::span<const std::uint8_t> bytes, const std::string& what) {
  switch (sniffImage(bytes)) {
    case ImageFileKind::Png:
      return decodePng(bytes, what);
    case ImageFileKind::Jpeg:
      return decodeJpeg(bytes, what);
    case ImageFileKind::Unknown:
      break;
  }
  throw ValueError(what + (bytes.empty() ? ": empty image file" : ": not a PNG or JPEG image"));
}

}  // namespace dolvik
