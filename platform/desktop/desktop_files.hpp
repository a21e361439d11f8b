#pragma once
// Real file access for desktop backends (and the headless platform): the app's folders, and
// file reads that advance a bounded number of bytes per frame in the service pump, so that a
// large file never stalls a frame. What the system says about itself on Linux.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/device.hpp"
#include "platform/services/files.hpp"

namespace dolvik {

class Services;

class DesktopFileAccess final : public FileAccess {
 public:
  struct Options {
    std::filesystem::path streamingAssets;
    std::filesystem::path persistentData;  // created when missing
    std::string dataPath;
    // Bytes read per pump over all pending reads; 0 reads every pending file whole at the
    // next pump (the deterministic headless behaviour).
    std::size_t bytesPerPump = std::size_t{4} << 20;
  };

  explicit DesktopFileAccess(Options options);
  ~DesktopFileAccess() override;
  DesktopFileAccess(const DesktopFileAccess&) = delete;
  DesktopFileAccess& operator=(const DesktopFileAccess&) = delete;

  [[nodiscard]] std::filesystem::path streamingAssetsPath() const override { return options_.streamingAssets; }
  [[nodiscard]] std::filesystem::path persistentDataPath() const override { return options_.persistentData; }
  [[nodiscard]] std::string dataPath() const override { return options_.dataPath; }
  void setDataPath(std::string path) { options_.dataPath = std::move(path); }

  // A plain path or a file:// address (file:///a/b, file://localhost/a/b, %XX escapes); any
  // other scheme fails the request. Nothing completes before the next pump, errors included.
  // A request nobody holds any more is dropped.
  std::shared_ptr<FileRequest> read(const std::string& pathOrUrl) override;

  // Advances the pending reads; provide() adds it as a service pump.
  void pump();
  [[nodiscard]] std::size_t pending() const { return pending_.size(); }

  // The local path a plain path or file:// address names; nullopt (and `error`) otherwise.
  static std::optional<std::filesystem::path> localPath(std::string_view pathOrUrl, std::string& error);

  // Provides the file access under FileAccess and its own type, and adds its pump.
  static void provide(Services& services, const std::shared_ptr<DesktopFileAccess>& files);

 private:
  struct Pending {
    std::weak_ptr<FileRequest> request;
    int fd = -1;
    std::string path;
    std::string error;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;
  };
  // True when the request is finished (done, failed or abandoned); spends from `budget`.
  bool advance(Pending& p, std::size_t& budget, bool unlimited);

  Options options_;
  std::deque<Pending> pending_;
};

// What the system says about itself on Linux: the device model from the firmware's product
// name (else "Linux PC"), the platform "Linux", and the English name of the language of
// LC_ALL, else LC_MESSAGES, else LANG (the order in which the C library consults them;
// "English" when none names a known language).
using EnvironmentLookup = std::function<const char*(const char* name)>;
SystemInfo readLinuxSystemInfo(const EnvironmentLookup& environment,
                               const std::filesystem::path& productNameFile = "/sys/class/dmi/id/product_name");
// "fr_FR.UTF-8" → "French"; an unknown or empty locale → "English".
std::string languageNameOfLocale(std::string_view locale);

}  // namespace dolvik
