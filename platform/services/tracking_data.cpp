/*
 * Turns the bytes of a tracking data file into named grey images with their printed sizes, and
 * checks them against the dataset's description. Parsing tests the size limit, the magic and the
 * checksum before it looks at any other field, then walks the targets with a bounds-checked
 * little-endian reader. Malformed input ends in a DatasetError that starts with the file name, so
 * no partial list is returned. The comparison with the description is a separate call on the
 * parsed result.
 */
#include "platform/services/tracking_data.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace dolvik {

namespace {

// Entry n is what byte n leaves after eight shift steps of the reflected CRC-32. For n = 128,
// seven plain shifts give 1 and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

constexpr std::uint16_t kVersion = 1;
// Larger than any target image a tracker wants, small enough that W * H cannot overflow.
constexpr int kMaxSide = 4096;

// A cursor that owns neither the bytes nor the file name, so both must outlive it. at_ never
// passes the end, because each read calls need() before moving; left() therefore cannot wrap
// around.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> b, const std::string& file) : b_(b), file_(file) {}

  [[noreturn]] void fail(const std::string& why) const {
    throw DatasetError(file_ + ": at byte " + std::to_string(at_) + ": " + why);
  }
  [[nodiscard]] std::size_t left() const { return b_.size() - at_; }
  [[nodiscard]] std::size_t at() const { return at_; }
  void need(std::size_t n, const char* what) const {
    if (left() < n) fail(std::string("the file ends inside ") + what);
  }
  std::uint16_t u16(const char* what) {
    need(2, what);
    // Low byte first: the bytes 01 02 give 0x0201, which is 513.
    const auto v = static_cast<std::uint16_t>(b_[at_] | (b_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  std::uint32_t u32(const char* what) {
    need(4, what);
    // Each byte is widened before its shift; as a plain int, a high byte shifted by 24 could reach
    // the sign bit.
    const std::uint32_t v = static_cast<std::uint32_t>(b_[at_]) | (static_cast<std::uint32_t>(b_[at_ + 1]) << 8) |
                            (static_cast<std::uint32_t>(b_[at_ + 2]) << 16) |
                            (static_cast<std::uint32_t>(b_[at_ + 3]) << 24);
    at_ += 4;
    return v;
  }
  float f32(const char* what) { return std::bit_cast<float>(u32(what)); }
  std::span<const std::uint8_t> bytes(std::size_t n, const char* what) {
    need(n, what);
    auto s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::span<const std::uint8_t> b_;
  const std::string& file_;
  std::size_t at_ = 0;
};

// The tolerance is 1e-6 up to a size of 1 and grows with the size above that. It absorbs rounding
// between decimal text and binary floats: 0.297 and 0.2970005 count as equal.
bool sameSize(float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)); }

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<TrackingImage> parseTrackingData(std::span<const std::uint8_t> bytes, const std::string& file) {
  Reader r(bytes, file);
  if (bytes.size() > kMaxTrackingDataBytes)
    r.fail("the file is too large (over " + std::to_string(kMaxTrackingDataBytes) + " bytes)");
  // Takes what there is of a very short file, so that it is reported as not being tracking data.
  const auto magic = r.bytes(bytes.size() < 4 ? bytes.size() : 4, "the magic");
  if (magic.size() < 4 || std::memcmp(magic.data(), "DVKM", 4) != 0) {
    throw DatasetError(file + ": not tracking data (no DVKM at its start)");
  }
  // The checksum first: a file damaged anywhere is reported as such, not by whatever field the
  // damage happens to hit.
  if (bytes.size() < 12) r.fail("the file ends inside the header");
  // The last four bytes hold the checksum of everything before them, magic included. The 12-byte
  // minimum is magic 4, version 2, count 2 and checksum 4, so body is at least 8.
  const std::size_t body = bytes.size() - 4;
  const std::uint32_t stored =
      static_cast<std::uint32_t>(bytes[body]) | (static_cast<std::uint32_t>(bytes[body + 1]) << 8) |
      (static_cast<std::uint32_t>(bytes[body + 2]) << 16) | (static_cast<std::uint32_t>(bytes[body + 3]) << 24);
  const std::uint32_t actual = crc32(bytes.first(body));
  if (stored != actual) {
    throw DatasetError(file + ": the checksum does not match (the file is damaged or cut short)");
  }
  // This reader ends where the checksum begins, so no field can run into it. It starts at byte 0
  // again, which keeps the positions in messages true to the file.
  Reader in(bytes.first(body), file);
  in.bytes(4, "the magic");
  const std::uint16_t version = in.u16("the header");
  if (version != kVersion) in.fail("format version " + std::to_string(version) + " is not 1");
  const std::uint16_t count = in.u16("the header");
  if (count == 0) in.fail("the file holds no targets");
  std::vector<TrackingImage> out;
  out.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    TrackingImage t;
    const std::uint16_t nameLength = in.u16("a target's name length");
    if (nameLength == 0) in.fail("target " + std::to_string(i + 1) + " has an empty name");
    const auto name = in.bytes(nameLength, "a target's name");
    t.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    for (const auto& e : out) {
      if (e.name == t.name) in.fail("target \"" + t.name + "\" is there twice");
    }
    const float w = in.f32("a target's size");
    const float h = in.f32("a target's size");
    // isnormal turns away NaN, infinity, zero and subnormal values; the comparisons then catch
    // negative ones.
    if (!std::isnormal(w) || !std::isnormal(h) || w <= 0 || h <= 0) {
      in.fail("target \"" + t.name + "\" has a printed size that is not two positive numbers");
    }
    t.size = {w, h};
    t.width = in.u16("a target's image size");
    t.height = in.u16("a target's image size");
    if (t.width < 8 || t.height < 8 || t.width > kMaxSide || t.height > kMaxSide) {
      in.fail("target \"" + t.name + "\" has an image of " + std::to_string(t.width) + " x " +
              std::to_string(t.height) + " pixels (8 to " + std::to_string(kMaxSide) + " on each side)");
    }
    const std::uint32_t pixelCount = in.u32("a target's pixel count");
    // One byte per pixel: 640 x 480 must give 307200. The side limit above keeps the product at
    // 16777216 or less.
    const auto expected = static_cast<std::uint32_t>(t.width) * static_cast<std::uint32_t>(t.height);
    if (pixelCount != expected) {
      in.fail("target \"" + t.name + "\" gives " + std::to_string(pixelCount) + " pixel bytes for " +
              std::to_string(t.width) + " x " + std::to_string(t.height));
    }
    const auto pixels = in.bytes(pixelCount, "a target's image");
    t.grey.assign(pixels.begin(), pixels.end());
    out.push_back(std::move(t));
  }
  if (in.left() != 0) in.fail(std::to_string(in.left()) + " bytes after the last target");
  return out;
}

void checkTrackingDataMatches(const std::vector<DatasetTarget>& description, const std::vector<TrackingImage>& data,
                              const std::string& file) {
  // Equal counts come first, because the loop indexes both lists together. The order matters too:
  // the same targets in another order are refused.
  if (description.size() != data.size()) {
    throw DatasetError(file + ": holds " + std::to_string(data.size()) + " targets, its description " +
                       std::to_string(description.size()));
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i].name != description[i].name) {
      throw DatasetError(file + ": target " + std::to_string(i + 1) + " is \"" + data[i].name +
                         "\", the description's \"" + description[i].name + "\"");
    }
    if (!sameSize(data[i].size.x, description[i].size.x) || !sameSize(data[i].size.y, description[i].size.y)) {
      throw DatasetError(file + ": target \"" + data[i].name + "\" has another printed size than in its description");
    }
  }
}

}  // namespace dolvik
