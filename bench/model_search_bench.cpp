// One model search over the whole committed catalogue: the typed text made a pattern, the
// pattern compiled, and every record's search text made and matched, Dolvik to Kesta.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/app_types.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/model_search.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"

namespace {

using namespace dolvik;

void searchCatalogue(benchmark::State& state, const std::string& typed) {
  TypeRegistry reg;
  app::registerAllTypes(reg);
  std::random_device rd;
  const auto data = std::filesystem::temp_directory_path() / ("dolvik-bench-" + std::to_string(rd()));
  HeadlessPlatform platform(reg, {std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets", data});
  auto* info = platform.engine().createObject("InfoModels")->addComponent<app::InfoModels>();
  const app::SearchLists lists{&info->catalogueModels, &info->catalogueModelsMirel, &info->catalogueModelsOvra,
                               &info->catalogueModelsKesta};
  std::size_t records = 0;
  for (const auto* list : lists) records += list->size();
  if (records == 0) state.SkipWithError("the catalogue did not load");

  bool found = false;
  for (auto _ : state) {
    const auto match = app::findModel(lists, app::searchPattern(typed));
    found = match.has_value();
    benchmark::DoNotOptimize(match);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["found"] = found ? 1 : 0;
  std::filesystem::remove_all(data);
}

// A text found in no record: every record is tried.
void BM_SearchCatalogueNoMatch(benchmark::State& state) { searchCatalogue(state, "Poêle (Zèbre|Yak) 99"); }
BENCHMARK(BM_SearchCatalogueNoMatch)->Unit(benchmark::kMicrosecond);

// The last record of the last group: found after trying all the others.
void BM_SearchCatalogueLastRecord(benchmark::State& state) { searchCatalogue(state, "Iso 65 P"); }
BENCHMARK(BM_SearchCatalogueLastRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
