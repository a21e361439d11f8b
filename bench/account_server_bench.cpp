// The account server's sign-in throughput over loopback HTTP at the interactive Argon2id cost,
// beside its goal: half the cores' worth of password checks a second (cores ÷ one check's time,
// halved). Many salespeople sign in at once, each to an account of their own.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_http.hpp"
#include "tools/account_server/account_service.hpp"
#include "tools/account_server/account_store.hpp"
#include "tools/account_server/http_server.hpp"
#include "tools/account_server/password_hash.hpp"

namespace {

using namespace dolvik::account_server;
using Clock = std::chrono::steady_clock;

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// One check, and as many as the threads make side by side without any server: what the
// machine's cores and memory allow (Argon2id is bound by memory bandwidth as much as by cores).
void BM_AccountPasswordCheck(benchmark::State& state) {
  static const std::string hash = hashPassword("pw", HashCost::interactive());
  for (auto _ : state) benchmark::DoNotOptimize(verifyPassword(hash, "pw"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AccountPasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(8)->ThreadRange(1, 16)->UseRealTime();

// Second argument 1: hashes at the least cost Argon2id takes, which leaves what HTTP and the
// store's synced writes allow.
void BM_AccountSignInsOverHttp(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const HashCost cost = state.range(1) == 0 ? HashCost::interactive() : HashCost::minimum();
  char dirTemplate[] = "/tmp/dolvik-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dirTemplate);
  {
    AccountStore store(dir / "accounts.db", AccountStore::Mode::kCreateIfMissing);
    // One hash for every account: the check costs the same, the set-up does not take a minute.
    const std::string hash = hashPassword("pw", cost);
    for (int i = 0; i < clients; ++i) store.addAccount({"user" + std::to_string(i), hash, "France", "", "active"}, 1);

    const auto checkStart = Clock::now();
    for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(verifyPassword(hash, "pw"));
    const double checkSeconds = std::chrono::duration<double>(Clock::now() - checkStart).count() / 3;

    ServiceOptions options;
    options.hashCost = cost;
    AccountService service(
        store, options, [] { return std::int64_t{1772722800}; }, nullptr);
    AccountHttpServer server(service);
    const int port = server.bind("127.0.0.1", 0);
    server.start();

    constexpr int kEach = 4;
    std::int64_t signIns = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
      std::atomic<int> failed{0};
      std::vector<std::vector<double>> mine(static_cast<std::size_t>(clients));
      std::vector<std::thread> threads;
      for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
          const std::string request =
              dolvik::test::formPost(kSignInPath, "Username=user" + std::to_string(c) + "&Password=pw");
          for (int i = 0; i < kEach; ++i) {
            const auto t0 = Clock::now();
            const std::string reply = dolvik::test::exchange(port, request, std::chrono::seconds(60));
            mine[static_cast<std::size_t>(c)].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            if (dolvik::test::bodyOf(reply) != "Successfully Logged France") ++failed;
          }
        });
      }
      for (std::thread& t : threads) t.join();
      if (failed > 0) state.SkipWithError("a sign-in failed");
      signIns += static_cast<std::int64_t>(clients) * kEach;
      for (const auto& m : mine) latencies.insert(latencies.end(), m.begin(), m.end());
    }
    server.stop();
    std::sort(latencies.begin(), latencies.end());
    state.counters["sign_ins_per_s"] = benchmark::Counter(static_cast<double>(signIns), benchmark::Counter::kIsRate);
    state.counters["goal_per_s"] = 0.5 * cores() / checkSeconds;
    state.counters["check_ms"] = checkSeconds * 1000;
    state.counters["p50_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2] * 1000;
    state.counters["cores"] = cores();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_AccountSignInsOverHttp)
    ->Args({30, 0})
    ->Args({30, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
