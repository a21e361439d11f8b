// Preference reads (goal: under 100 ns, as components read them every frame) and, for
// information, a committed write.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "support/test_app.hpp"

namespace {

using namespace dolvik;

// A store of the size the app keeps (a few hundred keys of each type).
struct Store {
  test::TempDir dir;
  std::unique_ptr<SqlitePreferenceStore> prefs;
  Store() {
    auto credentials = std::make_shared<FileCredentialStore>(dir.path() / "credentials.json");
    prefs = std::make_unique<SqlitePreferenceStore>(dir.path() / "preferences.sqlite", credentials);
    for (int i = 0; i < 300; ++i) {
      const std::string n = std::to_string(i);
      prefs->setInt("int." + n, i);
      prefs->setString("text." + n, "fr-" + n);
    }
  }
};

void BM_PreferenceGetInt(benchmark::State& state) {
  Store s;
  const std::string key = "int.150";
  for (auto _ : state) benchmark::DoNotOptimize(s.prefs->getInt(key));
}
BENCHMARK(BM_PreferenceGetInt);

void BM_PreferenceGetString(benchmark::State& state) {
  Store s;
  const std::string key = "text.150";
  for (auto _ : state) benchmark::DoNotOptimize(s.prefs->getString(key));
}
BENCHMARK(BM_PreferenceGetString);

// Each write is a committed, synced transaction: its cost is the disk's.
void BM_PreferenceSetInt(benchmark::State& state) {
  Store s;
  std::int32_t v = 0;
  for (auto _ : state) s.prefs->setInt("int.150", ++v);
}
BENCHMARK(BM_PreferenceSetInt)->Unit(benchmark::kMicrosecond);

}  // namespace
