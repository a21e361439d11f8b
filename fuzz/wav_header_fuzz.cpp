// The WAV header reader on arbitrary bytes (and any claimed file size): a clip with a length
// that is finite and not negative, or a ValueError; nothing else.

#include <cmath>
#include <cstring>
#include <span>

#include "platform/core/value.hpp"
#include "platform/media/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t claimed = size;
  if (size >= 8) std::memcpy(&claimed, data, 8);  // sometimes a size the header disagrees with
  for (const std::uint64_t fileSize : {static_cast<std::uint64_t>(size), claimed}) {
    try {
      const auto clip = dolvik::parseWavHeader(std::span<const std::uint8_t>(data, size), fileSize, "fuzz.wav");
      if (!clip || !std::isfinite(clip->length) || clip->length < 0) __builtin_trap();
    } catch (const dolvik::ValueError&) {
    }
  }
  return 0;
}
