#pragma once
// Golden-image tests of the GL renderer: small frames built by hand, rendered headless, and
// compared with committed PNG references within a tolerance.
//
// A reference is tests/golden/images/<name>.png. A comparison passes when at most
// kMaxDifferingShare of the pixels differ by more than kChannelTolerance in any channel; a
// failing one writes <output>/<name>/actual.png and diff.png (the reference in grey, differing
// pixels in red) and names the folder. DOLVIK_UPDATE_GOLDEN=1 writes the references instead:
// look at every image it writes before committing it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "golden/frame_builder.hpp"
#include "platform/core/log.hpp"
#include "platform/gl/gl_renderer.hpp"

namespace dolvik::golden {

inline constexpr int kChannelTolerance = 8;          // of 255
inline constexpr double kMaxDifferingShare = 0.005;  // 0.5 % of the pixels

// RGB pixels, rows bottom to top (as readPixels gives them).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
  }
};

bool writePng(const std::filesystem::path& file, const RgbImage& image);
std::optional<RgbImage> readPng(const std::filesystem::path& file);

struct Difference {
  std::size_t differing = 0;  // pixels off by more than the tolerance in some channel
  int largest = 0;            // the largest channel difference
  RgbImage picture;           // the reference in grey, differing pixels in red
};
Difference compare(const RgbImage& reference, const RgbImage& actual, int tolerance);

std::filesystem::path referenceDir();
std::filesystem::path outputDir();

// Compares with the reference of that name, or writes it when DOLVIK_UPDATE_GOLDEN=1.
void expectGolden(const std::string& name, const RgbImage& actual);

// A headless renderer for one test; skips the test when there is no EGL or GLES 3 (a failure
// instead when DOLVIK_REQUIRE_GL=1, as CI sets it).
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Renders and reads the whole frame back.
  RgbImage render(const RenderFrame& frame);
  void makeRenderer(GlRendererOptions options = {});

  LineLog log;
  std::unique_ptr<GlRenderer> renderer;
};

}  // namespace dolvik::golden
