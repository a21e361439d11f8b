// The model search over the committed catalogue, as the app makes it (the typed text made a
// pattern, the pattern compiled, every record tried, Dolvik to Kesta, on keys made when the
// catalogue loaded), and the same at 10 and 100 times the catalogue next to a bare RE2 scan of
// the records' keys made beforehand: what the search costs beyond the expression itself.

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/model_search.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"

namespace {

using namespace dolvik;

// A text found in no record: every record is tried.
constexpr const char* kNoMatch = "Poêle (Zèbre|Yak) 99";

double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// The committed catalogue, and an InfoModels holding it `times` over (as a scene could give it).
class Catalogue {
 public:
  explicit Catalogue(int times) {
    app::registerAllTypes(reg_);
    std::random_device rd;
    data_ = std::filesystem::temp_directory_path() / ("dolvik-bench-" + std::to_string(rd()));
    platform_ = std::make_unique<HeadlessPlatform>(
        reg_, HeadlessPlatform::Options{std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets", data_});
    Engine& e = platform_->engine();
    app::InfoModels* loaded = e.createObject("Catalogue")->addComponent<app::InfoModels>();
    SceneObject* o = e.createObject("InfoModels");
    o->setActive(false);
    info_ = o->addComponent<app::InfoModels>();
    for (app::Gamme g : app::kAllGammes) {
      for (int i = 0; i < times; ++i) {
        const auto& list = loaded->groupList(g);
        info_->groupList(g).insert(info_->groupList(g).end(), list.begin(), list.end());
      }
    }
    o->setActive(true);
  }
  ~Catalogue() {
    platform_.reset();
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  app::InfoModels& info() { return *info_; }
  [[nodiscard]] std::size_t records() const {
    std::size_t n = 0;
    for (const auto* list : info_->searchLists()) n += list->size();
    return n;
  }

 private:
  TypeRegistry reg_;
  std::filesystem::path data_;
  std::unique_ptr<HeadlessPlatform> platform_;
  app::InfoModels* info_ = nullptr;
};

void searchCatalogue(benchmark::State& state, const std::string& typed) {
  Catalogue c(1);
  if (c.records() == 0) state.SkipWithError("the catalogue did not load");
  bool found = false;
  for (auto _ : state) {
    const auto match = c.info().findModel(app::searchPattern(typed));
    found = match.has_value();
    benchmark::DoNotOptimize(match);
  }
  state.counters["records"] = static_cast<double>(c.records());
  state.counters["found"] = found ? 1 : 0;
}

void BM_SearchCatalogueNoMatch(benchmark::State& state) { searchCatalogue(state, kNoMatch); }
BENCHMARK(BM_SearchCatalogueNoMatch)->Unit(benchmark::kMicrosecond);

// The last record of the last group: found after trying all the others.
void BM_SearchCatalogueLastRecord(benchmark::State& state) { searchCatalogue(state, "Iso 65 P"); }
BENCHMARK(BM_SearchCatalogueLastRecord)->Unit(benchmark::kMicrosecond);

// The search, the pattern made beforehand as for the bare scan.
void BM_SearchScaled(benchmark::State& state) {
  Catalogue c(static_cast<int>(state.range(0)));
  const std::string pattern = app::searchPattern(kNoMatch);
  for (auto _ : state) benchmark::DoNotOptimize(c.info().findModel(pattern));
  state.counters["records"] = static_cast<double>(c.records());
}
BENCHMARK(BM_SearchScaled)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The pattern compiled with the search's options, then matched against each key in turn.
void BM_SearchBareRe2(benchmark::State& state) {
  Catalogue c(static_cast<int>(state.range(0)));
  std::vector<std::string> keys;
  for (const auto* list : c.info().searchLists()) {
    for (const app::Models& m : *list) keys.push_back(app::searchPattern(m.referenceSearch));
  }
  const std::string pattern = app::searchPattern(kNoMatch);
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  for (auto _ : state) {
    const RE2 re(pattern, options);
    const std::string* hit = nullptr;
    for (const std::string& k : keys) {
      if (RE2::PartialMatch(k, re)) {
        hit = &k;
        break;
      }
    }
    benchmark::DoNotOptimize(hit);
  }
  state.counters["records"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_SearchBareRe2)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
