// Any bytes into decodeImage: a picture comes out, or a ValueError; nothing else (a crash, a
// sanitizer report, another exception, a texture whose buffer does not match its size).

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/codecs/image_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto tex = dolvik::decodeImage(std::span<const std::uint8_t>(data, size), "fuzz input");
    const auto expected = static_cast<std::size_t>(tex->width) * static_cast<std::size_t>(tex->height) *
                          static_cast<std::size_t>(tex->channels());
    if (tex->width < 1 || tex->height < 1 || tex->width > dolvik::kMaxTextureSize ||
        tex->height > dolvik::kMaxTextureSize || tex->pixels.size() != expected) {
      __builtin_trap();
    }
  } catch (const dolvik::ValueError&) {
  }
  return 0;
}
