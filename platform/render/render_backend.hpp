#pragma once
// What draws the frame. Graphics gathers the scene's cameras, renderers, lights and probes
// into a FrameDesc once a frame and hands it to a backend: the headless one below records it,
// a GPU backend draws it. Pointers in a FrameDesc are valid only during the call.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace dolvik {

class Camera;
class Cubemap;
class Light;
class Material;
class ReflectionProbe;
class Renderer;

// Scene-wide settings, from a scene file's "render" block.
struct RenderSettings {
  float reflectionIntensity = 1.0f;
  std::shared_ptr<Material> skybox;
  std::shared_ptr<Cubemap> customReflection;  // reflections from this instead of the skybox
  Color ambientLight{0.212f, 0.227f, 0.259f, 1.0f};
};

struct FrameDesc {
  std::uint64_t frame = 0;  // the engine's frame count
  int width = 0;            // screen pixels
  int height = 0;
  std::vector<Camera*> cameras;      // drawing order: by depth, then by the order they were enabled
  std::vector<Renderer*> renderers;  // enabled, on active objects; each camera culls by layer
  std::vector<Light*> lights;
  std::vector<ReflectionProbe*> probes;
  const RenderSettings* settings = nullptr;

  void clear() {
    cameras.clear();
    renderers.clear();
    lights.clear();
    probes.clear();
  }
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void renderFrame(const FrameDesc& frame) = 0;
  // RGB bytes of an area of the last frame (screen pixels, origin bottom left), rows bottom to
  // top. Throws ValueError for an area outside the frame.
  virtual std::vector<std::uint8_t> readPixels(const Rect& area) = 0;
  // The scene as seen from the camera into the faces of faceMask (bit i = face i).
  virtual bool renderToCubemap(const FrameDesc& scene, Camera& camera, Cubemap& target, int faceMask) = 0;
  virtual bool renderProbe(const FrameDesc& scene, ReflectionProbe& probe) = 0;
};

// The colour a frame shows where nothing is drawn: each camera in drawing order clears over
// the ones before it (solid: its background; sky: the skybox's colour, black without a
// skybox); depth-only and non-clearing cameras leave what is below.
Color frameClearColor(const FrameDesc& frame);

// Draws nothing; keeps what a test or a script needs to check what would have been drawn.
class HeadlessRenderBackend : public RenderBackend {
 public:
  struct Frame {
    std::uint64_t frame = 0;
    int width = 0;
    int height = 0;
    std::vector<Ref<Camera>> cameras;  // in drawing order
    std::size_t renderers = 0;
    Color clearColor = Color::black();
  };

  void renderFrame(const FrameDesc& frame) override;
  std::vector<std::uint8_t> readPixels(const Rect& area) override;
  bool renderToCubemap(const FrameDesc& scene, Camera& camera, Cubemap& target, int faceMask) override;
  bool renderProbe(const FrameDesc& scene, ReflectionProbe& probe) override;

  [[nodiscard]] const Frame& lastFrame() const { return last_; }
  [[nodiscard]] std::uint64_t framesRendered() const { return framesRendered_; }

 private:
  Frame last_;
  std::uint64_t framesRendered_ = 0;
  // The frame as pixels, made only when read back.
  std::vector<std::uint8_t> pixels_;
  std::uint64_t pixelsOfFrame_ = 0;  // framesRendered_ when pixels_ was filled; 0: never
};

}  // namespace dolvik
