// Turning the main scene into the frame a backend draws (cameras, draws with their material
// states, lights, probes, the interface), as the showroom opens: once a frame, on the main
// thread, before any backend work.

#include <benchmark/benchmark.h>

#include "app/app_types.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "support/test_app.hpp"

namespace {

using namespace dolvik;

void BM_CollectMainSceneFrame(benchmark::State& state) {
  TypeRegistry reg;
  app::registerAllTypes(reg);
  test::TempDir data;
  HeadlessPlatform platform(reg, {std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets", data.path(), 1.0 / 60});
  Engine& e = platform.engine();
  e.loadSceneNow("02_HALVANE_Dolvik");
  platform.frames(60);
  std::size_t draws = 0, items = 0;
  for (auto _ : state) {
    const RenderFrame& f = e.graphics().collectFrame();
    draws = f.draws.size();
    items = 0;
    for (const CanvasItems& c : f.canvases) items += c.items.size();
    benchmark::DoNotOptimize(f.cameras.data());
  }
  state.counters["draws"] = static_cast<double>(draws);
  state.counters["uiItems"] = static_cast<double>(items);
}
BENCHMARK(BM_CollectMainSceneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
