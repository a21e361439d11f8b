/*
 * Turns PNG and JPEG bytes into textures, textures back into PNG bytes, and hooks PNG files up to
 * the asset database as textures and sprites. Picture files count rows from the top while a
 * texture's pixel buffer starts at the bottom row, so each path through here flips once, by
 * copying rows, by walking them backwards or by asking the decoder to. Bytes of unknown type are
 * sorted by signature first; a JPEG then passes through its EXIF orientation before it is
 * returned. Library error codes are turned into ValueError on the spot, and the library contexts
 * sit in owning pointers, so throwing midway releases them.
 */
#include "platform/codecs/image_codec.hpp"

#include <libexif/exif-data.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"

namespace dolvik {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Deleter for the owning pointer in decodePng and encodePng, so that the context is freed on the
// normal return and when fail throws.
struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// A TurboJPEG handle is a plain void pointer, which a default unique_ptr could not delete; this
// gives it the right release call.
struct TjFree {
  void operator()(void* h) const { tjDestroy(h); }
};

// Write callback that encodePng installs: user is its output vector, and each piece the encoder
// produces is added at the end. A non-zero result makes the encoder's current call fail, so
// running out of memory reaches the caller as encodePng's ValueError.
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

namespace {

// Ancillary chunks (text, ICC profiles) beyond these sizes only serve to exhaust memory.
constexpr std::size_t kMaxChunkSize = 16u << 20;
constexpr std::size_t kMaxChunkCache = 64u << 20;

}  // namespace

// Reads the header, picks three or four channels, decodes into a top-down buffer and copies that
// into the texture with its rows reversed. The decoder reads straight from bytes, which must
// therefore stay valid throughout the call.
std::shared_ptr<Texture> decodePng(std::span<const std::uint8_t> bytes, const std::string& what) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) throw ValueError(what + ": cannot start the PNG decoder");
  // Always throws, so the code after each check can rely on the step having succeeded.
  auto fail = [&](const char* stage, int err) {
    throw ValueError(what + ": " + stage + " (" + spng_strerror(err) + ")");
  };
  // Set before the header is read, so an image wider or taller than a texture may be is refused
  // before its pixel buffer is allocated.
  spng_set_image_limits(ctx.get(), kMaxTextureSize, kMaxTextureSize);
  spng_set_chunk_limits(ctx.get(), kMaxChunkSize, kMaxChunkCache);
  if (int err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) fail("not a PNG image", err);

  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) fail("not a PNG image", err);
  spng_trns trns{};
  // Palette, grey and plain colour images can carry transparency in a separate tRNS chunk; a
  // result of 0 means there is one. Only its presence matters here, as SPNG_DECODE_TRNS applies
  // its contents during decoding.
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || spng_get_trns(ctx.get(), &trns) == 0;
  const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;

  std::size_t size = 0;
  // The size depends on the output format chosen above, not on the file's own bit depth: 100 x 50
  // as RGBA8 is 20000 bytes, as RGB8 15000.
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
  // The copy below trusts the texture's row size for both buffers, so a mismatch has to stop here,
  // before memcpy could run past the end of one.
  if (decoded.size() != row * static_cast<std::size_t>(tex->height)) throw ValueError(what + ": unexpected PNG layout");
  // In an image 50 rows high, decoded row 0 lands in texture row 49 and decoded row 49 in texture
  // row 0.
  for (int y = 0; y < tex->height; ++y) {
    std::memcpy(tex->pixels.data() + static_cast<std::size_t>(tex->height - 1 - y) * row,
                decoded.data() + static_cast<std::size_t>(y) * row, row);
  }
  tex->markChanged();
  return tex;
}

// The length is tested before any byte is looked at, so empty or very short input is simply
// Unknown.
ImageFileKind sniffImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
    return ImageFileKind::Png;
  }
  // Start of image, then the first marker.
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageFileKind::Jpeg;
  return ImageFileKind::Unknown;
}

std::vector<std::uint8_t> encodePng(const Texture& image) { return encodePng(image, PngEncoding{}); }

// Checks the texture, sets up the encoder and feeds it one row at a time, while appendToVector
// collects the output.
std::vector<std::uint8_t> encodePng(const Texture& image, const PngEncoding& how) {
  const int w = image.width, h = image.height;
  if (w < 1 || h < 1 || w > kMaxTextureSize || h > kMaxTextureSize) {
    throw ValueError("cannot encode a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  }
  const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(image.channels());
  // The row loop reads w times channels bytes at every row offset without further checks, so this
  // equality is what keeps it inside the buffer.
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
  // Must agree with channels(): rows are handed over as they are, with no conversion, so the
  // header has to describe the texture's exact layout.
  ihdr.color_type = image.format == TextureFormat::RGB24 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) fail(err);
  if (int err = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, how.filters)) fail(err);
  if (int err = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, how.strategy)) fail(err);
  if (int err = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, how.level)) fail(err);

  // Row by row, so that the bottom-to-top texture needs no flipped copy.
  if (int err =
          spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
    fail(err);
  }
  // The texture's last row is the picture's top one, so counting down delivers rows in file order.
  for (int y = h - 1; y >= 0; --y) {
    int err = spng_encode_row(ctx.get(), image.pixels.data() + static_cast<std::size_t>(y) * row, row);
    // The encoder reports the end of the image through SPNG_EOI, which is success after the final
    // row only; at any earlier row it falls through to fail.
    if (err == SPNG_EOI && y == 0) break;
    if (err) fail(err);
  }
  return out;
}

// Lets libexif find the EXIF block in the whole file. The length is capped because the library
// takes an unsigned int. A missing block, a missing or oddly typed tag and a value outside 1 to 8
// all give 1.
int jpegOrientation(std::span<const std::uint8_t> bytes) {
  ExifData* data =
      exif_data_new_from_data(bytes.data(), static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 1u << 30)));
  if (!data) return 1;
  int orientation = 1;
  if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
    // EXIF numbers may be stored in either byte order, as the block itself declares.
    orientation = exif_get_short(e->data, exif_data_get_byte_order(data));
  }
  // The entry belongs to data, so its value is copied out before this releases both.
  exif_data_unref(data);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Walks the shown picture and fetches each pixel from where it is stored, so every output pixel is
// written exactly once. With orientation 6, a stored 4 x 3 image becomes 3 x 4: shown pixel (0, 0)
// comes from stored (0, 2), the bottom left corner, which makes a clockwise quarter turn. Upright,
// out-of-range or null input returns the same pointer, not a copy.
std::shared_ptr<Texture> orientedAsShown(std::shared_ptr<Texture> image, int orientation) {
  if (orientation <= 1 || orientation > 8 || !image) return image;
  const int w = image->width, h = image->height, n = image->channels();
  const bool swaps = orientation >= 5;
  auto out = std::make_shared<Texture>(swaps ? h : w, swaps ? w : h, image->format, image->mipmaps);
  const int ow = out->width, oh = out->height;
  // In the picture's own top-down coordinates: where each shown pixel (dx, dy) is stored.
  auto source = [&](int dx, int dy, int& sx, int& sy) {
    // 2 mirrors left to right, 3 is a half turn, 4 mirrors top to bottom, 5 and 7 mirror across a
    // diagonal, 6 turns clockwise and 8 anticlockwise. The early return above leaves only 8 for
    // the default.
    switch (orientation) {
      case 2:
        sx = w - 1 - dx;
        sy = dy;
        break;
      case 3:
        sx = w - 1 - dx;
        sy = h - 1 - dy;
        break;
      case 4:
        sx = dx;
        sy = h - 1 - dy;
        break;
      case 5:
        sx = dy;
        sy = dx;
        break;
      case 6:
        sx = dy;
        sy = h - 1 - dx;
        break;
      case 7:
        sx = w - 1 - dy;
        sy = h - 1 - dx;
        break;
      default:
        sx = w - 1 - dy;
        sy = dx;
        break;  // 8
    }
  };
  for (int dy = 0; dy < oh; ++dy) {
    // source works top-down but both buffers are bottom-up, so the row is flipped here for the
    // target and again below for the origin.
    std::uint8_t* row = out->pixels.data() + static_cast<std::size_t>(oh - 1 - dy) * static_cast<std::size_t>(ow) * n;
    for (int dx = 0; dx < ow; ++dx) {
      int sx = 0, sy = 0;
      source(dx, dy, sx, sy);
      const std::uint8_t* from =
          image->pixels.data() + (static_cast<std::size_t>(h - 1 - sy) * static_cast<std::size_t>(w) + sx) * n;
      std::memcpy(row + static_cast<std::size_t>(dx) * n, from, static_cast<std::size_t>(n));
    }
  }
  out->markChanged();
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
  // TurboJPEG cannot convert these colour spaces to the RGB output requested below.
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
    throw ValueError(what + ": CMYK JPEG images are not supported");

  auto tex = std::make_shared<Texture>(w, h, TextureFormat::RGB24, false);
  // Warnings (data cut short, corrupt entropy codes) fail the decode instead of leaving a
  // grey or garbled picture; the scan limit stops progressive files built to burn CPU.
  const int flags = TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  // The pitch of 0 means tightly packed rows, w times 3 bytes, as the texture holds them.
  if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), tex->pixels.data(), w, 0, h, TJPF_RGB, flags) != 0) {
    fail("damaged JPEG image");
  }
  tex->markChanged();
  // A phone stores its pictures as the sensor sees them and says in EXIF how to turn them.
  return orientedAsShown(std::move(tex), jpegOrientation(bytes));
}

// Goes by content alone; a file's extension plays no part.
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

namespace {

namespace fs = std::filesystem;

// An image file beyond this is not a texture this app ships.
constexpr std::uintmax_t kMaxImageFileBytes = 256u << 20;

// Reads a whole file, checking its size before allocating. An empty file gives an empty vector,
// not an error here.
std::vector<std::uint8_t> readImageFile(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) throw ValueError("cannot read " + file.string());
  if (size > kMaxImageFileBytes) throw ValueError(file.string() + ": image file too large");
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A file that shrank after its size was taken makes the read come up short, which counts as a
  // failure too.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw ValueError("cannot read " + file.string());
  }
  return bytes;
}

}  // namespace

void registerImageAssetKinds(AssetDatabase& db) {
  db.registerKind<Texture>({".png"}, [](const fs::path& file, Engine&) -> std::shared_ptr<Asset> {
    return decodePng(readImageFile(file), file.string());
  });
  db.registerKind<Sprite>({".png"}, [](const fs::path& file, Engine& engine) -> std::shared_ptr<Asset> {
    // The sprite shares the texture asset of the same image.
    AssetDatabase& assets = engine.assets();
    // Rebuilds the asset name from the path: ui/button.png under the root is loaded as the texture
    // "ui/button".
    std::string rel = file.lexically_relative(assets.root()).generic_string();
    std::shared_ptr<Texture> tex;
    if (rel.size() > 4 && rel.ends_with(".png")) tex = assets.load<Texture>(rel.substr(0, rel.size() - 4));
    // Without a shared texture the sprite decodes its own. decodePng throws instead of returning
    // null, so tex can be used freely below.
    if (!tex) tex = decodePng(readImageFile(file), file.string());
    auto s = std::make_shared<Sprite>();
    s->texture = tex;
    s->rect = {0, 0, static_cast<float>(tex->width), static_cast<float>(tex->height)};
    return s;
  });
}

}  // namespace dolvik
