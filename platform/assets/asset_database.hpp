#pragma once
// Assets by path from the asset folder: "models/t480", "Pano360/Pano1", "Sound/DoorOpen".
// A kind registered with parts names one asset of a file after a "#": "meshes/stove#Door" is
// the part "Door" of the file meshes/stove.glb, and "meshes/stove" its first part. For any
// other kind a "#" is part of the file name.
// A path that comes from data can never leave the asset folder: absolute paths, "..", empty
// segments, backslashes and control characters are refused, and the resolved file must lie
// inside the folder even through symbolic links.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/reflection/load_context.hpp"

namespace dolvik {

class Engine;

// A scene-object template ("models/<name>"): the object tree as scene data.
class SceneTemplate : public Asset {
 public:
  nlohmann::json data;  // one object node (see scene_loader.hpp)
};

// Holds, while it lives, every asset the database hands out (see AssetDatabase::keepLoaded).
class AssetKeep {
 public:
  [[nodiscard]] std::size_t size() const { return held_.size(); }

 private:
  friend class AssetDatabase;
  void hold(const std::shared_ptr<Asset>& a) {
    if (seen_.insert(a.get()).second) held_.push_back(a);
  }
  std::unordered_set<const Asset*> seen_;
  std::vector<std::shared_ptr<Asset>> held_;
};

class AssetDatabase {
 public:
  using Loader = std::function<std::shared_ptr<Asset>(const std::filesystem::path& file, Engine& engine)>;
  // Reads one part of a file: `part` is empty for the file's first part; `filePath` is the
  // asset path of the file itself (without the part).
  using PartLoader = std::function<std::shared_ptr<Asset>(const std::filesystem::path& file, std::string_view filePath,
                                                          std::string_view part, Engine& engine)>;

  AssetDatabase(Engine& engine, std::filesystem::path root);

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  // Why a path is refused, or empty when it is acceptable.
  [[nodiscard]] static std::string unsafeReason(std::string_view assetPath);
  // The one check for a relative path that comes from data, for reading and for writing alike:
  // the file `relPath` under `folder`, or empty with the reason in `why` when the path is
  // unsafe (unsafeReason), or when it leads outside the folder through a symbolic link, or is a
  // link to nothing (which a write would follow). The file itself need not exist yet.
  [[nodiscard]] static std::filesystem::path confine(const std::filesystem::path& folder, std::string_view relPath,
                                                     std::string& why);
  // The file of an asset path with one of the extensions (".json"), or empty when there is
  // none. Throws ValueError for an unsafe path.
  [[nodiscard]] std::filesystem::path resolve(std::string_view assetPath,
                                              const std::vector<std::string>& extensions) const;

  // Declares how a kind of asset is found and read. The loader throws ValueError for a file
  // it cannot read.
  void registerKind(std::type_index kind, std::vector<std::string> extensions, Loader loader);
  template <class T>
  void registerKind(std::vector<std::string> extensions, Loader loader) {
    registerKind(std::type_index(typeid(T)), std::move(extensions), std::move(loader));
  }
  // A kind whose files hold named parts. Part names are not empty and hold no "/" or "#".
  void registerKindWithParts(std::type_index kind, std::vector<std::string> extensions, PartLoader loader);
  template <class T>
  void registerKindWithParts(std::vector<std::string> extensions, PartLoader loader) {
    registerKindWithParts(std::type_index(typeid(T)), std::move(extensions), std::move(loader));
  }

  [[nodiscard]] bool hasKind(std::type_index kind) const { return kinds_.count(kind) != 0; }

  // The cached or newly read asset; null when no such file exists. Throws ValueError for an
  // unsafe path, an unknown kind or a damaged file.
  std::shared_ptr<Asset> load(std::string_view assetPath, std::type_index kind);
  template <class T>
  std::shared_ptr<T> load(std::string_view assetPath) {
    return std::dynamic_pointer_cast<T>(load(assetPath, std::type_index(typeid(T))));
  }

  // Forgets cached assets that nothing else holds.
  std::size_t unloadUnused();
  // From now on every asset loaded, or found in the cache, is also held by the keep until the
  // keep goes, so that unloadUnused leaves it: for a screen that comes back to the same files
  // again and again while it is open.
  [[nodiscard]] std::shared_ptr<AssetKeep> keepLoaded();
  [[nodiscard]] std::size_t cachedCount() const { return cache_.size(); }

 private:
  struct Kind {
    std::vector<std::string> extensions;
    Loader loader;          // kinds of one asset a file
    PartLoader partLoader;  // kinds of named parts
  };
  Engine& engine_;
  std::filesystem::path root_;
  std::unordered_map<std::type_index, Kind> kinds_;
  std::unordered_map<std::string, std::shared_ptr<Asset>> cache_;  // kind name + '\n' + path
  std::vector<std::weak_ptr<AssetKeep>> keeps_;
  void kept(const std::shared_ptr<Asset>& a);
};

// Reading a data file that names assets but no scene object (a material, the catalogue):
// references to objects or components fail with "<what> cannot refer to ...", and a missing
// asset is an error.
class AssetFileContext : public LoadContext {
 public:
  AssetFileContext(Engine& engine, std::string what);
  SceneObject* resolveObject(std::string_view path) override;
  Component* resolveComponent(std::string_view path, const TypeInfo& wanted) override;
  std::shared_ptr<Asset> loadAsset(std::string_view path, std::type_index kind) override;

 private:
  Engine& engine_;
  std::string what_;
};

}  // namespace dolvik
