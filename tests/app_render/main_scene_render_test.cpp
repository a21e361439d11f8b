// The main scene in the 3D view with a stove placed, drawn by the GL renderer at a phone's
// 1080 x 1920: the picture is kept as an artefact, and checked for content rather than against
// a reference, since the scene changes as the app grows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "app/app_types.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gl/gl_render_backend.hpp"
#include "platform/input/input.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/scene/scene_object.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

struct Picture {
  std::vector<std::uint8_t> rgb;
  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
  }
};

Picture grab(Engine& engine) {
  return {engine.graphics().readPixels(Rect{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)})};
}

void writeArtefact(const Picture& p, const std::string& name) {
  Texture t(kWidth, kHeight, TextureFormat::RGB24, false);
  t.pixels = p.rgb;
  const auto png = encodePng(t);
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The screen box of a world box seen by the camera, clipped to the screen.
Rect screenBox(const Camera& cam, const Bounds& b) {
  float x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (int i = 0; i < 8; ++i) {
    const Vec3 c = b.center + Vec3((i & 1) ? b.extents.x : -b.extents.x, (i & 2) ? b.extents.y : -b.extents.y,
                                   (i & 4) ? b.extents.z : -b.extents.z);
    const Vec3 s = cam.worldToScreenPoint(c);
    x0 = std::min(x0, s.x);
    y0 = std::min(y0, s.y);
    x1 = std::max(x1, s.x);
    y1 = std::max(y1, s.y);
  }
  x0 = std::clamp(x0, 0.0f, static_cast<float>(kWidth));
  x1 = std::clamp(x1, 0.0f, static_cast<float>(kWidth));
  y0 = std::clamp(y0, 0.0f, static_cast<float>(kHeight));
  y1 = std::clamp(y1, 0.0f, static_cast<float>(kHeight));
  return {x0, y0, x1 - x0, y1 - y0};
}

TEST(MainSceneRender, TheShowroomShowsThePlacedStoveWhereItsBoundsProject) {
  TypeRegistry registry;
  app::registerAllTypes(registry);
  test::TempDir data;
  HeadlessPlatform::Options options;
  options.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  options.dataDir = data.path();
  std::ostringstream out;
  script::Session session(registry, options, "main_scene.scenario", out, out);
  script::installServiceCommands(session);
  Engine& engine = session.engine();
  auto created = GlRenderBackend::createHeadless(engine.diagnostics());
  if (!created.backend) {
    if (std::getenv("DOLVIK_REQUIRE_GL")) FAIL() << "no GL: " << created.error;
    GTEST_SKIP() << "no GL: " << created.error;
  }
  engine.graphics().setBackend(std::move(created.backend));
  ASSERT_EQ(engine.input().screen().width(), kWidth);
  ASSERT_EQ(engine.input().screen().height(), kHeight);

  ASSERT_TRUE(session.run({"start 02_HALVANE_Dolvik", "wait 1.5", "call MoveCamStep LoadModel", "wait 1"}))
      << out.str();
  SceneObject* stove = engine.findAny("WallFoyer") ? engine.findAny("WallFoyer")->parent() : nullptr;
  ASSERT_NE(stove, nullptr) << "no placed model";
  while (stove->parent() && stove->parent()->name() != "SpawnProduct") stove = stove->parent();

  const Picture with = grab(engine);
  writeArtefact(with, "main_scene_3d_1080x1920.png");

  // Not a single clear colour: a showroom, a floor, a stove and the interface.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < with.rgb.size(); i += 3 * 97) {
    colours.insert((std::uint32_t{with.rgb[i]} << 16) | (std::uint32_t{with.rgb[i + 1]} << 8) | with.rgb[i + 2]);
  }
  EXPECT_GT(colours.size(), 200u);

  // The stove's pixels: inside the box its renderers project to, the picture changes when the
  // stove is hidden; the stove is there and nowhere else.
  Bounds bounds;
  bool any = false;
  for (Renderer* r : stove->getComponentsInChildren<Renderer>()) {
    if (!any) bounds = r->bounds();
    bounds.encapsulate(r->bounds());
    any = true;
  }
  ASSERT_TRUE(any);
  Camera* cam = nullptr;
  for (Camera* c : engine.graphics().drawOrder()) {
    if (c->object().name() == "Camera3D") cam = c;
  }
  ASSERT_NE(cam, nullptr);
  const Rect box = screenBox(*cam, bounds);
  ASSERT_GT(box.width, 20.0f);
  ASSERT_GT(box.height, 20.0f);

  stove->setActive(false);
  test::frames(engine, 2);
  const Picture without = grab(engine);
  writeArtefact(without, "main_scene_3d_without_stove_1080x1920.png");

  auto changed = [&](int x, int y) {
    const std::uint8_t* a = with.at(x, y);
    const std::uint8_t* b = without.at(x, y);
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
  };
  int inside = 0, insideChanged = 0;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
      ++inside;
      insideChanged += changed(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(insideChanged, inside / 3) << "the stove should cover much of its box " << box.x << "," << box.y << " "
                                       << box.width << "x" << box.height;
  // Far from the stove (the top and bottom quarters, where only the interface and the floor
  // are), hiding it changes next to nothing: the stove was drawn where it stands.
  int farChanged = 0, far = 0;
  for (int y = 0; y < kHeight; y += 3) {
    if (y > kHeight / 4 && y < kHeight * 3 / 4) continue;
    for (int x = 0; x < kWidth; x += 3) {
      if (x >= box.x - 150 && x < box.x + box.width + 150 && y >= box.y - 150 && y < box.y + box.height + 150) continue;
      ++far;
      farChanged += changed(x, y) ? 1 : 0;
    }
  }
  EXPECT_LT(farChanged, far / 50);
}

}  // namespace
}  // namespace dolvik
