// The photo path of the main scene end to end: a capture written to the gallery folder as a PNG
// that decodes to the frame's pixels, and a publish to an FTPS server (pyftpdlib with TLS) and
// the reference account server, the file stored byte for byte and its entry registered.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_types.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/desktop/curl_ftp.hpp"
#include "platform/desktop/curl_http.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/render_backend.hpp"
#include "platform/services/credentials.hpp"
#include "platform/services/gallery.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "support/ftp_server.hpp"
#include "support/test_app.hpp"
#include "tools/account_server/account_service.hpp"
#include "tools/account_server/account_store.hpp"
#include "tools/account_server/http_server.hpp"

namespace dolvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace server = account_server;

// Draws nothing; its read-back is a picture with a different value in every channel of every
// pixel of the first rows, so that a flipped, shifted or re-ordered copy shows.
class PatternBackend final : public RenderBackend {
 public:
  void renderFrame(const RenderFrame&) override {}
  std::vector<std::uint8_t> readPixels(const Rect& area) override {
    // Three bytes per pixel: a 1080 by 1920 frame is 6,220,800 bytes.
    const auto n = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 3;
    std::vector<std::uint8_t> p(n);
    // Neighbouring bytes differ by 31, and as that alone repeats every 256 bytes, i / 3000 shifts
    // the pattern further down. Bytes 0, 1 and 2 are 0, 31 and 62; byte 3000 is 72 + 1 = 73.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>((i * 31 + i / 3000) & 0xff);
    // Kept so that the test can compare the decoded file with exactly what the capture was given.
    last = p;
    return p;
  }
  bool renderCubemap(const RenderFrame&) override { return true; }
  std::vector<std::uint8_t> last;
};

class PhotoPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The types are registered before the platform is built on the registry and before the scene
    // is loaded.
    app::registerAllTypes(registry_);
    HeadlessPlatform::Options o;
    o.assetsDir = fs::path(DOLVIK_SOURCE_DIR) / "assets";
    o.dataDir = dir_.path() / "data";
    platform_ = std::make_unique<HeadlessPlatform>(registry_, o);
    auto backend = std::make_unique<PatternBackend>();
    // Taken before the move below hands the backend over to the graphics; from then on this
    // pointer only observes.
    backend_ = backend.get();
    engine().graphics().setBackend(std::move(backend));
    engine().loadScene("02_HALVANE_Dolvik");
    platform_->wait(1.1);
    photo_ = namedSingleton(engine(), "SceneManagerManipulationPhoto");
    // field() and the named calls all work on this component, so a scene without it ends the test
    // here.
    ASSERT_NE(photo_, nullptr);
  }

  Engine& engine() { return platform_->engine(); }

  // Frames at the wall clock's pace until `done` holds; false after `limit`.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      // Looked at only after done() has failed, so a condition met by the last frame still counts
      // even when the limit has passed.
      if (std::chrono::steady_clock::now() > end) return false;
      platform_->frame();
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    return true;
  }

  // Dereferences the lookup directly, so the name has to be a field the component really has.
  std::string field(const char* name) { return readNamed(photo_, name)->asString(); }

  // Members are destroyed in reverse order: the platform goes first, then the registry it was
  // given, and the folder holding its data last.
  test::TempDir dir_;
  TypeRegistry registry_;
  std::unique_ptr<HeadlessPlatform> platform_;
  PatternBackend* backend_ = nullptr;
  Component* photo_ = nullptr;
};

TEST_F(PhotoPath, ACaptureIsWrittenToTheGalleryFolderAsAPngOfTheFramesPixels) {
  writeNamed(photo_, "referenceProduit", Value("DØ 45"));
  callNamed(photo_, "TakeAPictureAutomatic", Value("auto"));
  // The path starts out empty, and its being filled in is the sign that the capture is finished.
  ASSERT_TRUE(runUntil([&] { return !field("NewimagePath").empty(); }));
  const fs::path file = field("NewimagePath");
  EXPECT_EQ(file.parent_path(), dir_.path() / "data" / "gallery");
  EXPECT_EQ(file.extension(), ".png");
  // rfind with position 0 is a starts-with test. "DØ 45" turns into "DO 45_": the Ø is replaced by
  // a plain O and the space is kept.
  EXPECT_EQ(file.filename().string().rfind("DO 45_", 0), 0u) << file;

  const std::string bytes = test::readFile(file);
  const auto decoded = decodeImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), file.string());
  // These stop the test on a wrong size, since comparing the pixels would then say nothing useful.
  ASSERT_EQ(decoded->width, 1080);
  ASSERT_EQ(decoded->height, 1920);
  EXPECT_EQ(decoded->format, TextureFormat::RGB24);
  // Rows bottom first in both: the frame as it was read back, every byte.
  EXPECT_TRUE(decoded->pixels == backend_->last);
}

TEST_F(PhotoPath, APublishStoresTheFileOverFtpsAndRegistersItsEntry) {
  if (auto why = test::missingPrerequisite(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
  fs::create_directories(dir_.path() / "root/img/photoshalvane");
  const fs::path cert = dir_.path() / "cert.pem";
  // The same certificate is used twice: the server presents it, and the FTP client gets it as its
  // CA file, so that verification can succeed.
  ASSERT_TRUE(test::makeCertificate(cert, dir_.path() / "key.pem"));
  test::FtpServer ftp;
  test::FtpServer::Config c;
  c.root = dir_.path() / "root";
  c.cert = cert;
  c.key = dir_.path() / "key.pem";
  c.errorLog = dir_.path() / "ftp.err";
  // Has to equal the ftpPassword put in the credential store below, or the login is refused.
  c.password = "publish secret";
  // An empty string means the server is up; any other text is shown as the reason for the failure.
  ASSERT_EQ(ftp.start(c), "");

  server::AccountStore store(dir_.path() / "accounts.db", server::AccountStore::Mode::kCreateIfMissing);
  server::ServiceOptions options;
  // No account password matters to this test, so the cheapest hashing will do.
  options.hashCost = server::HashCost::minimum();
  server::AccountService service(
      store, options, [] { return std::int64_t{1772722800}; }, nullptr);
  server::AccountHttpServer http(service);
  // Port 0 asks for a free port, and the returned number goes into accountBaseUrl below.
  const int port = http.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  http.start();

  Services& s = engine().services();
  s.find<Settings>()->set("ftpHost", "ftp://127.0.0.1:" + std::to_string(ftp.port()));
  s.find<Settings>()->set("ftpUser", "shop");
  // Nothing is fetched from this address; it only has to reappear as the start of the registered
  // path.
  s.find<Settings>()->set("photoBaseUrl", "https://photos.example.com");
  s.find<Settings>()->set("accountBaseUrl", "http://127.0.0.1:" + std::to_string(port));
  s.find<CredentialStore>()->set("ftpPassword", "publish secret");
  CurlFtpClient::Options ftpOptions;
  ftpOptions.caFile = cert.string();
  installCurlFtp(s, false, ftpOptions);
  installCurlHttp(s, 10);

  // A photo of a real photo's size, with the name a capture gives it.
  const fs::path photo = dir_.path() / "DO 45_26-03-05-03-00-00.png";
  // The extra 17 bytes leave an uneven tail, so a transfer that dropped its last partial block
  // would show.
  std::vector<char> data(3 * 1024 * 1024 + 17);
  // A fixed seed gives the same bytes on every run. Random data also contains line-end bytes,
  // which a text-mode transfer could alter.
  std::mt19937 gen(3);
  for (auto& b : data) b = static_cast<char>(gen());
  {
    // The enclosing block closes the stream, which flushes the last buffered bytes before the
    // publish reads the file.
    std::ofstream out(photo, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  // Sets by hand the field that a capture fills in, so the publish runs without taking a picture
  // first.
  writeNamed(photo_, "NewimagePath", Value(photo.string()));
  writeNamed(photo_, "nameSociete", Value("Poêles Martin"));
  callNamed(photo_, "PublishPhotoToHalvane");
  ASSERT_TRUE(runUntil([&] { return !store.photoEntries().empty(); })) << test::readFile(c.errorLog);
  const std::string stored = test::readFile(dir_.path() / "root/img/photoshalvane" / photo.filename());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MB strings on a mismatch.
  EXPECT_TRUE(stored == std::string(data.begin(), data.end())) << "the file on the server differs";
  const auto entries = store.photoEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].company, "Poêles Martin");
  // The space in the file name is escaped as %20 in the URL, while the file on the server keeps
  // the plain space.
  EXPECT_EQ(entries[0].pathPhoto, "https://photos.example.com/img/photoshalvane/DO%2045_26-03-05-03-00-00.png");
  EXPECT_EQ(entries[0].date.size(), 17u);
  // Checked without waiting: by the time the entry exists, the upload must already have been
  // logged as finished.
  EXPECT_TRUE(engine().log().contains("Upload successful."));
  // This one needs more frames, because the store has the entry before the server's answer gets
  // back to the client.
  ASSERT_TRUE(runUntil([&] { return engine().log().contains("Success"); }));
  EXPECT_TRUE(ftp.waitUntilClosed()) << "the connections are closed after the upload";
  // The engine goes with the platform, so s, photo_ and backend_ must not be used from here on.
  platform_.reset();  // the clients go before the server stops
  http.stop();
}

}  // namespace
}  // namespace dolvik
