// The libcurl FTP client against a real FTP(S) server on loopback (tests/integration/ftp_server.py,
// pyftpdlib), driven the way the app drives it: one pump and one chunk per frame.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/curl_ftp.hpp"
#include "support/ftp_server.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

using test::FtpServer;
using test::makeCertificate;
using test::missingPrerequisite;
using test::readFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "shop";
// Characters that URL-encoding and quoting would change, so that no form of it slips through.
constexpr const char* kPassword = "Pw+S3cr3t/@:%x";

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(gen());
  return v;
}

// What one run of the frame loop saw.
struct Drive {
  bool done = false;
  bool sentAheadOfWrites = false;  // bytesSent ever above what was written
  bool sentWentBack = false;
  int frames = 0;
  Clock::duration longestStep{};
};

// The app's upload step, once per frame: pump the services, write the next chunk (finish after
// the last), until the upload is done, `stopWhen` holds, or the guard against hanging runs out.
Drive drive(CurlFtpClient& client, FtpUpload& up, std::span<const std::uint8_t> data, std::size_t& written,
            const std::function<bool()>& stopWhen = {}, std::size_t chunk = 4097) {
  Drive d;
  const auto deadline = Clock::now() + 120s;
  bool finished = false;
  std::uint64_t lastSent = 0;
  while (!up.done() && Clock::now() < deadline && !(stopWhen && stopWhen())) {
    const auto t0 = Clock::now();
    client.pump();
    if (written < data.size()) {
      const std::size_t n = std::min(chunk, data.size() - written);
      up.write(data.subspan(written, n));
      written += n;
    } else if (!finished) {
      up.finish();
      finished = true;
    }
    d.longestStep = std::max(d.longestStep, Clock::now() - t0);
    d.sentAheadOfWrites |= up.bytesSent() > written;
    d.sentWentBack |= up.bytesSent() < lastSent;
    lastSent = up.bytesSent();
    ++d.frames;
    std::this_thread::yield();
  }
  d.done = up.done();
  return d;
}

Drive drive(CurlFtpClient& client, FtpUpload& up, std::span<const std::uint8_t> data) {
  std::size_t written = 0;
  return drive(client, up, data, written);
}

void expectNoPassword(const FtpUpload& up) {
  EXPECT_EQ(up.error().find(kPassword), std::string::npos) << up.error();
  EXPECT_EQ(up.response().find(kPassword), std::string::npos) << up.response();
}

class FtpIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = missingPrerequisite(); !why.empty()) GTEST_SKIP() << "FTP integration tests skipped: " << why;
    fs::create_directories(root() / "img/photoshalvane");
    ASSERT_TRUE(makeCertificate(cert(), key())) << "openssl could not make the test certificate";
  }

  void startServer(bool tls, long readLimit = 0) {
    FtpServer::Config c;
    c.tls = tls;
    c.readLimit = readLimit;
    c.root = root();
    c.cert = cert();
    c.key = key();
    c.errorLog = dir_.path() / "server.err";
    c.readOnly = {"img/locked"};
    c.user = kUser;
    c.password = kPassword;
    const std::string why = server_.start(c);
    ASSERT_TRUE(why.empty()) << why;
  }

  [[nodiscard]] CurlFtpClient::Options trusting() const {
    CurlFtpClient::Options o;
    o.caFile = cert().string();
    return o;
  }
  [[nodiscard]] fs::path root() const { return dir_.path() / "root"; }
  [[nodiscard]] fs::path cert() const { return dir_.path() / "cert.pem"; }
  [[nodiscard]] fs::path key() const { return dir_.path() / "key.pem"; }
  [[nodiscard]] std::string stored(const std::string& path) const { return readFile(root() / path); }

  test::TempDir dir_;
  FtpServer server_;
};

bool sameBytes(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  return file.size() == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), file.begin(),
                    [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

// ------------------------------------------------------------------ storing

TEST_F(FtpIntegration, FiveMegabytesArriveIntactOverTlsWhileFramesRun) {
  ASSERT_NO_FATAL_FAILURE(startServer(true));
  CurlFtpClient client(false, trusting());
  const auto data = randomBytes(5 * 1024 * 1024, 7);
  auto up = client.store(server_.url("img/photoshalvane/big.bin"), {kUser, kPassword}, data.size());
  const Drive d = drive(client, *up, data);

  ASSERT_TRUE(d.done) << "no result after " << d.frames << " frames";
  ASSERT_FALSE(up->failed()) << up->error();
  EXPECT_EQ(up->response(), "226 Transfer complete.");
  EXPECT_EQ(up->bytesSent(), data.size());
  EXPECT_FALSE(d.sentAheadOfWrites);
  EXPECT_FALSE(d.sentWentBack);
  EXPECT_TRUE(sameBytes(stored("img/photoshalvane/big.bin"), data));
  EXPECT_EQ(client.activeUploads(), 0u);
  EXPECT_TRUE(server_.waitUntilClosed()) << "the connection stayed open after the upload";
  RecordProperty("frames", d.frames);
  RecordProperty("longest_step_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(d.longestStep).count()));
}

// When the network is slower than the app, the bytes pile up in the kernel. Ending the data then
// would make libcurl wait in one pump for the rest to cross; the end is instead spread over
// frames, and the progress follows what the server's side acknowledged.
TEST_F(FtpIntegration, ASlowServerGetsTheEndOfTheUploadOverSeveralFrames) {
  // Two seconds of reading for the megabyte: even a loaded machine sees the upload under way.
  ASSERT_NO_FATAL_FAILURE(startServer(true, 500'000));
  CurlFtpClient client(false, trusting());
  const auto data = randomBytes(1024 * 1024, 13);
  auto up = client.store(server_.url("img/photoshalvane/slow.bin"), {kUser, kPassword}, data.size());
  std::size_t written = 0;
  // Everything written, not finished yet: the upload must not end on its own.
  drive(client, *up, data, written, [&] { return written == data.size(); });
  for (int i = 0; i < 50; ++i) client.pump();
  ASSERT_FALSE(up->done()) << up->error();
  EXPECT_LT(up->bytesSent(), data.size()) << "progress ran ahead of the slow server";

  up->finish();
  int framesToTheEnd = 0;
  for (const auto deadline = Clock::now() + 60s; !up->done() && Clock::now() < deadline; ++framesToTheEnd) {
    client.pump();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(up->done());
  ASSERT_FALSE(up->failed()) << up->error();
  EXPECT_GT(framesToTheEnd, 10) << "the end of the data was waited for inside one pump";
  EXPECT_EQ(up->bytesSent(), data.size());
  EXPECT_TRUE(sameBytes(stored("img/photoshalvane/slow.bin"), data));
}

TEST_F(FtpIntegration, PlainServerIsUsedOnlyWhenPlainIsAllowed) {
  ASSERT_NO_FATAL_FAILURE(startServer(false));
  const auto data = randomBytes(100'000, 3);

  CurlFtpClient strict(false, trusting());
  auto refused = strict.store(server_.url("img/photoshalvane/strict.bin"), {kUser, kPassword}, data.size());
  ASSERT_TRUE(drive(strict, *refused, data).done);
  EXPECT_TRUE(refused->failed());
  EXPECT_NE(refused->error().find("SSL"), std::string::npos) << refused->error();
  EXPECT_FALSE(fs::exists(root() / "img/photoshalvane/strict.bin"));
  expectNoPassword(*refused);

  CurlFtpClient plain(true, trusting());
  auto up = plain.store(server_.url("img/photoshalvane/plain.bin"), {kUser, kPassword}, data.size());
  ASSERT_TRUE(drive(plain, *up, data).done);
  ASSERT_FALSE(up->failed()) << up->error();
  EXPECT_TRUE(sameBytes(stored("img/photoshalvane/plain.bin"), data));
  EXPECT_TRUE(server_.waitUntilClosed());
}

TEST_F(FtpIntegration, AnEmptyFileIsStored) {
  ASSERT_NO_FATAL_FAILURE(startServer(true));
  CurlFtpClient client(false, trusting());
  auto up = client.store(server_.url("img/photoshalvane/empty.bin"), {kUser, kPassword}, 0);
  ASSERT_TRUE(drive(client, *up, {}).done);
  ASSERT_FALSE(up->failed()) << up->error();
  EXPECT_TRUE(fs::exists(root() / "img/photoshalvane/empty.bin"));
  EXPECT_EQ(fs::file_size(root() / "img/photoshalvane/empty.bin"), 0u);
}

// ------------------------------------------------------------------ refusals

struct RefusalCase {
  const char* name;
  bool serverTls;
  bool clientAllowsPlain;
  bool trustCertificate;
  const char* password;
  const char* path;
  const char* errorMentions;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FtpIntegrationRefusal : public FtpIntegration, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FtpIntegrationRefusal, FailsReadablyWithoutThePasswordAndClosesTheConnection) {
  const RefusalCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startServer(c.serverTls));
  CurlFtpClient::Options o = c.trustCertificate ? trusting() : CurlFtpClient::Options{};
  CurlFtpClient client(c.clientAllowsPlain, o);
  const auto data = randomBytes(50'000, 5);
  auto up = client.store(server_.url(c.path), {kUser, c.password}, data.size());
  const Drive d = drive(client, *up, data);

  ASSERT_TRUE(d.done);
  EXPECT_TRUE(up->failed());
  EXPECT_NE(up->error().find(c.errorMentions), std::string::npos) << up->error();
  EXPECT_EQ(up->error().find(c.password), std::string::npos) << up->error();
  expectNoPassword(*up);
  EXPECT_FALSE(fs::exists(root() / c.path));
  EXPECT_EQ(client.activeUploads(), 0u);
  EXPECT_TRUE(server_.waitUntilSeen()) << "the client never reached the server";
  EXPECT_TRUE(server_.waitUntilClosed()) << "a connection stayed open after the refusal";
}

INSTANTIATE_TEST_SUITE_P(
    Ftp, FtpIntegrationRefusal,
    ::testing::Values(
        RefusalCase{"WrongPassword", true, false, true, "Wr0ng+Pass/word", "img/photoshalvane/a.bin", "530"},
        RefusalCase{"WriteDeniedInTheFolder", true, false, true, kPassword, "img/locked/a.bin", "550"},
        RefusalCase{"UntrustedCertificate", true, false, false, kPassword, "img/photoshalvane/a.bin", "certificate"},
        RefusalCase{"PlainClientAtATlsOnlyServer", true, true, true, kPassword, "img/photoshalvane/a.bin", "TLS"},
        RefusalCase{"TlsClientAtAPlainServer", false, false, true, kPassword, "img/photoshalvane/a.bin", "SSL"}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(FtpIntegration, UnreachableHostFailsWithoutThePassword) {
  // A port that was free a moment ago: nothing listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  close(s);

  CurlFtpClient client(false, trusting());
  const auto data = randomBytes(1000, 1);
  // The password in the address too, the way a careless caller might put it, percent-encoded.
  auto up =
      client.store("ftp://shop:Pw%2BS3cr3t%2F%40%3A%25x@127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/img/x.bin",
                   {kUser, kPassword}, data.size());
  ASSERT_TRUE(drive(client, *up, data).done);
  EXPECT_TRUE(up->failed());
  EXPECT_NE(up->error().find("onnect"), std::string::npos) << up->error();
  expectNoPassword(*up);
}

TEST_F(FtpIntegration, ASilentServerTimesOutAndIsDisconnected) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);

  CurlFtpClient::Options o = trusting();
  o.connectTimeoutSeconds = 1;
  CurlFtpClient client(false, o);
  const auto data = randomBytes(1000, 1);
  auto up = client.store("ftp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/img/x.bin", {kUser, kPassword},
                         data.size());
  int peer = -1;
  std::size_t written = 0;
  drive(client, *up, data, written, [&] {
    if (peer < 0) peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return false;
  });
  ASSERT_TRUE(up->done());
  EXPECT_TRUE(up->failed());
  EXPECT_NE(up->error().find("timed out"), std::string::npos) << up->error();
  ASSERT_GE(peer, 0) << "the client never connected";
  // The client's side is closed: reading gives end of stream rather than waiting.
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
  close(peer);
  close(listener);
}

// ------------------------------------------------------------------ giving up mid-transfer

enum class GiveUp { Abort, DropTheUpload, DropTheClient };

const char* nameOf(GiveUp g) {
  switch (g) {
    case GiveUp::Abort:
      return "Abort";
    case GiveUp::DropTheUpload:
      return "DropTheUpload";
    case GiveUp::DropTheClient:
      return "DropTheClient";
  }
  return "Unknown";
}
void PrintTo(GiveUp g, std::ostream* os) { *os << nameOf(g); }

class FtpIntegrationGiveUp : public FtpIntegration, public ::testing::WithParamInterface<GiveUp> {};

TEST_P(FtpIntegrationGiveUp, ClosesTheConnectionAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startServer(true));
  auto client = std::make_unique<CurlFtpClient>(false, trusting());
  const auto data = randomBytes(5 * 1024 * 1024, 9);
  auto up = client->store(server_.url("img/photoshalvane/cut.bin"), {kUser, kPassword}, data.size());
  std::size_t written = 0;
  // The transfer runs on the client's worker, so the writes may run ahead of it: they stop at
  // 2 MB, never the whole file, and the upload then waits for the rest mid-transfer.
  drive(*client, *up, data, written, [&] { return up->bytesSent() >= 512 * 1024 || written >= 2 * 1024 * 1024; });
  for (const auto end = Clock::now() + 20s; up->bytesSent() < 512 * 1024 && !up->done() && Clock::now() < end;) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(up->done()) << up->error();
  ASSERT_GE(up->bytesSent(), 512u * 1024u);
  ASSERT_TRUE(server_.waitUntilOpen(2)) << "control and data connections should be open mid-transfer";

  switch (GetParam()) {
    case GiveUp::Abort:
      up->abort();
      EXPECT_TRUE(up->done());
      EXPECT_TRUE(up->failed());
      EXPECT_FALSE(up->error().empty());
      break;
    case GiveUp::DropTheUpload:
      up.reset();
      break;
    case GiveUp::DropTheClient:
      client.reset();
      EXPECT_TRUE(up->done());
      EXPECT_TRUE(up->failed());
      // Still safe to use after its client is gone.
      up->write(std::span(data).subspan(written, 10));
      up->finish();
      up->abort();
      break;
  }
  if (client) {
    EXPECT_EQ(client->activeUploads(), 0u);
  }
  // No more pumps: the connections must already be closed.
  EXPECT_TRUE(server_.waitUntilClosed()) << "a connection stayed open";
  EXPECT_LT(fs::exists(root() / "img/photoshalvane/cut.bin") ? fs::file_size(root() / "img/photoshalvane/cut.bin") : 0,
            data.size());
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpIntegrationGiveUp,
                         ::testing::Values(GiveUp::Abort, GiveUp::DropTheUpload, GiveUp::DropTheClient),
                         [](const ::testing::TestParamInfo<GiveUp>& i) { return std::string(nameOf(i.param)); });

}  // namespace
}  // namespace dolvik
