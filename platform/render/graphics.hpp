#pragma once
// The rendering model, as data a renderer draws: the enabled cameras, the scene-wide render
// settings, the quality level, and the frame read back at the end of a frame.
// (Being filled in: render settings, cubemap rendering and read-back come with the render work.)

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/object.hpp"

namespace dolvik {
class Engine;
class Camera;
class Cubemap;
struct LoadContext;

class Graphics {
 public:
  explicit Graphics(Engine& engine) : engine_(engine) {}
  // The "render" block of a scene file, applied when the scene loads as the active scene.
  void applySceneSettings(const nlohmann::json& /*settings*/, LoadContext& /*ctx*/) {}
  void render() {}

  // Enabled cameras, in the order they were enabled.
  void addCamera(Camera& c);
  void removeCamera(Camera& c);
  [[nodiscard]] std::vector<Camera*> cameras() const;
  // The first enabled camera on an active object tagged "MainCamera".
  [[nodiscard]] Camera* mainCamera() const;
  bool renderToCubemap(Camera& /*camera*/, const std::shared_ptr<Cubemap>& /*cubemap*/, int /*faceMask*/) { return false; }

 private:
  Engine& engine_;
  std::vector<Ref<Camera>> cameras_;
};
}  // namespace dolvik
