// A placed stove's surround deformed by two setters, drawn by the GL renderer and compared with
// its reference picture: the skinned façade follows its control points, so the picture shows
// whether the wall is as high and as long as it was set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/app_types.hpp"
#include "golden/golden_support.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gl/gl_render_backend.hpp"
#include "platform/render/graphics.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik {
namespace {

// Must match the size passed to "system screen" in the script below: the read-back rectangle and
// the check on the number of bytes both rest on it.
constexpr int kWidth = 360;
constexpr int kHeight = 640;

TEST(SurroundGolden, AFacadeSetTo150By220CentimetresAroundAnInsert) {
  TypeRegistry registry;
  app::registerAllTypes(registry);
  test::TempDir data;
  HeadlessPlatform::Options options;
  options.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  options.dataDir = data.path();
  std::ostringstream out;
  script::Session session(registry, options, "surround_golden.scenario", out, out);
  script::installServiceCommands(session);
  Engine& engine = session.engine();
  auto created = GlRenderBackend::createHeadless(engine.diagnostics());
  // Without a GL context the test is skipped, so the suite still runs on machines that have none;
  // setting DOLVIK_REQUIRE_GL turns the skip into a failure, so that a missing context cannot pass
  // unnoticed.
  if (!created.backend) {
    if (std::getenv("DOLVIK_REQUIRE_GL")) FAIL() << "no GL: " << created.error;
    GTEST_SKIP() << "no GL: " << created.error;
  }
  // Installed before the script runs, because the picture is read back from the frames the script
  // draws.
  engine.graphics().setBackend(std::move(created.backend));
  const std::string wall = "$LoaderScriptObjectNew.productLoaded:FoyerWallTouchDrag";
  // The setters take centimetres while positions are in metres: a height of 150 puts flecheTop at
  // y = 1.5, and a length of 220 puts flecheLeft at x = 1.1, half of 2.2. These two checks tell a
  // wall of the wrong size from one that is drawn wrongly.
  ASSERT_TRUE(session.run({
      "system screen 360 640 160",
      "start 02_HALVANE_Dolvik",
      "wait 1.1",
      "call LoaderScriptObjectNew LoadProduct \"DolvikDO55\"",
      "wait 0.3",
      "call $LoaderScriptObjectNew.productLoaded:ControlObject ResetPosition",
      "call SceneManagerCatalogueAR ShowFoyerNow",
      "set object:\"CanvasAR\".active false",
      "set @Camera3D:OrbitController.enabled false",
      "set object:\"Camera3D\".position (0.9, 1.3, -6.2)",
      "set object:\"Camera3D\".localEulerAngles (6, -8, 0)",
      "frames 2",
      "call " + wall + " SetHauteur 150",
      "call " + wall + " SetLongueur 220",
      "frames 2",
      "expect " + wall + ".flecheTop.localPosition.y ~= 1.5",
      "expect " + wall + ".flecheLeft.localPosition.x ~= 1.1",
  })) << out.str();

  golden::RgbImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels = engine.graphics().readPixels(Rect{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)});
  // 360 x 640 x 3 = 691200 bytes; a read-back of another size stops here instead of reaching the
  // comparison.
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
  golden::expectGolden("surround_two_setters", image);
}

}  // namespace
}  // namespace dolvik
