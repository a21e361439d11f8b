#pragma once
// Image files to and from textures: PNG for what the app writes (gallery photos, shared
// pictures), PNG or JPEG for what it reads (pictures the user imports).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/render/texture.hpp"

namespace dolvik {

enum class ImageFileKind { Unknown, Png, Jpeg };

// What the first bytes say the file is.
ImageFileKind sniffImage(std::span<const std::uint8_t> bytes);

// An 8-bit PNG of an RGB24 or RGBA32 texture, rows written top first as PNG wants them.
// Throws ValueError for a texture whose size or pixel buffer is inconsistent.
std::vector<std::uint8_t> encodePng(const Texture& image);

// A JPEG as an RGB24 texture (greyscale ones too), rows bottom to top. Throws ValueError,
// naming `what`, for a damaged, truncated, oversized or CMYK image.
std::shared_ptr<Texture> decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& what);

// A PNG (see decodePng) or a JPEG, told apart by their signatures. Throws ValueError, naming
// `what`, for anything else and for any damaged or oversized image.
std::shared_ptr<Texture> decodeImage(std::span<const std::uint8_t> bytes, const std::string& what);

}  // namespace dolvik
