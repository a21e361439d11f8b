#pragma once
// Image files to and from textures: PNG for what the app writes (gallery photos, shared
// pictures) and for its own images (textures, sprites), PNG or JPEG for what it reads
// (pictures the user imports). The one part of the platform that links image libraries.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/value.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

class AssetDatabase;

enum class ImageFileKind { Unknown, Png, Jpeg };

// What the first bytes say the file is.
ImageFileKind sniffImage(std::span<const std::uint8_t> bytes);

// How rows are filtered and deflated. The default is what captures use: every row "sub"-filtered
// and run-length deflate. The adaptive filters with the default deflate search cost 5 to 15
// times as much for files a few percent smaller on camera pictures; of the fixed filters "sub"
// is the quickest on clean renders too, whose files it leaves about 45% larger than "up" does
// (still about half a megabyte at 1920 x 1080). bench/image_bench.cpp has the figures.
struct PngEncoding {
  int filters = 16;  // SPNG_FILTER_CHOICE_* bits; 16: sub alone
  int strategy = 3;  // zlib strategy; 3: Z_RLE
  int level = 1;     // zlib level (Z_RLE ignores all but 0)
};

// An 8-bit PNG of an RGB24 or RGBA32 texture, rows written top first as PNG wants them.
// Throws ValueError for a texture whose size or pixel buffer is inconsistent. Safe to call
// from any thread.
std::vector<std::uint8_t> encodePng(const Texture& image);
std::vector<std::uint8_t> encodePng(const Texture& image, const PngEncoding& how);

// Decodes a PNG image: RGBA when it has any transparency, RGB otherwise. `what` names the
// source in the ValueError thrown for a damaged, truncated or oversized image.
std::shared_ptr<Texture> decodePng(std::span<const std::uint8_t> bytes, const std::string& what);

// A JPEG as an RGB24 texture (greyscale ones too), rows bottom to top, turned upright as its
// EXIF orientation says. Throws ValueError, naming `what`, for a damaged, truncated, oversized
// or CMYK image.
std::shared_ptr<Texture> decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& what);

// The EXIF orientation of a JPEG (1 to 8; 1, upright, when it has none or a bad one).
int jpegOrientation(std::span<const std::uint8_t> bytes);
// The picture as shown for an EXIF orientation: mirrored and turned, width and height
// exchanged for 5 to 8.
std::shared_ptr<Texture> orientedAsShown(std::shared_ptr<Texture> image, int orientation);

// A PNG (see decodePng) or a JPEG, told apart by their signatures. Throws ValueError, naming
// `what`, for anything else and for any damaged or oversized image.
std::shared_ptr<Texture> decodeImage(std::span<const std::uint8_t> bytes, const std::string& what);

// Textures and sprites from the asset folder's ".png" files (a sprite covers the whole image
// and shares the texture asset of the same file). A platform installs them on its engine.
void registerImageAssetKinds(AssetDatabase& assets);

}  // namespace dolvik
