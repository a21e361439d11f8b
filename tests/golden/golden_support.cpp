/*
 * Carries a test frame from the headless renderer to a verdict against its PNG. render draws the
 * frame and reads its pixels back, expectGolden loads the reference with readPng, and compare
 * counts the differing pixels and paints the picture that writePng saves on failure. Images in
 * memory start with the bottom row and PNG files with the top one, so both PNG functions reverse
 * the rows and have to change together. The renderer lives from SetUp to TearDown, and render
 * needs it to be set.
 */
#include "golden_support.hpp"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dolvik::golden {
namespace {

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// Unset, empty and "0" count as off; any other value, "false" included, counts as on.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string_view(v) != "0";
}

}  // namespace

bool writePng(const std::filesystem::path& file, const RgbImage& image) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return false;
  // Has to be set before encoding: libspng then writes into a buffer it allocates itself, which is
  // fetched below.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (spng_set_ihdr(ctx.get(), &ihdr)) return false;
  // PNG rows run top to bottom.
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  std::vector<std::uint8_t> flipped(image.pixels.size());
  for (int y = 0; y < image.height; ++y) {
    // With a height of 120, output row 0 comes from row 119 and output row 119 from row 0.
    std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * row], row);
  }
  // SPNG_FMT_PNG means the input is laid out as the header says, 3 bytes a pixel, and
  // SPNG_ENCODE_FINALIZE adds the closing chunk.
  if (spng_encode_image(ctx.get(), flipped.data(), flipped.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) return false;
  std::size_t size = 0;
  int err = 0;
  void* png = spng_get_png_buffer(ctx.get(), &size, &err);
  if (!png) return false;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(static_cast<const char*>(png), static_cast<std::streamsize>(size));
  // Fetching the buffer passed its ownership to this function, so the context's deleter does not
  // release it.
  std::free(png);
  return static_cast<bool>(out);
}

std::optional<RgbImage> readPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  // The context reads from bytes while decoding, so bytes is declared first and outlives it.
  if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr)) return std::nullopt;
  std::size_t size = 0;
  // SPNG_FMT_RGB8 converts every colour type to 3 bytes a pixel, which the row length below relies
  // on.
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size)) return std::nullopt;
  std::vector<std::uint8_t> decoded(size);
  if (spng_decode_image(ctx.get(), decoded.data(), size, SPNG_FMT_RGB8, 0)) return std::nullopt;
  RgbImage image{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), {}};
  image.pixels.resize(size);
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * row],
                &decoded[static_cast<std::size_t>(image.height - 1 - y) * row], row);
  }
  return image;
}

Difference compare(const RgbImage& reference, const RgbImage& actual, int tolerance) {
  Difference d;
  d.picture = reference;
  // The index only means the same place in both images when their sizes match, which expectGolden
  // checks first.
  for (std::size_t i = 0; i + 2 < reference.pixels.size() && i + 2 < actual.pixels.size(); i += 3) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      worst = std::max(worst, std::abs(int{reference.pixels[i + c]} - int{actual.pixels[i + c]}));
    }
    d.largest = std::max(d.largest, worst);
    // Half the mean of the channels: white becomes 765 / 6 = 127, so the red marks stand out
    // everywhere.
    const auto grey = static_cast<std::uint8_t>(
        (int{reference.pixels[i]} + int{reference.pixels[i + 1]} + int{reference.pixels[i + 2]}) / 6);
    if (worst > tolerance) {
      ++d.differing;
      d.picture.pixels[i] = 255;
      d.picture.pixels[i + 1] = 0;
      d.picture.pixels[i + 2] = 0;
    } else {
      d.picture.pixels[i] = d.picture.pixels[i + 1] = d.picture.pixels[i + 2] = grey;
    }
  }
  return d;
}

std::filesystem::path referenceDir() { return DOLVIK_GOLDEN_REFERENCE_DIR; }
std::filesystem::path outputDir() { return DOLVIK_GOLDEN_OUTPUT_DIR; }

void expectGolden(const std::string& name, const RgbImage& actual) {
  const std::filesystem::path reference = referenceDir() / (name + ".png");
  if (envSet("DOLVIK_UPDATE_GOLDEN")) {
    // A failed ASSERT_TRUE leaves only this function; the calling test runs on.
    ASSERT_TRUE(writePng(reference, actual)) << "cannot write " << reference;
    std::printf("golden image %s written: look at it before committing it\n", reference.c_str());
    return;
  }
  const std::filesystem::path folder = outputDir() / name;
  // Clears what an earlier run left, so a passing comparison leaves no old pictures behind.
  std::filesystem::remove_all(folder);
  const std::optional<RgbImage> expected = readPng(reference);
  if (!expected) {
    writePng(folder / "actual.png", actual);
    ADD_FAILURE() << "no reference image " << reference << "; the picture is in " << (folder / "actual.png")
                  << " (DOLVIK_UPDATE_GOLDEN=1 writes references)";
    return;
  }
  if (expected->width != actual.width || expected->height != actual.height) {
    writePng(folder / "actual.png", actual);
    ADD_FAILURE() << name << ": the reference is " << expected->width << "x" << expected->height << ", the frame "
                  << actual.width << "x" << actual.height << "; the picture is in " << folder;
    return;
  }
  const Difference d = compare(*expected, actual, kChannelTolerance);
  const auto total = static_cast<double>(actual.width) * actual.height;
  // A 160x120 frame has 19200 pixels, so 96 differing ones still pass and 97 fail.
  if (static_cast<double>(d.differing) > kMaxDifferingShare * total) {
    writePng(folder / "actual.png", actual);
    writePng(folder / "diff.png", d.picture);
    ADD_FAILURE() << name << ": " << d.differing << " of " << static_cast<std::size_t>(total)
                  << " pixels differ by more than " << kChannelTolerance << "/255 (largest " << d.largest
                  << "); actual.png and diff.png are in " << folder;
  }
}

void GlTest::SetUp() { makeRenderer(); }

void GlTest::makeRenderer(GlRendererOptions options) {
  // The old renderer goes before the new one is created, and the pointer stays null if creation
  // fails.
  renderer.reset();
  GlRenderer::Created created = GlRenderer::createHeadless(log, std::move(options));
  if (!created.renderer) {
    // FAIL and GTEST_SKIP both return from here; when SetUp made the call, GoogleTest then leaves
    // out the test body.
    if (envSet("DOLVIK_REQUIRE_GL")) FAIL() << "OpenGL ES is required here: " << created.error;
    GTEST_SKIP() << "no headless OpenGL ES: " << created.error;
  }
  renderer = std::move(created.renderer);
}

void GlTest::TearDown() { renderer.reset(); }

RgbImage GlTest::render(const RenderFrame& frame) {
  renderer->render(frame);
  RgbImage image{frame.width, frame.height, {}};
  image.pixels = renderer->readPixels(Rect{0, 0, static_cast<float>(frame.width), static_cast<float>(frame.height)});
  return image;
}

}  // namespace dolvik::golden
