/*
 * Feeds short scenario scripts to test::runScript and judges each run by its passed flag and the
 * collected output. One test pins how a failed expectation is worded, the other follows a
 * screenshot from the script to a PNG on disk and decodes it again.
 */
#include "support/script_session.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/codecs/image_codec.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {
namespace {

TEST(ScriptSession, RunsLinesAndReportsFailuresWithTheirLine) {
  auto ok = test::runScript({"start Stage", "expect object:\"Spawn\".localScale.x == 5"});
  EXPECT_TRUE(ok.passed) << ok.output;
  auto bad = test::runScript({"start Stage", "frames 1", "expect object:\"Spawn\".localScale.x == 4"});
  EXPECT_FALSE(bad.passed);
  // Script lines count from one, so the failing third line is reported as 3, together with the
  // value actually found.
  EXPECT_NE(bad.output.find("test.scenario:3: expected object:\"Spawn\".localScale.x == 4, found 5"), std::string::npos)
      << bad.output;
}

// The picture is the last frame read back, whatever backend drew it: headless, the clear colour
// of the stage's camera.
TEST(ScriptSession, ScreenshotWritesTheLastFrameAsPng) {
  test::TempDir dir;
  const auto file = dir.path() / "shots" / "stage.png";
  auto before = test::runScript({"screenshot \"" + file.string() + "\""});
  EXPECT_FALSE(before.passed);  // nothing drawn before start
  auto r = test::runScript({"start Stage", "frames 1", "screenshot \"" + file.string() + "\""});
  ASSERT_TRUE(r.passed) << r.output;
  std::ifstream in(file, std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = decodeImage(bytes, file.string());
  EXPECT_EQ(image->width, 1080);
  EXPECT_EQ(image->height, 1920);
  const Color c = image->getPixel(10, 10);
  const Color expected{0.19f, 0.30f, 0.47f, 1.0f};  // the camera's default background
  // One 8-bit step of tolerance: 0.19 * 255 is 48.45, which stored as 48 reads back as about
  // 0.188.
  EXPECT_NEAR(c.r, expected.r, 1.0f / 255);
  EXPECT_NEAR(c.g, expected.g, 1.0f / 255);
  EXPECT_NEAR(c.b, expected.b, 1.0f / 255);
}

}  // namespace
}  // namespace dolvik
