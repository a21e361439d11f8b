#pragma once
// The rendering model: the enabled cameras, renderers, lines, lights and reflection probes,
// the scene-wide render settings, and the frame read back at the end of a frame. Each frame
// it turns them into a RenderFrame (render_frame.hpp), plain data that the installed backend
// draws or records; without a backend nothing is drawn. Quality levels are app state
// (engine.app().qualityLevel).

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/render/material_state.hpp"
#include "platform/render/render_backend.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik {
class Engine;
class Camera;
class Component;
class Cubemap;
class LineRenderer;
class Light;
class Material;
class Mesh;
class ReflectionProbe;
class Renderer;
class Texture;
struct LoadContext;

// Scene-wide settings, from a scene file's "render" block.
struct RenderSettings {
  float reflectionIntensity = 1.0f;
  std::shared_ptr<Material> skybox;
  std::shared_ptr<Cubemap> customReflection;  // reflections from this instead of the skybox
  Color ambientLight{0.212f, 0.227f, 0.259f, 1.0f};
};

// A component that shows a picture behind everything the camera on its object draws (the
// device camera's image in the AR and gyroscope views).
class CameraBackgroundSource {
 public:
  virtual ~CameraBackgroundSource() = default;
  // Null while there is nothing to show.
  [[nodiscard]] virtual std::shared_ptr<Texture> backgroundTexture() const = 0;
};

class Graphics {
 public:
  // Fills the interface part of a frame: the canvases in drawing order.
  using InterfaceSource = std::function<void(std::vector<CanvasItems>&)>;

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
  // The frame as the backend would receive it now. Valid until the next call, render or
  // cubemap render; what it points into is valid while the scene does not change.
  const RenderFrame& collectFrame();
  // RGB bytes of an area of the last rendered frame (see RenderBackend::readPixels). Throws
  // ValueError without a backend.
  [[nodiscard]] std::vector<std::uint8_t> readPixels(const Rect& area);
  [[nodiscard]] std::uint64_t framesRendered() const { return framesRendered_; }

  // Null until a platform installs one.
  [[nodiscard]] RenderBackend* backend() { return backend_.get(); }
  void setBackend(std::unique_ptr<RenderBackend> backend) { backend_ = std::move(backend); }
  // Where the canvases come from (the UI system, installed by the engine).
  void setInterfaceSource(InterfaceSource source) { interface_ = std::move(source); }

  // Enabled cameras, in the order they were enabled.
  void addCamera(Camera& c);
  void removeCamera(Camera& c);
  [[nodiscard]] std::vector<Camera*> cameras() const;
  // The cameras that draw, in drawing order: by depth, then in the order they were enabled.
  [[nodiscard]] std::vector<Camera*> drawOrder() const;
  // The first enabled camera on an active object tagged "MainCamera".
  [[nodiscard]] Camera* mainCamera() const;
  // The scene from the camera's position into the faces of faceMask (bit i = face i, in the
  // order +x, -x, +y, -y, +z, -z), with the camera's culling mask, clearing and clip planes.
  bool renderToCubemap(Camera& camera, const std::shared_ptr<Cubemap>& cubemap, int faceMask);
  // A capture of the surroundings from the probe's position into its cubemap.
  bool renderProbe(ReflectionProbe& probe);

  // Renderers, lines, lights and probes register themselves while enabled.
  void addRenderer(Renderer& r);
  void removeRenderer(Renderer& r);
  [[nodiscard]] std::vector<Renderer*> renderers() const;
  void addLine(LineRenderer& l);
  void removeLine(LineRenderer& l);
  void addLight(Light& l);
  void removeLight(Light& l);
  [[nodiscard]] std::vector<Light*> lights() const;
  void addProbe(ReflectionProbe& p);
  void removeProbe(ReflectionProbe& p);
  [[nodiscard]] std::vector<ReflectionProbe*> probes() const;
  // A camera background shows while its owner is enabled on the camera's object.
  void addCameraBackground(Component& owner, CameraBackgroundSource& source);
  void removeCameraBackground(const CameraBackgroundSource& source);

  // A built-in primitive (primitives.hpp) or a mesh asset by name; null for an empty name and
  // for a missing or damaged asset, which is diagnosed once per name. Without a mesh asset
  // kind (no mesh loader installed) only the primitives exist.
  std::shared_ptr<const Mesh> findMesh(const std::string& name);

 private:
  struct BackgroundEntry {
    Ref<Component> owner;
    CameraBackgroundSource* source = nullptr;
  };

  // The scene part of the frame: draws, lines, lights, probes and sky.
  void collectScene();
  void addDraws(Renderer& r);
  void addCameraView(const Camera& cam);
  void addCubemapFaces(const void* source, Vec3 position, const CameraView& base, const Cubemap& target, int faceMask);
  [[nodiscard]] const MaterialState* stateOf(const std::shared_ptr<Material>& m);
  [[nodiscard]] ImageView backgroundFor(const Camera& cam) const;
  [[nodiscard]] int probeFor(const Bounds& b) const;
  bool renderCubemap();
  void clearFrame();

  Engine& engine_;
  RenderSettings settings_;
  std::unique_ptr<RenderBackend> backend_;
  InterfaceSource interface_;
  std::vector<Ref<Camera>> cameras_;
  std::vector<Ref<Renderer>> renderers_;
  std::vector<Ref<LineRenderer>> lines_;
  std::vector<Ref<Light>> lights_;
  std::vector<Ref<ReflectionProbe>> probes_;
  std::vector<BackgroundEntry> backgrounds_;
  std::uint64_t framesRendered_ = 0;

  // The frame and what its pointers point into, reused from frame to frame.
  RenderFrame frame_;
  std::vector<Mat4> joints_;
  std::vector<std::pair<std::size_t, std::size_t>> jointRanges_;  // per draw: first, count
  MaterialCache materials_;
  MaterialState missingMaterial_;
  std::unordered_map<std::string, std::shared_ptr<const Mesh>> primitives_;
  std::unordered_set<std::string> missingMeshes_;
};
}  // namespace dolvik
