#pragma once
// The GL renderer behind the engine's RenderBackend interface.

#include <memory>
#include <string>

#include "platform/gl/gl_renderer.hpp"
#include "platform/render/render_backend.hpp"

namespace dolvik {

class GlRenderBackend : public RenderBackend {
 public:
  struct Created {
    std::unique_ptr<GlRenderBackend> backend;
    std::string error;  // when there is none: what is missing, one line, for the fallback's log
  };
  // Headless, on Mesa's surfaceless EGL platform. Diagnostics go to `log`.
  static Created createHeadless(LineLog& log, GlRendererOptions options = {});

  explicit GlRenderBackend(std::unique_ptr<GlRenderer> renderer) : renderer_(std::move(renderer)) {}

  void renderFrame(const RenderFrame& frame) override;
  // Throws ValueError for an area outside the frame or before the first frame.
  std::vector<std::uint8_t> readPixels(const Rect& area) override;
  bool renderCubemap(const RenderFrame& frame) override;

  [[nodiscard]] GlRenderer& renderer() { return *renderer_; }

 private:
  std::unique_ptr<GlRenderer> renderer_;
};

}  // namespace dolvik
