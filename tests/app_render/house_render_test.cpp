// The house tour drawn by the GL renderer against committed references: the kitchen of the
// house interior with its light on, and a panorama of the viewer behind the garden. The
// interface is switched off so that the pictures show the scenes alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "golden/golden_support.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gl/gl_render_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/ui/ui_layout.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik {
namespace {

// One size serves the simulated screen, the area read back and the expected byte count, so they
// cannot drift apart. Changing it calls for new reference pictures.
constexpr int kWidth = 360;
constexpr int kHeight = 640;

// Each test gets its own registry, data folder and session, so no scene or saved state passes from
// one to the other.
class HouseRender : public ::testing::Test {
 protected:
  void SetUp() override {
    app::registerAllTypes(registry_);
    HeadlessPlatform::Options options;
    options.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
    options.dataDir = data_.path();
    session_ = std::make_unique<script::Session>(registry_, options, "house_render.scenario", out_, out_);
    script::installServiceCommands(*session_);
    auto created = GlRenderBackend::createHeadless(engine().diagnostics());
    if (!created.backend) {
      // Without GL the test is skipped, unless this variable is set, to whatever value; then it
      // fails, so a machine meant to have GL cannot pass by skipping.
      if (std::getenv("DOLVIK_REQUIRE_GL")) FAIL() << "no GL: " << created.error;
      GTEST_SKIP() << "no GL: " << created.error;
    }
    engine().graphics().setBackend(std::move(created.backend));
  }

  Engine& engine() { return session_->engine(); }

  // Runs the script lines, then draws two frames without the interface and reads them back.
  golden::RgbImage picture(const std::vector<std::string>& lines) {
    // The screen size is set before the caller's lines, so the scenes start at the size that is
    // read back.
    std::vector<std::string> all{"system screen " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 160"};
    all.insert(all.end(), lines.begin(), lines.end());
    // An ASSERT cannot be used in a function that returns a value, so a failed script is recorded
    // with the session's output and the picture is still taken.
    EXPECT_TRUE(session_->run(all)) << out_.str();
    // Done after the script, since the canvases to switch off belong to the scenes it has loaded.
    for (Canvas* c : engine().findObjectsOfType<Canvas>(true)) c->setEnabled(false);
    test::frames(engine(), 2);
    golden::RgbImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels = engine().graphics().readPixels(Rect{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)});
    return image;
  }

  // Declared before the session and so destroyed after it, as are the data folder and the output
  // stream it writes to.
  TypeRegistry registry_;
  test::TempDir data_;
  std::ostringstream out_;
  std::unique_ptr<script::Session> session_;
};

TEST_F(HouseRender, TheKitchenWithItsLightOn) {
  const golden::RgbImage image = picture({
      "start 02_HALVANE_Dolvik",
      "wait 1.1",
      "call SceneManagerCatalogueAR GoToHouseMode3D",
      "frames 2",
      "call CamExtMovement NextVue",
      "wait 4.2",
      "call @\"HouseInterior/Interrupteurs/InterrupteurCuisine\":LightScriptStatic02 Interupteur",
  });
  // 360 x 640 pixels of 3 bytes make 691200. A wrong size ends the test before the comparison.
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
  golden::expectGolden("house_kitchen", image);
}

TEST_F(HouseRender, APanoramaBehindTheGarden) {
  // The script sets the camera's position and angles after changing the view, so the picture is
  // taken from these exact values.
  const golden::RgbImage image = picture({
      "start 02_HALVANE_Dolvik",
      "wait 1.1",
      "call SceneManagerCatalogueAR GoToHouseMode3D",
      "frames 2",
      "call ChangeView360 Sky02",
      "set object:\"CamExtHouse3D\".position (2, 5.5, -27)",
      "set object:\"CamExtHouse3D\".localEulerAngles (-10, 200, 0)",
  });
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
  golden::expectGolden("panorama_place_cinema_2", image);
}

}  // namespace
}  // namespace dolvik
