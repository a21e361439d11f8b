#pragma once
// The rendering model, as data a renderer draws: the enabled cameras, renderers, lights and
// reflection probes, the scene-wide render settings, and the frame read back at the end of a
// frame. The drawing itself is the backend's (headless unless the platform installs another).
// Quality levels are app state (engine.app().qualityLevel).

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/render/render_backend.hpp"

namespace dolvik {
class Engine;
class Camera;
class Cubemap;
class Light;
class ReflectionProbe;
class Renderer;
struct LoadContext;

class Graphics {
 public:
  // Registers the render asset kinds (materials, textures, sprites, cubemaps).
  explicit Graphics(Engine& engine);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // The "render" block of a scene file, applied when the scene loads as the active scene:
  //   { "reflectionIntensity": 1, "skybox": {"asset": "materials/Sky"},
  //     "customReflection": {"asset": "cubemaps/Shop"}, "ambientLight": [0.2, 0.2, 0.2, 1] }
  // Settings the block leaves out go back to their defaults. Throws ValueError for an unknown
  // key or a bad value, leaving the defaults.
  void applySceneSettings(const nlohmann::json& settings, LoadContext& ctx);
  [[nodiscard]] RenderSettings& settings() { return settings_; }
  [[nodiscard]] const RenderSettings& settings() const { return settings_; }
  void resetSettings() { settings_ = RenderSettings{}; }

  // Draws the frame through the backend.
  void render();
  // RGB bytes of an area of the last rendered frame (see RenderBackend::readPixels).
  [[nodiscard]] std::vector<std::uint8_t> readPixels(const Rect& area);
  [[nodiscard]] std::uint64_t framesRendered() const { return framesRendered_; }

  [[nodiscard]] RenderBackend& backend() { return *backend_; }
  // A platform backend takes over from the headless one (null restores the headless one).
  void setBackend(std::unique_ptr<RenderBackend> backend);

  // Enabled cameras, in the order they were enabled.
  void addCamera(Camera& c);
  void removeCamera(Camera& c);
  [[nodiscard]] std::vector<Camera*> cameras() const;
  // The cameras that draw, in drawing order: by depth, then in the order they were enabled.
  [[nodiscard]] std::vector<Camera*> drawOrder() const;
  // The first enabled camera on an active object tagged "MainCamera".
  [[nodiscard]] Camera* mainCamera() const;
  bool renderToCubemap(Camera& camera, const std::shared_ptr<Cubemap>& cubemap, int faceMask);
  bool renderProbe(ReflectionProbe& probe);

  // Renderers, lights and probes register themselves while enabled.
  void addRenderer(Renderer& r);
  void removeRenderer(Renderer& r);
  [[nodiscard]] std::vector<Renderer*> renderers() const;
  void addLight(Light& l);
  void removeLight(Light& l);
  [[nodiscard]] std::vector<Light*> lights() const;
  void addProbe(ReflectionProbe& p);
  void removeProbe(ReflectionProbe& p);
  [[nodiscard]] std::vector<ReflectionProbe*> probes() const;

 private:
  // Fills frame_ with what the scene holds now.
  void collect();

  Engine& engine_;
  RenderSettings settings_;
  std::unique_ptr<RenderBackend> backend_;
  std::vector<Ref<Camera>> cameras_;
  std::vector<Ref<Renderer>> renderers_;
  std::vector<Ref<Light>> lights_;
  std::vector<Ref<ReflectionProbe>> probes_;
  FrameDesc frame_;  // reused from frame to frame
  std::uint64_t framesRendered_ = 0;
};
}  // namespace dolvik
