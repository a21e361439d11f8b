// The GL renderer on Mesa's software rasteriser (llvmpipe): whole frames of a showroom built
// by hand and of the app's main scene at phone sizes, the interface pass alone, and a device
// camera picture uploaded every frame; each beside a bare GL program drawing the same
// geometry and textures with one simple shader, and beside the 16.7 ms a frame has at 60 Hz.
// Every timed frame ends with a one-pixel read-back, so that the rasteriser's threads have
// finished it. With DOLVIK_GL_BENCH_PICTURES=<folder> each benchmark's last frame is written
// there as a PNG, to look at what was measured.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <memory>
#include <string>

#include "app/app_types.hpp"
#include "bare_gl.hpp"
#include "golden/frame_builder.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/gl/gl_renderer.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "support/test_app.hpp"

namespace {

using namespace dolvik;
using golden::Scene;
using golden::translateScale;

// Only compared with and printed in `summary()`. A frame over the budget is labelled "over" but
// does not fail the run.
constexpr double kBudgetMs = 1000.0 / 60.0;

// GL_RENDERER and GL_VERSION of the renderer the benchmarks ran on.
std::string& rendererDescription() {
  // Filled by `headlessRenderer()` each time a renderer is created, and read by `summary()` at the
  // end. It stays empty when no renderer could be made.
  static std::string description;
  return description;
}

// An integer hash instead of a random generator, so the pictures are the same on every run and for
// both programs compared. The unsigned products wrap by definition, and the low 16 bits divided by
// 65535 give a value from 0 to 1, both included. Callers divide the coordinates first to get
// larger grains: `noise(x / 8, y / 8)` is constant over blocks of 8 x 8 texels.
float noise(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

// A showroom corner as the app shows it: floor, walls and a panorama sky, a stove with its
// glass door and flame, furniture and ornaments, the sun's shadows, a dimension line, and an
// interface of a title bar, buttons and texts.
std::unique_ptr<Scene> showroom(int w, int h) {
  // The materials are held by reference while more are added, and `floor` is read again for the
  // wood far below, so this function relies on `Scene` keeping its materials in place.
  auto s = std::make_unique<Scene>(w, h);
  CameraView& cam = s->perspective({0.6f, 1.5f, -3.4f}, {0.0f, 0.7f, 0.0f}, 60.0f);
  cam.clear = CameraView::Clear::Sky;
  s->sun({0.45f, -1.0f, 0.55f}, 1.1f, true);
  s->frame.sky.ambient = {0.35f, 0.35f, 0.38f};

  MaterialState& sky = s->material(Color::white(), ShadingModel::Sky);
  TextureSlot pano;
  // Rows 512 and up are the blue sky, the rows below are ground: y = 511 gives v = 0.4995 and y =
  // 512 gives 0.5005.
  pano.image = s->image(2048, 1024, 3, [](int x, int y) {
    const float v = static_cast<float>(y) / 1023.0f;
    const float n = 0.08f * noise(x / 8, y / 8);
    return v > 0.5f ? Color{0.45f + n, 0.6f + n, 0.85f} : Color{0.35f + n, 0.3f + n, 0.25f + n};
  });
  sky.textures.emplace_back("_Tex", pano);
  s->frame.sky.material = &sky;

  MaterialState& floor = s->material(Color::white());
  floor.mainTexture.image = s->image(
      1024, 1024, 3,
      [](int x, int y) {
        // One shade for each 128 texels of x makes 8 planks over the 1024 texels. The grain is
        // stretched along the planks, in cells 2 texels wide and 16 high.
        const float plank = noise(x / 128, 0) * 0.15f;
        const float grain = noise(x / 2, y / 16) * 0.08f;
        return Color{0.55f + plank + grain, 0.38f + plank + grain, 0.22f + plank};
      },
      true);
  floor.mainTexture.tiling = {6.0f, 6.0f};
  floor.smoothness = 0.4f;
  // A floor shades nothing above it: its author turns its shadow off, as scenes do.
  s->draw(s->mesh(golden::floorMesh(12.0f)), floor, Mat4(1.0f)).castShadows = false;
  MaterialState& wall = s->material({0.92f, 0.9f, 0.86f});
  wall.mainTexture.image = s->image(
      512, 512, 3,
      [](int x, int y) {
        return Color{0.9f + 0.1f * noise(x, y), 0.9f, 0.88f};
      },
      true);
  const MeshView wallQuad = s->mesh(golden::quadMesh(12.0f, 4.0f));
  // The quad faces -z: the back wall as it is, the side wall turned to face +x.
  s->draw(wallQuad, wall, glm::translate(Mat4(1.0f), Vec3(0.0f, 2.0f, 3.0f)));
  // The product applies the rotation first, so the wall turns about its own centre and is then
  // moved to x = -3. The other order would swing it round the room's origin.
  s->draw(wallQuad, wall,
          glm::translate(Mat4(1.0f), Vec3(-3.0f, 2.0f, 0.0f)) *
              glm::rotate(Mat4(1.0f), glm::radians(-90.0f), Vec3(0, 1, 0)));

  // The stove: body, top, legs, flue, the fire box behind a glass door, the flame, a handle.
  const MeshView box = s->mesh(golden::boxMesh(Vec3(1.0f)));
  MaterialState& steel = s->material({0.12f, 0.12f, 0.13f});
  steel.metallic = 0.8f;
  steel.smoothness = 0.6f;
  // From here to the handle the draws are the stove's, eleven in a row after the floor and two
  // walls. `BM_ShowroomFrameTurningStove` picks them by index, so a draw added, removed or moved
  // here or earlier means changing its range too. The scales are full sizes that make the parts
  // meet: legs from 0 to 0.15, body from 0.15 to 1.15, top plate from 1.15 to 1.19.
  s->draw(box, steel, translateScale({0.0f, 0.65f, 0.0f}, {0.7f, 1.0f, 0.55f}));
  s->draw(box, steel, translateScale({0.0f, 1.17f, 0.0f}, {0.74f, 0.04f, 0.59f}));
  for (float x : {-0.3f, 0.3f}) {
    for (float z : {-0.22f, 0.22f}) s->draw(box, steel, translateScale({x, 0.075f, z}, {0.05f, 0.15f, 0.05f}));
  }
  s->draw(box, steel, translateScale({0.0f, 2.2f, 0.1f}, {0.15f, 2.0f, 0.15f}));
  MaterialState& lining = s->material({0.25f, 0.12f, 0.08f});
  // The front parts are layered towards the camera, which stands at z = -3.4. The body ends at z =
  // -0.275, the lining reaches -0.28, the flame is at -0.29, the glass at -0.3 and the handle's
  // centre at -0.31. Moving one past its neighbour would hide it or make the two surfaces fight
  // for depth.
  s->draw(box, lining, translateScale({0.0f, 0.65f, -0.27f}, {0.5f, 0.5f, 0.02f}));
  MaterialState& flame = s->material({1.0f, 0.7f, 0.3f, 0.9f}, ShadingModel::Unlit, BlendMode::Additive);
  flame.mainTexture.image = s->image(256, 256, 4, [](int x, int y) {
    const float dx = (static_cast<float>(x) - 128.0f) / 128.0f;
    const float dy = static_cast<float>(y) / 255.0f;
    // Opacity falls with the square of the distance from the middle column and linearly with y. In
    // row 0 the middle has 0.7 to 1.0, depending on the noise, and it reaches 0 about 74 texels to
    // each side, where 3 * dx * dx is 1. In row 255 it is 0 everywhere.
    const float a = std::max(0.0f, 1.0f - dx * dx * 3.0f - dy) * (0.7f + 0.3f * noise(x / 4, y / 4));
    return Color{1.0f, 0.6f * a + 0.2f, 0.1f, a};
  });
  s->draw(s->mesh(golden::quadMesh(0.4f, 0.4f)), flame, translateScale({0.0f, 0.6f, -0.29f}));
  MaterialState& glass = s->material({0.9f, 0.95f, 1.0f, 0.2f}, ShadingModel::Lit, BlendMode::Transparent);
  glass.smoothness = 0.95f;
  s->draw(s->mesh(golden::quadMesh(0.56f, 0.56f)), glass, translateScale({0.0f, 0.65f, -0.3f}));
  s->draw(box, steel, translateScale({0.3f, 0.65f, -0.31f}, {0.03f, 0.2f, 0.03f}));

  // Furniture and ornaments: pedestals with polished balls, a bench, shelves.
  const MeshView ball = s->mesh(golden::sphereMesh(0.18f, 48, 64));
  MaterialState& stone = s->material({0.6f, 0.58f, 0.55f});
  // Pedestals from x = -2.4 to 2.5, alternating between two depths. All balls share one mesh, but
  // each has a material of its own, so the renderer meets eight different sets of values. The
  // ball's centre at 0.98 is the pedestal's height of 0.8 plus the radius of 0.18, so it rests on
  // top.
  for (int i = 0; i < 8; ++i) {
    const float x = -2.4f + 0.7f * static_cast<float>(i);
    const float z = 2.2f - 0.1f * static_cast<float>(i % 2);
    s->draw(box, stone, translateScale({x, 0.4f, z}, {0.3f, 0.8f, 0.3f}));
    MaterialState& polished =
        s->material({0.3f + 0.08f * static_cast<float>(i), 0.4f, 0.7f - 0.06f * static_cast<float>(i)});
    polished.metallic = 0.5f;
    polished.smoothness = 0.85f;
    s->draw(ball, polished, translateScale({x, 0.98f, z}));
  }
  MaterialState& wood = s->material(Color::white());
  // The same image as the floor's, with a tiling of its own; the floor keeps its 6 x 6.
  wood.mainTexture = floor.mainTexture;
  wood.mainTexture.tiling = {1.0f, 1.0f};
  s->draw(box, wood, translateScale({-1.9f, 0.25f, -0.6f}, {1.2f, 0.5f, 0.45f}));
  for (int i = 0; i < 4; ++i) {
    s->draw(box, wood, translateScale({-2.7f, 0.5f + 0.45f * static_cast<float>(i), 0.8f}, {0.4f, 0.04f, 1.4f}));
  }
  // Dimension lines just outside the stove: one as long as the body is wide (0.7), lifted 0.02 so
  // that the floor does not cover it, and one upright beside the stove, 1.2 high.
  s->line({{-0.35f, 0.02f, -0.45f}, {0.35f, 0.02f, -0.45f}}, 3.0f, {1.0f, 1.0f, 1.0f});
  s->line({{0.45f, 0.0f, -0.3f}, {0.45f, 1.2f, -0.3f}}, 3.0f, {1.0f, 1.0f, 1.0f});

  // The interface.
  CanvasItems& ui = s->frame.canvases.emplace_back();
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  // Rects kept by value: the items move as more are added.
  const Rect barRect{0, fh - 0.085f * fh, fw, 0.085f * fh};
  UIItem& bar = ui.items.emplace_back();
  bar.rect = barRect;
  bar.color = {0.08f, 0.08f, 0.1f, 0.85f};
  const ImageView icon = s->image(256, 256, 4, [](int x, int y) {
    const float dx = (static_cast<float>(x) - 127.5f) / 127.5f;
    const float dy = (static_cast<float>(y) - 127.5f) / 127.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    // A white disc with a soft edge: opaque up to a radius of 0.8, then fading to nothing at 0.9,
    // so that r = 0.85 gives 0.5. Each button brings its own tint.
    return Color{1.0f, 1.0f, 1.0f, r < 0.8f ? 1.0f : r < 0.9f ? (0.9f - r) * 10.0f : 0.0f};
  });
  // Both sides come from the width, which keeps the buttons square at any screen shape. Six of
  // them with their gaps end at 0.935 of the width: 0.04 + 5 * 0.155 + 0.12.
  const float button = 0.12f * fw;
  for (int i = 0; i < 6; ++i) {
    UIItem& b = ui.items.emplace_back();
    b.rect = {0.04f * fw + static_cast<float>(i) * (button + 0.035f * fw), 0.03f * fh, button, button};
    b.sprite = icon;
    b.spriteRect = {0, 0, 256, 256};
    b.color = {0.95f, 0.5f + 0.08f * static_cast<float>(i), 0.2f, 0.9f};
  }
  const Rect panelRect{0.04f * fw, 0.03f * fh + button + 0.02f * fh, 0.92f * fw, 0.14f * fh};
  UIItem& panel = ui.items.emplace_back();
  panel.rect = panelRect;
  panel.color = {1.0f, 1.0f, 1.0f, 0.8f};
  UIItem& progress = ui.items.emplace_back();
  progress.rect = {0.06f * fw, panelRect.y + 0.01f * fh, 0.88f * fw, 0.012f * fh};
  progress.color = {0.9f, 0.3f, 0.1f, 1.0f};
  progress.fill = 0.6f;
  static const char* const kTexts[] = {
      "Dolvik T480 — Østfold",  "Largeur 120 cm", "Hauteur 000 cm", "Longueur 240 cm", "Surface 2.45 M2",
      "café · España · Straße", "Mode 3D",        "Photo",          "Mesures",         "Retour"};
  // The bound must match the length of `kTexts`. Text 0 is the title and fills the bar; the other
  // nine fill a 3 x 3 grid in the panel, so i = 5 lands in row 1, column 1.
  for (int i = 0; i < 10; ++i) {
    UIItem& t = ui.items.emplace_back();
    t.hasText = true;
    t.text.text = kTexts[i];
    if (i == 0) {
      t.rect = barRect;
      t.text.fontSize = static_cast<int>(0.03f * fh);
      t.text.alignment = 4;
      t.color = Color::white();
    } else {
      const int row = (i - 1) / 3;
      const int col = (i - 1) % 3;
      // Row 0 has the highest y. Dividing the height by 3.2 instead of 3 leaves a sixteenth of the
      // panel free below the last row.
      t.rect = {panelRect.x + static_cast<float>(col) * panelRect.width / 3.0f,
                panelRect.y + panelRect.height - static_cast<float>(row + 1) * panelRect.height / 3.2f,
                panelRect.width / 3.0f, panelRect.height / 3.2f};
      // The cast drops the fraction: 0.018 of 1920 is 34.56 and becomes 34, and at 1280 it becomes
      // 23.
      t.text.fontSize = static_cast<int>(0.018f * fh);
      t.text.alignment = 4;
      t.color = {0.1f, 0.1f, 0.12f, 1.0f};
    }
  }
  return s;
}

// On failure this marks the benchmark as skipped and returns null, so callers must check and
// return before using it. They declare the log before the renderer, so that it is destroyed after
// it.
std::unique_ptr<GlRenderer> headlessRenderer(benchmark::State& state, LineLog& log) {
  GlRenderer::Created r = GlRenderer::createHeadless(log);
  if (!r.renderer) {
    state.SkipWithError(r.error.c_str());
  } else {
    rendererDescription() = r.renderer->description();
  }
  // The move has to be written out: a member of a local object is not moved implicitly on return,
  // and a `unique_ptr` cannot be copied.
  return std::move(r.renderer);
}

void writePicture(const std::string& name, GlRenderer& renderer, const RenderFrame& frame) {
  // An unset or empty variable means no pictures. A later run with the same name and size replaces
  // the earlier file.
  const char* folder = std::getenv("DOLVIK_GL_BENCH_PICTURES");
  if (!folder || !*folder) return;
  Texture picture(frame.width, frame.height, TextureFormat::RGB24, false);
  picture.pixels = renderer.readPixels({0, 0, static_cast<float>(frame.width), static_cast<float>(frame.height)});
  std::filesystem::create_directories(folder);
  const std::vector<std::uint8_t> png = encodePng(picture);
  std::ofstream(std::filesystem::path(folder) / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

void renderTimed(benchmark::State& state, GlRenderer& renderer, const RenderFrame& frame, const std::string& name) {
  // Uploads, programs and the rasteriser's own shader variants before timing.
  for (int i = 0; i < 5; ++i) renderer.render(frame);
  for (auto _ : state) {
    renderer.render(frame);
    benchmark::DoNotOptimize(renderer.readPixels({0, 0, 1, 1}));
  }
  state.counters["draw_calls"] = renderer.stats().drawCalls;
  // Outside the timed loop, so the full read-back and the PNG encoding do not count. The result is
  // named like `showroom_1080x1920`.
  writePicture(name + "_" + std::to_string(frame.width) + "x" + std::to_string(frame.height), renderer, frame);
}

// Follows the same pattern as `renderTimed()`, with uploads and five frames before timing, so that
// the two figures compare. There is no read-back here because `draw()` itself waits for the
// picture.
void bareTimed(benchmark::State& state, const RenderFrame& frame) {
  std::string error;
  bench::BareGl bare(frame.width, frame.height, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  bare.prepare(frame);
  for (int i = 0; i < 5; ++i) bare.draw(frame);
  for (auto _ : state) bare.draw(frame);
}

std::size_t triangles(const RenderFrame& f) {
  std::size_t n = 0;
  // A mesh counts once for each draw that uses it, and a draw without mesh data counts as 0. Lines
  // and interface quads are not included.
  for (const DrawItem& d : f.draws) n += d.mesh.data ? d.mesh.data->indices.size() / 3 : 0;
  return n;
}

void BM_ShowroomFrame(benchmark::State& state) {
  LineLog log;
  auto renderer = headlessRenderer(state, log);
  if (!renderer) return;
  auto scene = showroom(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  renderTimed(state, *renderer, scene->frame, "showroom");
  state.counters["triangles"] = static_cast<double>(triangles(scene->frame));
}
// Real time, because the rasteriser works on threads of its own that the calling thread's CPU time
// would miss. The arguments are width and height and become part of the name, which `summary()`
// looks up as "1080/1920"; a new size has to be added there as well.
BENCHMARK(BM_ShowroomFrame)
    ->Args({1080, 1920})
    ->Args({720, 1280})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The same while the user turns the stove: its shadow is drawn again every frame.
void BM_ShowroomFrameTurningStove(benchmark::State& state) {
  LineLog log;
  auto renderer = headlessRenderer(state, log);
  if (!renderer) return;
  auto scene = showroom(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // The stove's draws follow the floor and the two walls.
  std::vector<std::pair<DrawItem*, Mat4>> stove;
  // Indices 3 to 13: body, top, four legs, flue, lining, flame, glass and handle. The pointers
  // hold only as long as `draws` does not grow. Each draw's first matrix is kept beside it.
  for (std::size_t i = 3; i < 14; ++i) stove.emplace_back(&scene->frame.draws[i], scene->frame.draws[i].world);
  float angle = 0.0f;
  for (int i = 0; i < 5; ++i) renderer->render(scene->frame);
  // Read after the warm-up, so that the counter below covers only the maps drawn in the timed
  // loop. It is a total for the run, not a figure per frame.
  const std::uint64_t maps = renderer->stats().shadowMaps;
  for (auto _ : state) {
    angle += 0.5f;
    const Mat4 turn = glm::rotate(Mat4(1.0f), glm::radians(angle), Vec3(0, 1, 0));
    for (auto& [d, world] : stove) {
      // Always turned from the kept first matrix, so rounding does not pile up in the matrices
      // over thousands of frames. The turn is about the world's y axis, where the stove stands.
      d->world = turn * world;
      // The bounds are stored beside the matrix and do not follow it by themselves; left alone
      // they would describe the stove before it turned.
      d->worldBounds = math::transformBounds(d->world, d->mesh.data->bounds);
    }
    renderer->render(scene->frame);
    benchmark::DoNotOptimize(renderer->readPixels({0, 0, 1, 1}));
  }
  state.counters["shadow_maps"] = static_cast<double>(renderer->stats().shadowMaps - maps);
}
BENCHMARK(BM_ShowroomFrameTurningStove)
    ->Args({1080, 1920})
    ->Args({720, 1280})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

void BM_ShowroomBareGl(benchmark::State& state) {
  auto scene = showroom(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bareTimed(state, scene->frame);
}
BENCHMARK(BM_ShowroomBareGl)
    ->Args({1080, 1920})
    ->Args({720, 1280})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The app's main scene as it opens, turned into a frame by the engine.
struct MainScene {
  // The comma expression registers the types before the platform is constructed with the registry;
  // a call in the constructor's body would come too late.
  explicit MainScene(int w, int h)
      : platform((app::registerAllTypes(registry), registry),
                 {std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets", data.path(), 1.0 / 60}) {
    // The panel size is set before the scene loads, so the scene starts at the size being
    // measured. The 120 frames then carry it past its opening.
    platform.engine().input().screen().setPanel(w, h, 420);
    platform.engine().loadSceneNow("02_HALVANE_Dolvik");
    platform.frames(120);
  }
  const RenderFrame& frame() { return platform.engine().graphics().collectFrame(); }
  // The order of these members matters: the platform is built from the registry and the folder, so
  // they must be constructed before it and destroyed after it.
  TypeRegistry registry;
  test::TempDir data;
  HeadlessPlatform platform;
};

void BM_MainSceneFrame(benchmark::State& state) {
  LineLog log;
  auto renderer = headlessRenderer(state, log);
  if (!renderer) return;
  MainScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Collected once and drawn repeatedly, so the time covers the renderer alone and not the
  // engine's work of building the frame.
  const RenderFrame& frame = scene.frame();
  renderTimed(state, *renderer, frame, "main_scene");
  state.counters["draws"] = static_cast<double>(frame.draws.size());
}
BENCHMARK(BM_MainSceneFrame)
    ->Args({1080, 1920})
    ->Args({720, 1280})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

void BM_MainSceneBareGl(benchmark::State& state) {
  MainScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bareTimed(state, scene.frame());
}
BENCHMARK(BM_MainSceneBareGl)
    ->Args({1080, 1920})
    ->Args({720, 1280})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The showroom's interface over a plain clear: the interface pass and little else.
void BM_InterfacePass(benchmark::State& state) {
  LineLog log;
  auto renderer = headlessRenderer(state, log);
  if (!renderer) return;
  auto scene = showroom(1080, 1920);
  RenderFrame& f = scene->frame;
  f.draws.clear();
  f.lines.clear();
  // Without this the panorama sky would still be drawn behind the interface and counted with it.
  f.cameras.front().clear = CameraView::Clear::Solid;
  renderTimed(state, *renderer, f, "interface");
}
BENCHMARK(BM_InterfacePass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A 1920 x 1080 RGB camera picture behind an otherwise empty view: uploaded every frame
// (argument 1), or once (0).
void BM_CameraPicture(benchmark::State& state) {
  LineLog log;
  auto renderer = headlessRenderer(state, log);
  if (!renderer) return;
  Scene s(1080, 1920);
  CameraView& cam = s.perspective({0, 0, -1}, {0, 0, 0}, 60.0f);
  cam.clear = CameraView::Clear::Solid;
  cam.backgroundImage = s.image(1920, 1080, 3, [](int x, int y) { return Color{noise(x, y), noise(y, x), 0.5f}; });
  const bool upload = state.range(0) != 0;
  for (int i = 0; i < 5; ++i) renderer->render(s.frame);
  for (auto _ : state) {
    // A new revision marks the picture as changed although its pixels stay the same, so the
    // renderer uploads it again. With argument 0 the upload made during the warm-up keeps serving.
    if (upload) ++s.frame.cameras.front().backgroundImage.revision;
    renderer->render(s.frame);
    benchmark::DoNotOptimize(renderer->readPixels({0, 0, 1, 1}));
  }
  state.counters["uploads"] = static_cast<double>(renderer->stats().textureUploads);
}
BENCHMARK(BM_CameraPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Prints the figures side by side once every benchmark has run.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Aggregates such as means and medians are left out, and so are skipped benchmarks, which
      // then have no entry in `ms_`.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      std::string name = r.benchmark_name();
      // Cuts the name down to what `summary()` asks for:
      // "BM_ShowroomFrame/1080/1920/min_time:2.000/real_time" becomes
      // "BM_ShowroomFrame/1080/1920". With repetitions the names coincide and the last run's time
      // stays.
      for (const char* suffix : {"/min_time", "/real_time"}) {
        if (const auto at = name.find(suffix); at != std::string::npos) name.erase(at);
      }
      // Time per iteration in the benchmark's own unit. It is milliseconds only because every
      // benchmark here is registered with `kMillisecond`; another unit would print wrong figures.
      ms_[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\nGL frames on %s, against %.1f ms a frame (60 Hz):\n", rendererDescription().c_str(), kBudgetMs);
    const char* const sizes[] = {"1080/1920", "720/1280"};
    for (const char* scene : {"Showroom", "MainScene"}) {
      for (const char* size : sizes) {
        const double gl = time(std::string("BM_") + scene + "Frame/" + size);
        const double bare = time(std::string("BM_") + scene + "BareGl/" + size);
        // A filter on the command line can leave out either side. Without a renderer time the line
        // is dropped; without a bare time it is printed with a ratio of 0.00 instead of dividing
        // by zero. For example, 12 ms against 8 ms gives 1.50, just within the goal.
        if (gl <= 0) continue;
        std::printf("  %-10s %-9s renderer %6.1f ms (%s budget), bare GL %6.1f ms, ratio %.2f (goal at most 1.5)\n",
                    scene, size, gl, gl <= kBudgetMs ? "within" : "over", bare, bare > 0 ? gl / bare : 0.0);
      }
    }
    for (const char* size : sizes) {
      if (const double t = time(std::string("BM_ShowroomFrameTurningStove/") + size); t > 0) {
        std::printf("  Showroom   %-9s renderer %6.1f ms (%s budget) while the stove turns (its shadow redrawn)\n",
                    size, t, t <= kBudgetMs ? "within" : "over");
      }
    }
    if (const double ui = time("BM_InterfacePass"); ui > 0) {
      std::printf("  interface pass alone, 1080/1920: %.1f ms\n", ui);
    }
    const double upload = time("BM_CameraPicture/1");
    const double still = time("BM_CameraPicture/0");
    if (upload > 0) {
      // Both runs draw the same view, so their difference is the cost of the upload.
      std::printf("  1920 x 1080 camera picture: %.1f ms a frame uploaded each frame, %.1f ms once (upload %.1f ms)\n",
                  upload, still, upload - still);
    }
  }

 private:
  // Returns 0 for a benchmark that did not run or was skipped, which callers take as "no figure".
  [[nodiscard]] double time(const std::string& name) const {
    auto it = ms_.find(name);
    return it == ms_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // `Initialize()` has removed the library's own flags by now, so whatever is left is a mistyped
  // option and ends the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
