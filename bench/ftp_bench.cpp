// Upload throughput of the libcurl FTP client on loopback with the frame loop running (one pump
// and one chunk per frame, as the app does), and the longest frame during an upload. The server
// is tests/integration/ftp_server.py.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/curl_ftp.hpp"
#include "support/ftp_server.hpp"
#include "support/test_app.hpp"

namespace {

using namespace dolvik;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The test server in a folder of its own, with a fresh certificate; stopped when it goes.
class Server {
 public:
  Server(bool tls, long readLimit) : tls_(tls), readLimit_(readLimit) {}

  // "" once it listens, else why not.
  std::string start() {
    if (auto why = test::missingPrerequisite(); !why.empty()) return why;
    fs::create_directories(dir_.path() / "root/img/photoshalvane");
    if (!test::makeCertificate(cert(), dir_.path() / "key.pem")) return "openssl could not make a certificate";
    test::FtpServer::Config c;
    c.tls = tls_;
    c.root = dir_.path() / "root";
    c.cert = cert();
    c.key = dir_.path() / "key.pem";
    c.errorLog = dir_.path() / "server.err";
    c.readLimit = readLimit_;
    c.password = "bench";
    return server_.start(c);
  }

  [[nodiscard]] std::string url(const std::string& path) const { return server_.url(path); }
  [[nodiscard]] fs::path cert() const { return dir_.path() / "cert.pem"; }

 private:
  bool tls_;
  long readLimit_;
  test::TempDir dir_;
  test::FtpServer server_;
};

// Arguments: bytes written per frame; 1 for FTPS or 0 for plain FTP; the server's reading speed
// in KB/s (0: as fast as it can), to see frames while the network, not the app, is the limit.
void BM_FtpUploadWithFrames(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const bool tls = state.range(1) != 0;
  const long readLimit = static_cast<long>(state.range(2)) * 1000;
  Server server(tls, readLimit);
  if (auto why = server.start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  CurlFtpClient::Options options;
  options.caFile = server.cert().string();
  CurlFtpClient client(!tls, options);

  std::vector<std::uint8_t> data(readLimit ? 2 * 1024 * 1024 : 8 * 1024 * 1024);
  std::mt19937 gen(11);
  for (auto& b : data) b = static_cast<std::uint8_t>(gen());

  using Seconds = std::chrono::duration<double>;
  double longest = 0, lastFrames = 0, frameTime = 0;
  std::int64_t frames = 0, uploads = 0;
  for (auto _ : state) {
    auto up = client.store(server.url("img/photoshalvane/bench.bin"), {"shop", "bench"}, data.size());
    std::size_t written = 0;
    bool finished = false;
    while (!up->done()) {
      const auto t0 = Clock::now();
      client.pump();
      if (written < data.size()) {
        const std::size_t n = std::min(chunk, data.size() - written);
        up->write(std::span(data).subspan(written, n));
        written += n;
      } else if (!finished) {
        up->finish();
        finished = true;
      }
      const double dt = Seconds(Clock::now() - t0).count();
      longest = std::max(longest, dt);
      frameTime += dt;
      ++frames;
      if (up->done()) lastFrames += dt;
    }
    if (up->failed()) {
      state.SkipWithError(up->error().c_str());
      return;
    }
    ++uploads;
  }
  const auto bytes = static_cast<double>(uploads) * static_cast<double>(data.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["longest_frame_ms"] = longest * 1e3;
  state.counters["mean_frame_us"] = frames ? frameTime / static_cast<double>(frames) * 1e6 : 0;
  state.counters["final_frame_ms"] = uploads ? lastFrames / static_cast<double>(uploads) * 1e3 : 0;
  state.counters["frames_per_upload"] = uploads ? static_cast<double>(frames) / static_cast<double>(uploads) : 0;
}

BENCHMARK(BM_FtpUploadWithFrames)
    ->ArgNames({"chunk", "tls", "serverKBps"})
    ->Args({4097, 1, 0})
    ->Args({65536, 1, 0})
    ->Args({4097, 0, 0})
    ->Args({4097, 1, 4000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
