#include <memory>
#include <string>
#include <utility>

#include "platform/desktop/desktop_files.hpp"
#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"

namespace dolvik {

namespace {

// Addresses that can never reach a real server, so that no scenario talks to production.
void setScenarioDefaults(Settings& s) {
  const std::pair<const char*, const char*> defaults[] = {
      {"accountBaseUrl", "https://accounts.example.invalid"},
      {"ftpHost", "ftp://ftp.example.invalid"},
      {"ftpUser", "scenario"},
      {"photoBaseUrl", "https://photos.example.invalid"},
      {"contactEmail", "contact@example.invalid"},
      {"contactPhone", "+33000000000"},
      {"website", "https://www.example.invalid"},
      {"videoUrl", "https://video.example.invalid/demo"},
      {"connectionTestUrl", "https://connectivity.example.invalid"},
      {"studioEmail", "studio@example.invalid"},
      {"studioWebsite", "https://studio.example.invalid"},
  };
  for (const auto& [key, value] : defaults) s.set(key, value);
}

}  // namespace

void installHeadlessStorage(Engine& engine, const HeadlessPlatform::Options& options) {
  Services& services = engine.services();

  // Real files in the run's data folder, so that a scenario exercises the same storage code
  // as the app.
  provideFileStorage(engine, options.dataDir);

  auto settings = std::make_shared<Settings>();
  setScenarioDefaults(*settings);
  services.provide<Settings>(settings);

  services.provide<SystemInfo>(std::make_shared<SystemInfo>());

  DesktopFileAccess::Options files;
  files.streamingAssets = options.assetsDir / "StreamingAssets";
  files.persistentData = options.dataDir / "persistent";
  files.dataPath = "/data/app/com.dolvik.showroom/base.apk";
  files.bytesPerPump = 0;  // every read completes at the next frame's pump
  DesktopFileAccess::provide(services, std::make_shared<DesktopFileAccess>(std::move(files)));
}

}  // namespace dolvik
