// Publishing a 5 MB photo over loopback FTPS (tests/integration/ftp_server.py): the app's whole
// path, from the tap on the publish button to the closed band, with frames at 60 a second, and
// the curl command-line client storing the same file to the same server in the same run. The
// server answers at once, or sends each transfer's final reply 50 ms late. Goals: at least half
// of curl's throughput, and no frame over 33 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_types.hpp"
#include "platform/desktop/curl_ftp.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/services/credentials.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "support/ftp_server.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace {

using namespace dolvik;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kPhotoBytes = 5 * 1024 * 1024;

void BM_PublishVersusCurl(benchmark::State& state) {
  const double replyDelay = static_cast<double>(state.range(0)) / 1000.0;
  if (auto why = test::missingPrerequisite(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (test::runQuietly({"curl", "--version"}) != 0) {
    state.SkipWithError("the curl command-line client is missing");
    return;
  }
  test::TempDir dir;
  fs::create_directories(dir.path() / "root/img/photoshalvane");
  const fs::path cert = dir.path() / "cert.pem";
  if (!test::makeCertificate(cert, dir.path() / "key.pem")) {
    state.SkipWithError("openssl could not make a certificate");
    return;
  }
  test::FtpServer server;
  test::FtpServer::Config c;
  c.root = dir.path() / "root";
  c.cert = cert;
  c.key = dir.path() / "key.pem";
  c.errorLog = dir.path() / "server.err";
  c.password = "bench";
  c.replyDelay = replyDelay;
  if (auto why = server.start(c); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }

  TypeRegistry reg;
  app::registerAllTypes(reg);
  HeadlessPlatform::Options options;
  options.assetsDir = fs::path(DOLVIK_SOURCE_DIR) / "assets";
  options.dataDir = dir.path() / "data";
  std::ostringstream out;
  script::Session session(reg, options, "bench.scenario", out, out);
  script::installServiceCommands(session);
  Engine& e = session.engine();
  if (!session.run({"start 02_HALVANE_Dolvik", "wait 1.1"})) {
    state.SkipWithError(out.str().c_str());
    return;
  }
  Services& services = e.services();
  services.find<Settings>()->set("ftpHost", "ftp://127.0.0.1:" + std::to_string(server.port()));
  services.find<Settings>()->set("ftpUser", "shop");
  services.find<Settings>()->set("photoBaseUrl", "https://photos.example.invalid");
  services.find<CredentialStore>()->set("ftpPassword", "bench");
  CurlFtpClient::Options ftpOptions;
  ftpOptions.caFile = cert.string();
  installCurlFtp(services, false, ftpOptions);

  const fs::path photo = dir.path() / "photo.png";
  {
    std::vector<char> bytes(kPhotoBytes);
    std::mt19937 gen(5);
    for (auto& b : bytes) b = static_cast<char>(gen());
    std::ofstream(photo, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Component* controller = namedSingleton(e, "SceneManagerManipulationPhoto");
  const TypeInfo* ftpType = e.registry().find("FTPClient");
  Component* ftpClient = ftpType ? e.findComponent(*ftpType, true) : nullptr;
  if (!controller || !ftpClient) {
    state.SkipWithError("no photo controller or publishing client");
    return;
  }
  writeNamed(controller, "NewimagePath", Value(photo.string()));

  const auto period = std::chrono::microseconds(16667);
  double appSeconds = 0, curlSeconds = 0, longest = 0, tapToBand = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    // The command-line client: one process, the same server, the same file.
    const auto c0 = Clock::now();
    const int rc = test::runQuietly({"curl", "--silent", "--ssl-reqd", "--cacert", cert.string(), "--user",
                                     "shop:bench", "-T", photo.string(), server.url("img/photoshalvane/curl.png")});
    curlSeconds += Seconds(Clock::now() - c0).count();
    if (rc != 0) {
      state.SkipWithError("curl failed");
      return;
    }

    // The app: the tap, then frames until the band is closed again.
    e.log().clear();
    const auto t0 = Clock::now();
    auto next = t0;
    auto frame = [&] {
      const auto f0 = Clock::now();
      session.frame();
      longest = std::max(longest, Seconds(Clock::now() - f0).count());
      next += period;
      std::this_thread::sleep_until(next);
    };
    callNamed(controller, "PublishPhotoToHalvane");
    double uploaded = 0;
    for (int i = 0; i < 60 * 60; ++i) {
      frame();
      if (uploaded == 0 && e.log().contains("Upload successful.")) uploaded = Seconds(Clock::now() - t0).count();
      auto band = readNamed(ftpClient, "bandeauUpload");
      const bool shown = band && band->asObject() && band->asObject()->activeSelf();
      if (uploaded > 0 && !shown) break;
      if (e.log().anyContains("Upload failed") || e.log().contains("Timed out")) break;
    }
    if (uploaded == 0) {
      std::string lines;
      for (const auto& l : e.log().lines()) lines += l + " | ";
      state.SkipWithError(("the app's upload did not complete: " + lines).c_str());
      return;
    }
    // The publish button waits 0.1 s and the upload starts at the end of a frame: that is the
    // app's own pace, not the transfer's, and is left out of its throughput.
    appSeconds += uploaded - 0.1;
    tapToBand += Seconds(Clock::now() - t0).count();
    ++runs;
  }
  const double mb = static_cast<double>(kPhotoBytes) / 1e6;
  const double app = runs ? mb * static_cast<double>(runs) / appSeconds : 0;
  const double curl = runs ? mb * static_cast<double>(runs) / curlSeconds : 0;
  state.counters["app_MB/s"] = app;
  state.counters["curl_MB/s"] = curl;
  state.counters["app_vs_curl"] = curl > 0 ? app / curl : 0;
  state.counters["longest_frame_ms"] = longest * 1e3;
  state.counters["tap_to_closed_band_s"] = runs ? tapToBand / static_cast<double>(runs) : 0;
}

BENCHMARK(BM_PublishVersusCurl)
    ->ArgNames({"replyDelayMs"})
    ->Arg(0)
    ->Arg(50)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
