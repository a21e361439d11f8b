/*
 * Builds the desktop backends and registers them with the engine's services in a single pass. The
 * environment lookup chosen at the start serves both the settings and the system facts. Settings
 * are loaded before the network backends, because the HTTP timeout and the plain-FTP switch are
 * taken from them.
 */
#include "platform/desktop/desktop_services.hpp"

#include <cstdlib>

#include "platform/codecs/gltf_mesh.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/desktop/curl_ftp.hpp"
#include "platform/desktop/curl_http.hpp"
#include "platform/desktop/desktop_files.hpp"
#include "platform/desktop/desktop_url_opener.hpp"
#include "platform/desktop/gallery_files.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/clock.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_table.hpp"

namespace dolvik {

void installDesktopServices(Engine& engine, const DesktopServiceOptions& options) {
  Services& services = engine.services();
  Settings::Environment env = options.environment;
  if (!env) env = [](const char* name) { return std::getenv(name); };

  registerImageAssetKinds(engine.assets());
  registerGltfMeshKinds(engine.assets());
  installTextTable(engine, options.assetsDir);

  auto settings = std::make_shared<Settings>(Settings::load(Settings::defaultFile(env), env));
  services.provide<Settings>(settings);

  // Done before the file storage is set up in this folder; a failure throws, and the services
  // below are then not provided.
  std::filesystem::create_directories(options.dataDir);
  provideFileStorage(engine, options.dataDir);

  services.provide<SystemInfo>(std::make_shared<SystemInfo>(readLinuxSystemInfo(env)));

  DesktopFileAccess::Options files;
  files.streamingAssets = options.assetsDir / "StreamingAssets";
  // DesktopFileAccess creates this subfolder itself. bytesPerPump is left at its default of 4 MiB.
  files.persistentData = options.dataDir / "persistent";
  files.dataPath = options.assetsDir.string();
  DesktopFileAccess::provide(services, std::make_shared<DesktopFileAccess>(std::move(files)));

  installCurlHttp(services, settings->httpTimeoutSeconds());
  installCurlFtp(services, settings->ftpAllowPlain());

  std::filesystem::path pictures = options.picturesDir;
  if (pictures.empty()) {
    if (auto folder = FileGallery::defaultFolder()) pictures = *folder;
  }
  // With neither a given nor a default folder no gallery is provided here, and nothing replaces
  // one provided earlier.
  if (!pictures.empty()) {
    // One object goes under both types, so users of either share its state.
    auto gallery = std::make_shared<FileGallery>(pictures);
    services.provide<Gallery>(gallery);
    services.provide<FileGallery>(gallery);
    services.addPump([weak = std::weak_ptr<FileGallery>(gallery)] {
      if (auto live = weak.lock()) live->pump();
    });
  }
  services.provide<LocalClock>(std::make_shared<SystemLocalClock>());
  provideDesktopUrlOpener(services);
}

}  // namespace dolvik
