#include "app/shell/replace_content_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene.hpp"
#include "platform/services/device.hpp"
#include "platform/services/files.hpp"
#include "platform/services/services.hpp"

namespace dolvik::app {

namespace {

bool runsFromExpansionFile(Engine& engine) {
  const auto* info = requiredService<SystemInfo>(engine);
  const auto* files = requiredService<FileAccess>(engine);
  return info && files && info->platform == "Android" && files->dataPath().find(".obb") != std::string::npos;
}

// False, with the reason, when the bytes did not all land. The copy is written beside the
// destination and renamed over it once complete: an existing file is never truncated, and a
// process killed mid-copy leaves no half file that later runs would keep as extracted.
bool writeFile(const std::filesystem::path& dest, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dest.parent_path(), ec);
  if (ec) {
    error = "cannot create " + dest.parent_path().string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path part = dest.string() + ".part";
  // A link planted where the copy goes would carry the write out of the folder.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "cannot write " + dest.string() + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == bytes.size() && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!written || std::rename(part.c_str(), dest.c_str()) != 0) {
    error = "cannot write " + dest.string() + ": " + std::strerror(written ? errno : savedErrno);
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

void ReplaceContentPath::update() {
  if (obbisok || !runsFromExpansionFile(engine())) return;
  startTask("CheckSetUp");
  obbisok = true;
}

void ReplaceContentPath::StartApp() {
  loading = true;
  engine().loadScene(nextScene);
}

Task ReplaceContentPath::CheckSetUp() {
  // A copy: a change to the list while files are being copied applies to the next run.
  const std::vector<std::string> list = paths;
  for (const std::string& path : list) co_await PullStreamingAssetFromObb(path);
}

Task ReplaceContentPath::PullStreamingAssetFromObb(std::string path) {
  auto* files = requiredService<FileAccess>(engine());
  if (!files) co_return;
  // The path comes from scene data and is used on both sides; the asset database's check keeps
  // it inside the streaming assets for the read and inside the persistent data for the write.
  std::string why;
  std::filesystem::path dest;
  if (AssetDatabase::confine(files->streamingAssetsPath(), path, why).empty() ||
      (dest = AssetDatabase::confine(files->persistentDataPath(), path, why)).empty()) {
    const Scene* scene = object().scene();
    engine().diagnose("ReplaceContentPath on \"" + object().name() + "\"" +
                      (scene ? " in scenes/" + scene->name() + ".json" : std::string()) + ", field paths: \"" + path +
                      "\" is refused: " + why);
    report("Error unpacking:" + why + " path: " + path);
    co_return;
  }
  std::error_code ec;
  if (std::filesystem::exists(dest, ec) && !replacefiles) co_return;

  const std::string url = files->streamingAssetsPath().string() + "/" + path;
  std::shared_ptr<FileRequest> request = files->read(url);
  co_await *request;

  if (!request->error().empty()) {
    report("Error unpacking:" + request->error() + " path: " + url);
    co_return;
  }
  report("Extracting " + path + " to Persistant Data");
  std::string error;
  // The status above says the copy began; a copy that did not land must not stay reported
  // as done, or the tracker would be handed a missing or truncated dataset without a word.
  if (!writeFile(dest, request->bytes(), error)) report("Error unpacking:" + error + " path: " + dest.string());
}

void ReplaceContentPath::report(std::string message) {
  dpack = std::move(message);
  engine().log().write(dpack);
}

void ReplaceContentPath::reflect(TypeBuilder<ReplaceContentPath>& t) {
  t.field("nextScene", &ReplaceContentPath::nextScene)
      .field("paths", &ReplaceContentPath::paths)
      .field("obbisok", &ReplaceContentPath::obbisok)
      .field("replacefiles", &ReplaceContentPath::replacefiles)
      .field("dpack", &ReplaceContentPath::dpack)
      .field("loading", &ReplaceContentPath::loading)
      .op("StartApp", &ReplaceContentPath::StartApp)
      .op("CheckSetUp", &ReplaceContentPath::CheckSetUp)
      .op("PullStreamingAssetFromObb", &ReplaceContentPath::PullStreamingAssetFromObb);
}

}  // namespace dolvik::app
