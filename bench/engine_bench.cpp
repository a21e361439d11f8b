// Frame cost of a large idle scene, and the cost of loading a large scene file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/engine/engine.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"

namespace {

using namespace dolvik;

// A component with every per-frame entry point, each doing nothing.
class Idle : public Component {
 public:
  // Gives the scene file's "speed" values a field to land in; update() and its siblings never read
  // it.
  float speed = 1.0f;
  std::string label;
  void update() override {}
  void lateUpdate() override {}
  void fixedUpdate() override {}
  // The strings are the field names that writeLargeScene() uses under "fields", so a rename has to
  // be made in both places.
  static void reflect(TypeBuilder<Idle>& t) { t.field("speed", &Idle::speed).field("label", &Idle::label); }
};

// Both benchmarks call this before creating an engine. "Idle" is also the type name written into
// the scene file.
void registerTypes(TypeRegistry& r) {
  registerPlatformTypes(r);
  registerComponent<Idle>(r, "Idle");
}

// 2,000 objects in trees of ten, 5,000 components (2 or 3 per object).
void buildScene(Engine& e) {
  for (int t = 0; t < 200; ++t) {
    SceneObject* root = e.createObject("Root" + std::to_string(t));
    SceneObject* parent = root;
    for (int i = 0; i < 10; ++i) {
      SceneObject* o = i == 0 ? root : e.createObject("Node" + std::to_string(i), parent);
      o->addComponent<Idle>();
      o->addComponent<Idle>();
      // Each tree gets 10 x 2 components plus one more for i = 0, 2, 4, 6 and 8, which is 25, so
      // 200 trees hold 5,000.
      if (i % 2 == 0) o->addComponent<Idle>();
      // The parent moves on at i = 0, 3 and 6: nodes 1 to 3 hang under the root, 4 to 6 under node
      // 3, 7 to 9 under node 6. That makes trees four levels deep.
      if (i % 3 == 0) parent = o;
    }
  }
}

void BM_FrameIdleScene(benchmark::State& state) {
  TypeRegistry reg;
  registerTypes(reg);
  Engine e(reg, {});
  buildScene(e);
  e.frame(1.0 / 60);  // first runs out of the way
  for (auto _ : state) e.frame(1.0 / 60);
  // Both counters are constants, not counted from the engine, so they have to follow a change to
  // buildScene().
  state.counters["objects"] = 2000;
  state.counters["components"] = 5000;
}
BENCHMARK(BM_FrameIdleScene)->Unit(benchmark::kMicrosecond);

// Returns a new folder under the temporary directory, which the caller removes. Each ofstream is a
// temporary, closed at the end of its statement, so the files are complete before an engine reads
// them.
std::filesystem::path writeLargeScene() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("dolvik-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir / "scenes");
  std::ofstream(dir / "scenes" / "build.json") << R"({"scenes": ["Large"]})";
  nlohmann::json objects = nlohmann::json::array();
  for (int t = 0; t < 200; ++t) {
    nlohmann::json root = {{"name", "Root" + std::to_string(t)}, {"position", {t * 0.5, 0, 1}}};
    nlohmann::json children = nlohmann::json::array();
    for (int i = 1; i < 10; ++i) {
      nlohmann::json c = {{"name", "Node" + std::to_string(i)},
                          {"position", {0.1 * i, 0.2, 0.3}},
                          {"rotation", {0, 15 * i, 0}},
                          {"components",
                           {{{"type", "Idle"}, {"fields", {{"speed", i * 0.5}, {"label", "part"}}}},
                            {{"type", "Idle"}, {"fields", {{"speed", 2}}}}}}};
      // Nodes 2, 4, 6 and 8 get a third component. With three on the root this gives 3 + 18 + 4 =
      // 25 per tree, as in buildScene(), but here all nine nodes are direct children of the root.
      if (i % 2 == 0) c["components"].push_back({{"type", "Idle"}});
      children.push_back(std::move(c));
    }
    root["components"] = {{{"type", "Idle"}}, {{"type", "Idle"}}, {{"type", "Idle"}}};
    root["children"] = std::move(children);
    objects.push_back(std::move(root));
  }
  std::ofstream(dir / "scenes" / "Large.json") << nlohmann::json{{"objects", objects}}.dump(1);
  return dir;
}

void BM_LoadLargeSceneFile(benchmark::State& state) {
  TypeRegistry reg;
  registerTypes(reg);
  auto dir = writeLargeScene();
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<Engine>(reg, EngineConfig{dir, dir / "data"});
    state.ResumeTiming();
    e->loadSceneNow("Large");  // reads, parses, builds and activates
    // The engine is destroyed while the clock is stopped; left to the end of the scope, its
    // teardown would count as loading time.
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = 2000;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadLargeSceneFile)->Unit(benchmark::kMillisecond);

}  // namespace
