// The desktop app's services: the real backends where Linux has them, working together.

#include "platform/desktop/desktop_services.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/desktop/curl_ftp.hpp"
#include "platform/desktop/curl_http.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/platform_types.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/device.hpp"
#include "platform/services/dialogs.hpp"
#include "platform/services/gallery.hpp"
#include "platform/services/preferences.hpp"
#include "platform/services/services.hpp"
#include "platform/services/url_opener.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// As the desktop app puts its services together: the stand-ins for what Linux lacks, then the
// real backends in the places they have.
void installDesktopApp(Engine& engine, const DesktopServiceOptions& options) {
  HeadlessPlatform::Options standIns;
  standIns.assetsDir = options.assetsDir;
  standIns.dataDir = options.dataDir;
  installHeadlessDevice(engine, standIns);
  installHeadlessTracking(engine, standIns);
  installHeadlessSpeech(engine, standIns);
  installDesktopServices(engine, options);
}

TEST(DesktopServices, RealBackendsAreInstalledAndWorkTogether) {
  test::TempDir home;
  home.write("config/dolvik/settings.json",
             R"({"accountBaseUrl": "https://accounts.example.test", "httpTimeoutSeconds": "5"})");
  const std::string config = (home.path() / "config").string();
  const std::string pictures = (home.path() / "pictures").string();
  auto env = [&](const char* name) -> const char* {
    if (std::string_view(name) == "XDG_CONFIG_HOME") return config.c_str();
    if (std::string_view(name) == "DOLVIK_FTP_USER") return "shop";
    if (std::string_view(name) == "LANG") return "it_IT.UTF-8";
    return nullptr;
  };
  TypeRegistry reg;
  registerPlatformTypes(reg);
  Engine engine(reg, EngineConfig{home.path() / "assets", home.path() / "data"});
  installDesktopApp(engine, {home.path() / "assets", home.path() / "data", pictures, env});
  Services& s = engine.services();

  auto* settings = s.find<Settings>();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->get("accountBaseUrl"), "https://accounts.example.test");
  EXPECT_EQ(settings->get("ftpUser"), "shop");
  EXPECT_DOUBLE_EQ(settings->httpTimeoutSeconds(), 5);
  EXPECT_EQ(s.find<SystemInfo>()->language, "Italian");
  EXPECT_EQ(s.find<SystemInfo>()->platform, "Linux");

  ASSERT_NE(s.find<SqlitePreferenceStore>(), nullptr);
  s.find<PreferenceStore>()->setString("password", "s3cret");
  s.find<PreferenceStore>()->setInt("pro", 1);
  EXPECT_EQ(s.find<PreferenceStore>()->getString("password"), "s3cret");
  struct stat st {};
  ASSERT_EQ(stat((home.path() / "data/credentials.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_NE(dynamic_cast<CurlHttpClient*>(s.find<HttpClient>()), nullptr);
  EXPECT_NE(dynamic_cast<CurlFtpClient*>(s.find<FtpClient>()), nullptr);
  EXPECT_FALSE(s.find<CurlFtpClient>()->allowsPlain());

  Texture shot(4, 2, TextureFormat::RGB24, false);
  std::string address = s.find<Gallery>()->insertImage(shot, "DO 45_26-03-05-03-00-00.png", "My awesome screenshot");
  EXPECT_EQ(address.rfind("file://", 0), 0u) << address;
  EXPECT_EQ(s.find<Gallery>()->items().size(), 1u);

  EXPECT_FALSE(s.find<UrlOpener>()->open("javascript:alert(1)"));
  ASSERT_NE(s.find<NativeDialogs>(), nullptr);  // the stand-in until the app has a window
  engine.frame(1.0 / 60);                       // every pump runs
}

TEST(DesktopServices, AMalformedSettingsFileStopsWithItsName) {
  test::TempDir home;
  home.write("config/dolvik/settings.json", R"({"accountBaseUrl": 42})");
  const std::string config = (home.path() / "config").string();
  auto env = [&](const char* name) -> const char* {
    return std::string_view(name) == "XDG_CONFIG_HOME" ? config.c_str() : nullptr;
  };
  TypeRegistry reg;
  registerPlatformTypes(reg);
  Engine engine(reg, {});
  try {
    installDesktopApp(engine, {home.path() / "assets", home.path() / "data", home.path() / "pictures", env});
    ADD_FAILURE() << "a malformed settings file was accepted";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("settings.json"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace dolvik
