// The tracking data reader on arbitrary bytes: a DatasetError is the only way it may refuse
// them, and what it accepts is consistent (pixels for every image, positive finite sizes).
// The checksum is made to match half the time, so that the fuzzer reaches past it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/services/tracking_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (bytes.size() >= 8 && (bytes[4] & 0x80u) != 0) {
    bytes[4] &= 0x7Fu;
    const std::uint32_t c = dolvik::crc32(std::span<const std::uint8_t>(bytes).first(bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
      bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> (8 * i));
  }
  std::vector<dolvik::TrackingImage> images;
  try {
    images = dolvik::parseTrackingData(bytes, "fuzz.dat");
  } catch (const dolvik::DatasetError&) {
    return 0;
  }
  if (images.empty()) __builtin_trap();
  for (const auto& t : images) {
    if (t.name.empty() || t.width <= 0 || t.height <= 0) __builtin_trap();
    if (t.grey.size() != static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height)) __builtin_trap();
    if (!std::isnormal(t.size.x) || !std::isnormal(t.size.y) || t.size.x <= 0 || t.size.y <= 0) __builtin_trap();
  }
  return 0;
}
