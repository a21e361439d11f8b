/*
 * Tests the image codec on PNG and JPEG files built in memory, some of which are then cut short or
 * given false header fields. Noise pixels go through encodePng and painted quadrants go through
 * TurboJPEG; the patching helpers overwrite bytes in the finished files, and decodeImage reads the
 * result. JPEG input is painted top row first while a texture's y runs upwards, so checks near the
 * top of a picture use a large y. Every input is computed, with fixed seeds for the noise, and the
 * tests share no state.
 */
#include "platform/codecs/image_codec.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/value.hpp"

namespace dolvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The recurrence relies on unsigned arithmetic wrapping at 32 bits. Each byte comes from the top
// of the seed because the low bits of such a generator repeat after short cycles. Equal seeds and
// sizes give equal pixels.
std::shared_ptr<Texture> noiseTexture(int w, int h, TextureFormat f, std::uint32_t seed) {
  auto t = std::make_shared<Texture>(w, h, f, false);
  for (auto& b : t->pixels) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return t;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones, shifts right
// and is inverted at the end.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in just for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Stores the low bytes of v, highest first: 60000 (0xea60) in 2 bytes becomes 0xea, 0x60. It
// overwrites in place and does not grow the vector, so at + bytes must lie within it.
void putBigEndian(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A valid PNG whose header claims another size (with its checksum fixed, so only the size is wrong).
Bytes pngClaiming(std::uint32_t w, std::uint32_t h) {
  Bytes png = encodePng(*noiseTexture(2, 2, TextureFormat::RGB24, 1));
  // Signature (8), IHDR length (4) and type (4), then width and height; the CRC follows the 13 data bytes.
  putBigEndian(png, 16, w, 4);
  putBigEndian(png, 20, h, 4);
  // The checksum covers the 4 type bytes and 13 data bytes, 17 from offset 12, but not the length.
  // It has to be computed after both sizes are patched, or the file could be refused for its
  // checksum and the size check would go untested.
  putBigEndian(png, 29, crc32(png.data() + 12, 17), 4);
  return png;
}

// RGB pixels, rows top first, as TurboJPEG takes them by default.
Bytes encodeJpeg(const std::vector<std::uint8_t>& rgb, int w, int h, int subsamp, int pixelFormat = TJPF_RGB) {
  tjhandle tj = tjInitCompress();
  // A null buffer with size 0 makes TurboJPEG allocate the output itself, which is why it is
  // released with tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The pitch of 0 means rows without padding, so the input must hold w * h pixels of pixelFormat:
  // 3 bytes each for RGB, 1 for grey.
  int err = tjCompress2(tj, rgb.data(), w, 0, h, pixelFormat, &out, &size, subsamp, 95, 0);
  Bytes jpeg;
  if (err == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  // Checked after the buffer and the handle are released. On an error the caller gets an empty
  // vector and the test is marked as failed.
  EXPECT_EQ(err, 0);
  return jpeg;
}

// Quadrants, top first: red | green over blue | white.
Bytes quadrantJpeg(int w, int h) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      static constexpr std::uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      // The lower half adds 2 and the right half adds 1: in a 32x24 picture, x = 20, y = 15 gives
      // 2 + 1 = 3, white.
      const int quadrant = (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
      std::copy_n(kColours[quadrant], 3, &rgb[static_cast<std::size_t>((y * w + x) * 3)]);
    }
  }
  // 4:4:4 keeps colour at full resolution, so the quadrants do not bleed into each other through
  // shared colour samples.
  return encodeJpeg(rgb, w, h, TJSAMP_444);
}

// The frame header's size fields (baseline SOF0), patched.
Bytes jpegClaiming(int w, int h) {
  Bytes jpeg = quadrantJpeg(16, 16);
  // The scan starts after the two-byte start marker, and its bound keeps i + 8, the last byte
  // patched, inside the file.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      // Two length bytes and one precision byte follow the marker, so height is at i + 5 and width
      // at i + 7, the reverse of PNG's order. JPEG headers carry no checksum to update.
      putBigEndian(jpeg, i + 5, static_cast<std::uint32_t>(h), 2);
      putBigEndian(jpeg, i + 7, static_cast<std::uint32_t>(w), 2);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no SOF0 marker";
  return jpeg;
}

Bytes firstHalf(Bytes b) {
  b.resize(b.size() / 2);
  return b;
}

TEST(ImageCodec, PngRoundTripKeepsEveryPixelAndTheRowOrder) {
  struct Case {
    int w, h;
    TextureFormat format;
  };
  // The widths include rows whose byte count is no multiple of four, such as 37 * 3 = 111, where
  // row padding would show up as shifted pixels.
  for (const Case& c : {Case{1, 1, TextureFormat::RGB24}, Case{37, 5, TextureFormat::RGB24},
                        Case{3, 64, TextureFormat::RGBA32}, Case{40, 21, TextureFormat::RGBA32}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(static_cast<int>(c.format)));
    auto in = noiseTexture(c.w, c.h, c.format, static_cast<std::uint32_t>(c.w * 131 + c.h));
    const Bytes png = encodePng(*in);
    EXPECT_EQ(sniffImage(png), ImageFileKind::Png);
    auto out = decodeImage(png, "round trip");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, c.w);
    EXPECT_EQ(out->height, c.h);
    EXPECT_EQ(out->format, c.format);
    EXPECT_TRUE(out->pixels == in->pixels);
  }
}

TEST(ImageCodec, EncodeRejectsInconsistentTextures) {
  Texture empty;
  EXPECT_THROW(encodePng(empty), ValueError);
  Texture shortBuffer(4, 4, TextureFormat::RGBA32, false);
  // A single byte less than the constructor allocated must be enough for a refusal.
  shortBuffer.pixels.resize(shortBuffer.pixels.size() - 1);
  EXPECT_THROW(encodePng(shortBuffer), ValueError);
  Texture wrongFormat(4, 4, TextureFormat::RGB24, false);
  wrongFormat.format = TextureFormat::RGBA32;  // the buffer holds 3 bytes a pixel
  EXPECT_THROW(encodePng(wrongFormat), ValueError);
}

TEST(ImageJpeg, DecodesColoursInPlaceWithRowsBottomFirst) {
  const int w = 32, h = 24;
  auto tex = decodeImage(quadrantJpeg(w, h), "photo.jpg");
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width, w);
  EXPECT_EQ(tex->height, h);
  EXPECT_EQ(tex->format, TextureFormat::RGB24);
  // JPEG is lossy, so each channel may be off by up to 0.06, about 15 steps of 255. The points
  // sampled lie in 8x8 blocks of one colour, away from the quadrant edges.
  auto near = [](const Color& got, float r, float g, float b) {
    return std::abs(got.r - r) < 0.06f && std::abs(got.g - g) < 0.06f && std::abs(got.b - b) < 0.06f;
  };
  // Texture y runs upwards: the file's first rows are the texture's last.
  EXPECT_TRUE(near(tex->getPixel(4, h - 4), 1, 0, 0)) << "top left should be red";
  EXPECT_TRUE(near(tex->getPixel(w - 4, h - 4), 0, 1, 0)) << "top right should be green";
  EXPECT_TRUE(near(tex->getPixel(4, 4), 0, 0, 1)) << "bottom left should be blue";
  EXPECT_TRUE(near(tex->getPixel(w - 4, 4), 1, 1, 1)) << "bottom right should be white";
}

// The JPEG with an EXIF block (APP1, big-endian TIFF, one IFD0 entry) giving its orientation.
Bytes withOrientation(Bytes jpeg, int orientation) {
  const Bytes tiff = {'M',  'M',
                      0,    42,
                      0,    0,
                      0,    8,  // header, IFD0 at 8
                      0,    1,  // one entry
                      0x01, 0x12,
                      0,    3,
                      0,    0,
                      0,    1,  // Orientation, SHORT, 1
                      0,    static_cast<std::uint8_t>(orientation),
                      0,    0,  // its value
                      0,    0,
                      0,    0};  // no next IFD
  Bytes app1 = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the marker: 10 + 26 bytes less 2 is 34. It
  // is known only once the TIFF part has been appended.
  const std::size_t length = app1.size() - 2;
  app1[2] = static_cast<std::uint8_t>(length >> 8);
  app1[3] = static_cast<std::uint8_t>(length & 0xff);
  // Inserted straight after the two-byte start marker, ahead of the segments TurboJPEG wrote.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// A phone's picture is shown upright: each EXIF orientation mirrors or turns the stored image
// (quadrants red | green over blue | white), exchanging width and height for 5 to 8.
TEST(ImageJpeg, ExifOrientationTurnsThePictureUpright) {
  // The order matters: these values index the rows of the rgb table below.
  enum C { R, G, B, W };
  struct Case {
    int orientation;
    C topLeft, topRight, bottomLeft, bottomRight;
  };
  // The corners are those of the upright picture. Orientation 6 turns the stored one a quarter
  // clockwise, so its bottom left, blue, comes to the top left and its top left, red, to the top
  // right.
  const Case cases[] = {{1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},
                        {5, R, B, G, W}, {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B}};
  const float rgb[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  auto near = [&](const Color& got, C c) {
    return std::abs(got.r - rgb[c][0]) < 0.06f && std::abs(got.g - rgb[c][1]) < 0.06f &&
           std::abs(got.b - rgb[c][2]) < 0.06f;
  };
  const int w = 32, h = 24;
  for (const Case& c : cases) {
    const Bytes file = withOrientation(quadrantJpeg(w, h), c.orientation);
    EXPECT_EQ(jpegOrientation(file), c.orientation);
    auto tex = decodeImage(file, "phone.jpg");
    const bool turned = c.orientation >= 5;
    ASSERT_EQ(tex->width, turned ? h : w) << c.orientation;
    ASSERT_EQ(tex->height, turned ? w : h) << c.orientation;
    const int tw = tex->width, th = tex->height;
    EXPECT_TRUE(near(tex->getPixel(3, th - 4), c.topLeft)) << "orientation " << c.orientation << ", top left";
    EXPECT_TRUE(near(tex->getPixel(tw - 4, th - 4), c.topRight)) << "orientation " << c.orientation << ", top right";
    EXPECT_TRUE(near(tex->getPixel(3, 3), c.bottomLeft)) << "orientation " << c.orientation << ", bottom left";
    EXPECT_TRUE(near(tex->getPixel(tw - 4, 3), c.bottomRight)) << "orientation " << c.orientation << ", bottom right";
  }
  // No EXIF, or a value outside 1..8: as stored.
  EXPECT_EQ(jpegOrientation(quadrantJpeg(w, h)), 1);
  EXPECT_EQ(jpegOrientation(withOrientation(quadrantJpeg(w, h), 9)), 1);
  EXPECT_EQ(decodeImage(withOrientation(quadrantJpeg(w, h), 0), "odd.jpg")->width, w);
}

TEST(ImageJpeg, GreyscaleAndSubsampledFilesDecodeToRgb) {
  // At 4:2:0 a coding block covers 16x16 pixels, so 17x9 leaves partly filled blocks whose padding
  // must not reach the texture.
  const int w = 17, h = 9;  // sizes that are no multiple of the blocks
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w * h));
  for (int i = 0; i < w * h; ++i) grey[static_cast<std::size_t>(i)] = 200;
  auto g = decodeImage(encodeJpeg(grey, w, h, TJSAMP_GRAY, TJPF_GRAY), "grey.jpg");
  EXPECT_EQ(g->format, TextureFormat::RGB24);
  EXPECT_EQ(g->pixels.size(), static_cast<std::size_t>(w * h * 3));
  // A flat picture makes the expected value the same everywhere; the margin of 3 allows for
  // rounding in the lossy conversion.
  for (std::size_t i = 0; i < g->pixels.size(); ++i) ASSERT_NEAR(g->pixels[i], 200, 3) << "byte " << i;

  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3), 90);
  auto s = decodeImage(encodeJpeg(rgb, w, h, TJSAMP_420), "420.jpg");
  EXPECT_EQ(s->width, w);
  EXPECT_EQ(s->height, h);
  for (std::size_t i = 0; i < s->pixels.size(); ++i) ASSERT_NEAR(s->pixels[i], 90, 3) << "byte " << i;
}

TEST(ImageDecode, DamagedHostileAndForeignFilesThrowValueErrorNamingTheSource) {
  const Bytes png = encodePng(*noiseTexture(64, 64, TextureFormat::RGB24, 7));
  const Bytes jpeg = quadrantJpeg(64, 64);
  const std::string text = "GIF89a not really, just text";
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The cuts follow the formats: a PNG signature is 8 bytes, its end chunk is 12 (length, type and
  // checksum, no data), and a JPEG end marker is 2. The huge sizes must be refused from the
  // header: 100000x100000 at 3 bytes a pixel would be 30 billion bytes.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", Bytes(text.begin(), text.end())},
      {"PNG signature alone", Bytes(png.begin(), png.begin() + 8)},
      {"PNG cut in half", firstHalf(png)},
      {"PNG without its end chunk", Bytes(png.begin(), png.end() - 12)},
      {"PNG claiming 100000x100000", pngClaiming(100000, 100000)},
      {"PNG claiming one pixel too wide", pngClaiming(kMaxTextureSize + 1, 4)},
      {"PNG claiming 0 rows", pngClaiming(4, 0)},
      {"JPEG start marker alone", Bytes(jpeg.begin(), jpeg.begin() + 3)},
      {"JPEG cut in half", firstHalf(jpeg)},
      {"JPEG without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2)},
      {"JPEG claiming 60000x60000", jpegClaiming(60000, 60000)},
      {"JPEG claiming one pixel too tall", jpegClaiming(16, kMaxTextureSize + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto t = decodeImage(c.bytes, "picked.img");
      ADD_FAILURE() << "decoded as " << t->width << "x" << t->height;
    } catch (const ValueError& e) {
      // With a start position of 0, rfind can match only at the beginning, so this tests for a
      // prefix.
      EXPECT_EQ(std::string(e.what()).rfind("picked.img: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace dolvik
