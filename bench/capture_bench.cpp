// The frames around a capture in the main scene: the tap, the frame whose end reads the screen
// back, and every frame until the saved banner, paced at 60 a second as the app runs, with the
// desktop's gallery (a worker encodes, writes and syncs the PNG) and a camera-like 1080 x 1920
// picture read back. Goal: no frame over 33 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "app/app_types.hpp"
#include "platform/desktop/gallery_files.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/render_backend.hpp"
#include "platform/services/services.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace {

using namespace dolvik;
using Clock = std::chrono::steady_clock;

// Draws nothing; reads back a camera picture (a lit wall, a stove, sensor noise) as a GPU
// read-back would hand it over.
class PictureBackend final : public RenderBackend {
 public:
  PictureBackend(int w, int h) : w_(w), h_(h) {
    {
      picture_.resize(static_cast<std::size_t>(w) * h * 3);
      std::uint32_t seed = 12345;
      std::uint8_t* p = picture_.data();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, p += 3) {
          const bool stove = std::abs(x - w / 2) < 200 && y > 400 && y < 1400;
          const double wall = 150 + 60 * std::sin(x * 0.003) + 30 * std::cos(y * 0.002);
          for (int c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 29) - 3.5;
            p[c] = static_cast<std::uint8_t>(std::clamp((stove ? 40.0 : wall * (1.0 - 0.1 * c)) + noise, 0.0, 255.0));
          }
        }
      }
    }
  }
  void renderFrame(const RenderFrame&) override {}
  std::vector<std::uint8_t> readPixels(const Rect& area) override {
    if (static_cast<int>(area.width) != w_ || static_cast<int>(area.height) != h_) {
      return std::vector<std::uint8_t>(static_cast<std::size_t>(area.width * area.height * 3));
    }
    return picture_;
  }
  bool renderCubemap(const RenderFrame&) override { return true; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> picture_;
};

void BM_FramesAroundACapture(benchmark::State& state) {
  TypeRegistry reg;
  app::registerAllTypes(reg);
  test::TempDir data;
  HeadlessPlatform::Options options;
  options.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  options.dataDir = data.path() / "data";
  std::ostringstream out;
  script::Session session(reg, options, "bench.scenario", out, out);
  script::installServiceCommands(session);
  Engine& e = session.engine();
  e.graphics().setBackend(std::make_unique<PictureBackend>(1080, 1920));
  // The desktop's gallery, whose pump never waits for the worker (the headless one does, to be
  // deterministic).
  auto gallery = std::make_shared<FileGallery>(data.path() / "Pictures");
  e.services().provide<Gallery>(gallery);
  e.services().addPump([gallery] { gallery->pump(); });
  if (!session.run({"start 02_HALVANE_Dolvik", "wait 1.1"})) {
    state.SkipWithError(out.str().c_str());
    return;
  }
  Component* photo = namedSingleton(e, "SceneManagerManipulationPhoto");
  if (!photo) {
    state.SkipWithError("no photo controller");
    return;
  }

  const auto period = std::chrono::microseconds(16667);
  double longest = 0, tapFrame = 0, grabFrame = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    const std::size_t before = gallery->items().size();
    auto next = Clock::now();
    auto timed = [&](const auto& what) {
      const auto t0 = Clock::now();
      what();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      longest = std::max(longest, ms);
      ++frames;
      next += period;
      std::this_thread::sleep_until(next);
      return ms;
    };
    // The tap arrives with the frame's input; the grab is at that frame's end.
    tapFrame = std::max(tapFrame, timed([&] {
                          callNamed(photo, "TakeAPictureAutomatic", Value("auto"));
                          session.frame();
                        }));
    grabFrame = std::max(grabFrame, timed([&] { session.frame(); }));
    // Until the insert has answered and the guard is released, 1.35 s later.
    while (gallery->items().size() == before || !readNamed(photo, "canTakePicture")->asBool()) {
      timed([&] { session.frame(); });
      if (frames > 100000) break;
    }
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["tap_frame_ms"] = tapFrame;
  state.counters["grab_frame_ms"] = grabFrame;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_FramesAroundACapture)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
