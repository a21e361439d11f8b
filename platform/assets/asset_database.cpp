/*
 * Finds, reads and caches assets by kind and path. A load goes from the cache to the path checks,
 * to the file on disk and to the loader registered for the kind, so a kind must be registered
 * before its first load. The cache owns what was loaded until unloadUnused drops it, and live
 * keeps add owners of their own. AssetFileContext passes asset references inside data files back
 * to the same database.
 */
#include "platform/assets/asset_database.hpp"

#include <fstream>
#include <sstream>

#include "platform/core/value.hpp"
#include "platform/engine/engine.hpp"

namespace dolvik {

namespace fs = std::filesystem;

AssetDatabase::AssetDatabase(Engine& engine, fs::path root) : engine_(engine), root_(std::move(root)) {
  registerKind<SceneTemplate>({".json"}, [](const fs::path& file, Engine&) -> std::shared_ptr<Asset> {
    std::ifstream in(file);
    if (!in) throw ValueError("cannot read " + file.string());
    auto t = std::make_shared<SceneTemplate>();
    try {
      t->data = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
      throw ValueError(file.string() + ": " + e.what());
    }
    if (!t->data.is_object()) throw ValueError(file.string() + ": a template is one object node");
    return t;
  });
}

std::string AssetDatabase::unsafeReason(std::string_view p) {
  if (p.empty()) return "empty asset path";
  if (p.front() == '/') return "absolute asset path";
  for (char c : p) {
    // Plain char may be signed, which would make UTF-8 bytes negative and so less than 0x20; as
    // unsigned values they pass.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "control character in asset path";
    if (c == '\\') return "backslash in asset path";
    if (c == ':') return "colon in asset path";
  }
  std::size_t start = 0;
  // The end position itself is included to catch a trailing slash: "models/" has size 7, start
  // becomes 7 after the first segment, and the empty segment there is refused.
  while (start <= p.size()) {
    std::size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view seg = p.substr(start, end - start);
    if (seg.empty()) return "empty segment in asset path";
    if (seg == "." || seg == "..") return "relative segment in asset path";
    start = end + 1;
  }
  return {};
}

fs::path AssetDatabase::confine(const fs::path& folder, std::string_view relPath, std::string& why) {
  why = unsafeReason(relPath);
  if (!why.empty()) return {};
  const fs::path file = folder / std::string(relPath);
  std::error_code ec;
  const fs::path realFolder = fs::weakly_canonical(folder, ec);
  if (ec) {
    why = "its folder cannot be resolved: " + ec.message();
    return {};
  }
  // Every part that exists is resolved, links included; what does not exist yet stays as written.
  const fs::path real = fs::weakly_canonical(file, ec);
  if (ec) {
    why = "the path cannot be resolved: " + ec.message();
    return {};
  }
  const fs::path rel = real.lexically_relative(realFolder);
  // The comparison goes by whole path parts: from /data/a, the file /data/ab/x is "../ab/x" and is
  // refused although the text begins alike.
  if (rel.empty() || *rel.begin() == "..") {
    why = "the path leaves its folder through a symbolic link";
    return {};
  }
  // weakly_canonical leaves a dangling link as written, so the test above lets it pass.
  // symlink_status looks at the link itself, exists at its target.
  if (fs::is_symlink(fs::symlink_status(file, ec)) && !fs::exists(file, ec)) {
    why = "the path is a symbolic link to nothing";
    return {};
  }
  return file;
}

fs::path AssetDatabase::resolve(std::string_view assetPath, const std::vector<std::string>& extensions) const {
  std::string why = unsafeReason(assetPath);
  if (!why.empty()) throw ValueError(why + ": \"" + std::string(assetPath) + "\"");
  for (const auto& ext : extensions) {
    const std::string withExtension = std::string(assetPath) + ext;
    fs::path file = root_ / withExtension;
    std::error_code ec;
    // Extensions are tried in their registered order and the first regular file wins; an error
    // while looking counts as no file.
    if (!fs::is_regular_file(file, ec)) continue;
    // A link inside the folder may still point outside it.
    if (confine(root_, withExtension, why).empty()) {
      throw ValueError("asset path leaves the asset folder: \"" + std::string(assetPath) + "\"");
    }
    return file;
  }
  return {};
}

void AssetDatabase::registerKind(std::type_index kind, std::vector<std::string> extensions, Loader loader) {
  // Registering a kind again replaces its loader, but assets already cached stay.
  kinds_[kind] = Kind{std::move(extensions), std::move(loader), {}};
}

void AssetDatabase::registerKindWithParts(std::type_index kind, std::vector<std::string> extensions,
                                          PartLoader loader) {
  kinds_[kind] = Kind{std::move(extensions), {}, std::move(loader)};
}

std::shared_ptr<Asset> AssetDatabase::load(std::string_view assetPath, std::type_index kind) {
  auto k = kinds_.find(kind);
  if (k == kinds_.end()) throw ValueError(std::string("no loader for this kind of asset: ") + kind.name());
  // The kind is in the key because one path can be loaded as several kinds. Paths with control
  // characters never load, so the newline cannot be part of a cached path.
  std::string key = std::string(kind.name()) + '\n' + std::string(assetPath);
  if (auto it = cache_.find(key); it != cache_.end()) {
    kept(it->second);
    return it->second;
  }
  // Only kinds with parts read a "#": any other keeps it as part of the file name.
  const std::size_t hash = k->second.partLoader ? assetPath.find('#') : std::string_view::npos;
  const std::string_view filePath = assetPath.substr(0, hash);
  std::string_view part;
  if (hash != std::string_view::npos) {
    part = assetPath.substr(hash + 1);
    // resolve sees only the text before the "#", so the whole path is checked here.
    if (std::string why = unsafeReason(assetPath); !why.empty()) {
      throw ValueError(why + ": \"" + std::string(assetPath) + "\"");
    }
    if (part.empty() || part.find_first_of("/#") != std::string_view::npos) {
      throw ValueError("bad part name in asset path: \"" + std::string(assetPath) + "\"");
    }
  }
  fs::path file = resolve(filePath, k->second.extensions);
  if (file.empty()) return nullptr;
  std::shared_ptr<Asset> a =
      k->second.partLoader ? k->second.partLoader(file, filePath, part, engine_) : k->second.loader(file, engine_);
  // A missing asset is not cached, so a later call looks for the file again.
  if (!a) return nullptr;
  a->path = std::string(assetPath);
  if (a->name.empty()) {
    auto slash = assetPath.rfind('/');
    a->name = std::string(slash == std::string_view::npos ? assetPath : assetPath.substr(slash + 1));
  }
  cache_[key] = a;
  kept(a);
  return a;
}

std::shared_ptr<AssetKeep> AssetDatabase::keepLoaded() {
  auto keep = std::make_shared<AssetKeep>();
  keeps_.push_back(keep);
  return keep;
}

void AssetDatabase::kept(const std::shared_ptr<Asset>& a) {
  if (keeps_.empty()) return;
  // Keeps whose owner let go are removed here, before the live ones take the asset.
  std::erase_if(keeps_, [](const std::weak_ptr<AssetKeep>& k) { return k.expired(); });
  for (const auto& k : keeps_) {
    if (auto keep = k.lock()) keep->hold(a);
  }
}

std::size_t AssetDatabase::unloadUnused() {
  std::size_t n = 0;
  for (auto it = cache_.begin(); it != cache_.end();) {
    // A count of 1 means that only the cache holds the asset. This is a single pass: an asset
    // visited before the cached asset that holds it stays until the next call.
    if (it->second.use_count() == 1) {
      it = cache_.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

AssetFileContext::AssetFileContext(Engine& engine, std::string what)
    : LoadContext(engine.registry()), engine_(engine), what_(std::move(what)) {}

SceneObject* AssetFileContext::resolveObject(std::string_view) {
  throw ValueError(what_ + " cannot refer to scene objects");
}

Component* AssetFileContext::resolveComponent(std::string_view, const TypeInfo&) {
  throw ValueError(what_ + " cannot refer to components");
}

std::shared_ptr<Asset> AssetFileContext::loadAsset(std::string_view path, std::type_index kind) {
  auto a = engine_.assets().load(path, kind);
  if (!a) throw ValueError("missing asset \"" + std::string(path) + "\"");
  return a;
}

}  // namespace dolvik
