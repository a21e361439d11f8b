#pragma once
// The tracking data of a dataset (the .dat beside its description): the image of each target
// with its printed size, in the container the markers tool writes (tools/markers/README.md):
//
//   "DVKM", version 1 (u16), N targets (u16), N entries, CRC-32 of everything before it (u32);
//   entry: name length (u16), name, width and height in metres (float32), image width and
//   height in pixels (u16), pixel count (u32), 8-bit grey pixels rows from the top.
//
// All numbers little-endian. Nothing is trusted: every length is checked against what is left
// before it is used, so a damaged file is a DatasetError naming the first fault and its offset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/services/tracking.hpp"

namespace dolvik {

struct TrackingImage {
  std::string name;
  Vec2 size{0, 0};  // printed width and height, metres
  int width = 0;    // pixels
  int height = 0;
  std::vector<std::uint8_t> grey;  // width * height, rows from the top
};

// The CRC-32 of zlib and PNG.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Files larger than this are refused unread.
inline constexpr std::size_t kMaxTrackingDataBytes = 64u << 20;

// The targets of a tracking data file; `file` starts the message of the DatasetError thrown.
std::vector<TrackingImage> parseTrackingData(std::span<const std::uint8_t> bytes, const std::string& file);

// Throws DatasetError unless the tracking data holds the description's targets, in its order,
// with the same printed sizes.
void checkTrackingDataMatches(const std::vector<DatasetTarget>& description, const std::vector<TrackingImage>& data,
                              const std::string& file);

}  // namespace dolvik
