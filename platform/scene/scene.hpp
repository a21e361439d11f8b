#pragma once
// A loaded scene: its name, its number in the build list and its root objects.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dolvik {

class SceneObject;

class Scene {
 public:
  Scene(std::string name, int buildIndex, int handle)
      : name_(std::move(name)), buildIndex_(buildIndex), handle_(handle) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] int buildIndex() const { return buildIndex_; }
  [[nodiscard]] int handle() const { return handle_; }
  [[nodiscard]] bool isLoaded() const { return loaded_; }
  [[nodiscard]] std::size_t rootCount() const { return roots_.size(); }
  [[nodiscard]] SceneObject* root(std::size_t i) const { return roots_.at(i).get(); }
  [[nodiscard]] const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
  // An object by a path of names from a root ("Canvas/Panel/Button"), inactive ones included.
  [[nodiscard]] SceneObject* findPath(std::string_view path) const;

 private:
  friend class Engine;
  friend class SceneObject;
  friend class SceneLoader;
  std::string name_;
  int buildIndex_;
  int handle_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace dolvik
