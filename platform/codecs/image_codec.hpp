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

// An 8-bit PNG of an RGB24 or RGBA32 texture, rows written top first as PNG wants them.
// Throws ValueError for a texture whose size or pixel buffer is inconsistent.
std::vector<std::uint8_t> encodePng(const Texture& image);

// Decodes a PNG image: RGBA when it has any transparency, RGB otherwise. `what` names the
// source in the ValueError thrown for a damaged, truncated or oversized image.
std::shared_ptr<Texture> decodePng(std::span<const std::uint8_t> bytes, const std::string& what);

// A JPEG as an RGB24 texture (greyscale ones too), rows bottom to top. Throws ValueError,
// naming `what`, for a damaged, truncated, oversized or CMYK image.
std::shared_ptr<Texture> decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& what);

// A PNG (see decodePng) or a JPEG, told apart by their signatures. Throws ValueError, naming
// `what`, for anything else and for any damaged or oversized image.
std::shared_ptr<Texture> decodeImage(std::span<const std::uint8_t> bytes, const std::string& what);

// Textures and sprites from the asset folder's ".png" files (a sprite covers the whole image
// and shares the texture asset of the same file). A platform installs them on its engine.
void registerImageAssetKinds(AssetDatabase& assets);

}  // namespace dolvik
