/*
 * Connects the engine's drawing to the SDL window. The GL build wraps the window's context in
 * callbacks, makes a renderer on it and puts the overlay backend around that one. The backend is
 * replaced only once the renderer exists, so a renderer that cannot be made leaves the old one in
 * place; the other build only logs and returns false.
 */
#include "host/window_renderer.hpp"

#include <exception>
#include <memory>
#include <ostream>

#ifdef DOLVIK_HOST_HAS_GL
#include <SDL.h>

#include "host/gl_window.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_render_backend.hpp"
#include "platform/gl/gl_renderer.hpp"
#include "platform/render/graphics.hpp"
#endif

namespace dolvik::host {

#ifdef DOLVIK_HOST_HAS_GL

bool installWindowRenderer(Engine& engine, GlWindow& window, LineLog& rendererLog, std::ostream& log,
                           OverlayRenderBackend::Overlay overlay) {
  SDL_Window* w = window.sdl();
  SDL_GLContext c = window.context();
  ExternalGlContext external;
  // A context that is already current is not bound again; SDL reports success as 0. The raw
  // handles captured here do not keep the window alive.
  external.makeCurrent = [w, c] { return SDL_GL_GetCurrentContext() == c || SDL_GL_MakeCurrent(w, c) == 0; };
  external.swapBuffers = [w] { SDL_GL_SwapWindow(w); };
  external.drawableSize = [w](int& width, int& height) { SDL_GL_GetDrawableSize(w, &width, &height); };
  try {
    auto renderer = std::make_unique<GlRenderer>(wrapExternalContext(std::move(external)), rendererLog);
    log << "dolvik: drawing with " << renderer->description() << "\n";
    engine.graphics().setBackend(std::make_unique<OverlayRenderBackend>(
        std::make_unique<GlRenderBackend>(std::move(renderer)), std::move(overlay)));
    return true;
  } catch (const std::exception& e) {
    log << "dolvik: no renderer: " << e.what() << "; the window shows the frame's clear colour\n";
    return false;
  }
}

#else

bool installWindowRenderer(Engine& /*engine*/, GlWindow& /*window*/, LineLog& /*rendererLog*/, std::ostream& log,
                           OverlayRenderBackend::Overlay /*overlay*/) {
  log << "dolvik: no renderer yet: the window shows the frame's clear colour\n";
  return false;
}

#endif

}  // namespace dolvik::host
