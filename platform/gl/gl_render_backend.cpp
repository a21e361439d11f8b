/*
 * Adapts a GlRenderer to the engine's backend interface by passing each call to the renderer it
 * owns, and returns a failed headless start as an error line without a backend.
 */
#include "platform/gl/gl_render_backend.hpp"

#include <stdexcept>

#include "platform/core/value.hpp"

namespace dolvik {

GlRenderBackend::Created GlRenderBackend::createHeadless(LineLog& log, GlRendererOptions options) {
  GlRenderer::Created r = GlRenderer::createHeadless(log, std::move(options));
  Created c;
  if (r.renderer) {
    c.backend = std::make_unique<GlRenderBackend>(std::move(r.renderer));
  } else {
    c.error = std::move(r.error);
  }
  return c;
}

void GlRenderBackend::renderFrame(const RenderFrame& frame) { renderer_->render(frame); }

std::vector<std::uint8_t> GlRenderBackend::readPixels(const Rect& area) {
  // Only the exception's type changes; the message stays the renderer's.
  try {
    return renderer_->readPixels(area);
  } catch (const std::out_of_range& e) {
    throw ValueError(e.what());
  }
}

bool GlRenderBackend::renderCubemap(const RenderFrame& frame) { return renderer_->renderCubemap(frame); }

}  // namespace dolvik
