// One frame of the main scene with a model placed, as the app runs it headless: without a
// pointer, with a mouse resting over the 3D view, and with 2,000 inactive interface objects
// (each with a rectangle, an image and a button) added under the toolbar's canvas, the way
// hidden panels sit in a scene. Also the interface hit test alone, at that mouse position.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace {

using namespace dolvik;

enum class Extra { None, Mouse, InactiveUi, HitTestOnly };

// With repetitions, the least time is the one least disturbed by the rest of the machine.
double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

void mainScene(benchmark::State& state, Extra extra) {
  TypeRegistry reg;
  app::registerAllTypes(reg);
  test::TempDir data;
  HeadlessPlatform::Options options;
  options.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  options.dataDir = data.path() / "data";
  std::ostringstream out;
  script::Session session(reg, options, "bench.scenario", out, out);
  script::installServiceCommands(session);
  const bool ready = session.run({
      "start 02_HALVANE_Dolvik",
      "wait 1.1",
      R"(call ListenerQRReader LoadModelPrefab "dolvik" 0 "DolvikBjorn8")",
      "wait 0.5",
      "expect LoaderScriptObjectNew.productLoaded.name == \"DolvikBjorn8\"",
  });
  if (!ready) {
    state.SkipWithError(out.str().c_str());
    return;
  }
  Engine& e = session.engine();

  // In the middle of the screen, over the 3D view: the hit test finds no element there and so
  // goes through every canvas.
  const Vec2 middle{e.input().screen().width() * 0.5f, e.input().screen().height() * 0.5f};
  if (extra == Extra::Mouse) {
    e.input().queueMouseMove(middle);
    session.platform().frame();
  }
  if (extra == Extra::InactiveUi) {
    SceneObject* canvas = e.find("CanvasAR");
    if (!canvas) {
      state.SkipWithError("no CanvasAR in the main scene");
      return;
    }
    for (int i = 0; i < 2000; ++i) {
      SceneObject* o = e.createObject("Hidden" + std::to_string(i), canvas);
      o->setActive(false);
      o->addComponent<UIRect>();
      o->addComponent<Image>();
      o->addComponent<Button>();
    }
  }
  session.platform().frames(2);  // first runs out of the way

  if (extra == Extra::HitTestOnly) {
    if (e.ui().raycast(middle)) state.SkipWithError("an element is in the middle of the screen");
    for (auto _ : state) benchmark::DoNotOptimize(e.ui().raycast(middle));
    return;
  }
  for (auto _ : state) session.platform().frame();
  if (!e.diagnostics().lines().empty()) state.SkipWithError(e.diagnostics().lines().back().c_str());
}

void BM_FrameMainScene(benchmark::State& state) { mainScene(state, Extra::None); }
BENCHMARK(BM_FrameMainScene)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_FrameMainSceneWithMouse(benchmark::State& state) { mainScene(state, Extra::Mouse); }
BENCHMARK(BM_FrameMainSceneWithMouse)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_FrameMainSceneInactiveUi(benchmark::State& state) { mainScene(state, Extra::InactiveUi); }
BENCHMARK(BM_FrameMainSceneInactiveUi)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_HitTestMainScene(benchmark::State& state) { mainScene(state, Extra::HitTestOnly); }
BENCHMARK(BM_HitTestMainScene)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
