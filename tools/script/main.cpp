// dolvik-script [--assets DIR] [--keep DIR] [--render headless|gl] [--live-servers FILE] FILE...
//
// --live-servers FILE: the app publishes to real servers instead of the scenario stand-ins.
// FILE is a JSON object of settings: "accountBaseUrl", "ftpHost", "ftpUser", "ftpPassword",
// "photoBaseUrl", and "ftpCaFile" (the PEM certificate the FTPS server is trusted by). Uploads
// go through the libcurl FTP client over TLS, the photo entries through the libcurl HTTP client
// (every other request stays with the scenario server), and `wait until` runs its frames at the
// wall clock's pace.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "app/app_types.hpp"
#include "platform/desktop/curl_ftp.hpp"
#include "platform/desktop/curl_http.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gl/gl_render_backend.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/services/credentials.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace {

int usage() {
  std::cerr
      << "usage: dolvik-script [--assets DIR] [--keep DIR] [--render headless|gl] [--live-servers FILE] FILE...\n";
  return 2;
}

struct LiveServers {
  std::map<std::string, std::string> settings;
  std::string ftpPassword;
  std::string ftpCaFile;
};

// Throws std::runtime_error naming what is wrong.
LiveServers readLiveServers(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::runtime_error(file.string() + " is not a JSON object");
  LiveServers live;
  for (const auto& [key, value] : j.items()) {
    if (!value.is_string()) throw std::runtime_error(file.string() + ": \"" + key + "\" is not a string");
    if (key == "ftpPassword") {
      live.ftpPassword = value.get<std::string>();
    } else if (key == "ftpCaFile") {
      live.ftpCaFile = value.get<std::string>();
    } else if (key == "accountBaseUrl" || key == "ftpHost" || key == "ftpUser" || key == "photoBaseUrl") {
      live.settings[key] = value.get<std::string>();
    } else {
      throw std::runtime_error(file.string() + ": unknown key \"" + key + "\"");
    }
  }
  return live;
}

// The photo entries go to the live account server; every other request stays with the scenario
// stand-in, so that chapters that script their server's replies run as they always do.
class PhotoEntryRoute final : public dolvik::HttpClient {
 public:
  PhotoEntryRoute(std::shared_ptr<dolvik::HttpClient> scripted, std::shared_ptr<dolvik::HttpClient> live,
                  std::string photoEntryUrl)
      : scripted_(std::move(scripted)), live_(std::move(live)), photoEntryUrl_(std::move(photoEntryUrl)) {}
  std::shared_ptr<dolvik::HttpRequest> postForm(const std::string& url, const dolvik::FormFields& fields,
                                                Callback onDone) override {
    return (url == photoEntryUrl_ ? live_ : scripted_)->postForm(url, fields, std::move(onDone));
  }
  std::shared_ptr<dolvik::HttpRequest> get(const std::string& url, Callback onDone) override {
    return scripted_->get(url, std::move(onDone));
  }

 private:
  std::shared_ptr<dolvik::HttpClient> scripted_, live_;
  std::string photoEntryUrl_;
};

void installLiveServers(dolvik::script::Session& s, const LiveServers& live) {
  dolvik::Services& services = s.engine().services();
  if (auto* settings = services.find<dolvik::Settings>()) {
    for (const auto& [key, value] : live.settings) settings->set(key, value);
  }
  if (auto* credentials = services.find<dolvik::CredentialStore>(); credentials && !live.ftpPassword.empty()) {
    credentials->set("ftpPassword", live.ftpPassword);
  }
  dolvik::CurlFtpClient::Options options;
  options.caFile = live.ftpCaFile;
  dolvik::installCurlFtp(services, /*allowPlain=*/false, options);
  auto scripted = services.shared<dolvik::HttpClient>();
  auto curl = dolvik::installCurlHttp(services, 30);
  auto base = live.settings.count("accountBaseUrl") ? live.settings.at("accountBaseUrl") : std::string();
  services.provide<dolvik::HttpClient>(
      std::make_shared<PhotoEntryRoute>(scripted, curl, base + "/admin/uploadPhotoVessa.php"));
  s.setPacedWaits(true);
}

// Each script's app draws through OpenGL ES on Mesa's surfaceless EGL; where that cannot be
// had, it stays on the recording backend and says so once.
void installGlRenderer(dolvik::script::Session& s, bool& told) {
  dolvik::Engine& engine = s.engine();
  auto created = dolvik::GlRenderBackend::createHeadless(engine.diagnostics());
  if (!created.backend) {
    if (!told) std::cerr << "dolvik-script: drawing headless: " << created.error << "\n";
    told = true;  // one line per run, not per script
    return;
  }
  engine.graphics().setBackend(std::move(created.backend));
}

}  // namespace

int main(int argc, char** argv) {
  dolvik::script::RunnerOptions options;
  options.extensions.emplace_back(dolvik::script::installServiceCommands);
  if (const char* env = std::getenv("DOLVIK_ASSETS"); env && *env) {
    options.assetsDir = env;
  } else {
    options.assetsDir = DOLVIK_DEFAULT_ASSETS_DIR;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--render") {
      if (i + 1 >= argc) return usage();
      const std::string mode = argv[++i];
      if (mode == "gl") {
        options.extensions.emplace_back(
            [told = std::make_shared<bool>(false)](dolvik::script::Session& s) { installGlRenderer(s, *told); });
      } else if (mode != "headless") {
        return usage();
      }
    } else if (a == "--assets" || a == "--keep") {
      if (i + 1 >= argc) return usage();
      (a == "--assets" ? options.assetsDir : options.keepDir.emplace()) = argv[++i];
    } else if (a == "--live-servers") {
      if (i + 1 >= argc) return usage();
      try {
        auto live = std::make_shared<LiveServers>(readLiveServers(argv[++i]));
        options.extensions.emplace_back([live](dolvik::script::Session& s) { installLiveServers(s, *live); });
      } catch (const std::exception& e) {
        std::cerr << "dolvik-script: " << e.what() << "\n";
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) return usage();
  if (!std::filesystem::is_directory(options.assetsDir)) {
    std::cerr << "dolvik-script: no asset folder at " << options.assetsDir << "\n";
    return 2;
  }
  dolvik::TypeRegistry registry;
  dolvik::app::registerAllTypes(registry);
  dolvik::script::Runner runner(registry, std::move(options), std::cout, std::cerr);
  return runner.runAll(files);
}
