// One step of the catalogue browser: the descriptions brought up to date, the record shown, the
// previous preview destroyed and the next one created from its template, framed and punched,
// then the frame that runs it out. Over the committed catalogue; the committed showroom
// previews when they exist, otherwise a stand-in of a dozen parts per record. Stepping round
// the group, the open browser has read every preview's files after the first turn.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>

#include "app/app_types.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_components.hpp"

namespace {

using namespace dolvik;
namespace fs = std::filesystem;

// A stove-sized stand-in: a body with door, glass, legs and flue, and a lamp.
nlohmann::json standIn(const std::string& name) {
  nlohmann::json parts = nlohmann::json::array();
  for (int i = 0; i < 12; ++i) {
    parts.push_back({{"name", "Part" + std::to_string(i)},
                     {"position", {0.05 * i, 0.1 * i, 0}},
                     {"components", {{{"type", "MeshRenderer"}, {"fields", {{"mesh", "cube"}}}}}}});
  }
  parts.push_back({{"name", "Lamp"}, {"components", {{{"type", "Light"}}}}});
  return {{"name", name}, {"children", parts}};
}

class Assets {
 public:
  Assets() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("dolvik-bench-browser-" + std::to_string(rd()));
    fs::create_directories(dir_);
    const fs::path source = fs::path(DOLVIK_SOURCE_DIR) / "assets";
    for (const char* folder :
         {"catalogue", "texts", "Logos", "Materials", "Textures", "meshes", "models", "ModelsShowroom"}) {
      if (fs::exists(source / folder)) fs::copy(source / folder, dir_ / folder, fs::copy_options::recursive);
    }
    fs::create_directories(dir_ / "ModelsShowroom");
    const auto catalogue = nlohmann::json::parse(std::ifstream(dir_ / "catalogue" / "Catalogue.json"));
    std::set<std::string> names{app::MoveCamStep::kFirstPreview};
    for (const auto& m : catalogue.at("catalogueModels")) names.insert(m.at("namePrefabToLoad").get<std::string>());
    for (const auto& name : names) {
      const fs::path file = dir_ / "ModelsShowroom" / (name + ".json");
      if (!fs::exists(file)) std::ofstream(file) << standIn(name).dump();
    }
  }
  ~Assets() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;
  [[nodiscard]] const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

Text* text(Engine& e, const std::string& name) { return e.createObject(name)->addComponent<Text>(); }

void BM_BrowserStep(benchmark::State& state) {
  Assets assets;
  TypeRegistry reg;
  app::registerAllTypes(reg);
  HeadlessPlatform platform(reg, {assets.dir(), assets.dir() / "data", 1.0 / 60});
  Engine& e = platform.engine();

  auto* info = e.createObject("InfoModels")->addComponent<app::InfoModels>();
  SceneObject* cam = e.createObject("CamGaleryA");
  cam->addComponent<Camera>();
  auto* orbit = cam->addComponent<OrbitController>();

  SceneObject* o = e.createObject("MoveCamStep");
  o->setActive(false);
  auto* browser = o->addComponent<app::MoveCamStep>();
  browser->infoModels = info;
  browser->orbitCamShowroom = orbit;
  browser->infoModel = text(e, "InfoModel");
  browser->titleModelA = text(e, "TitleModelA");
  browser->descriptionModelA = text(e, "DescriptionModelA");
  browser->titleModelB = text(e, "TitleModelB");
  browser->descriptionModelB = text(e, "DescriptionModelB");
  browser->nameModelPublic = text(e, "NameModelPublic");
  browser->lighLayer = 1 << 22;
  o->setActive(true);
  platform.frame();
  if (!e.diagnostics().lines().empty()) {
    state.SkipWithError(e.diagnostics().lines().front().c_str());
    return;
  }

  for (auto _ : state) {
    browser->NextStep();
    platform.frame();
  }
  state.counters["records"] = static_cast<double>(info->catalogueModels.size());
}
BENCHMARK(BM_BrowserStep)->Unit(benchmark::kMicrosecond);

}  // namespace
