#pragma once
// Where the GL renderer's calls go: an OpenGL ES 3 context current on the rendering thread.
// Headless runs (tests, CI, the scenario runner) use Mesa's surfaceless EGL platform, which
// needs neither a display server nor a GPU (llvmpipe); a desktop window brings its own context.

#include <functional>
#include <memory>
#include <string>

namespace dolvik {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Binds the context on the calling thread; false when it cannot be.
  virtual bool makeCurrent() = 0;
  // Shows a finished frame that the renderer drew into `framebuffer` (its own offscreen one).
  // A headless context has nowhere to show it.
  virtual void present(unsigned framebuffer, int width, int height) {
    (void)framebuffer;
    (void)width;
    (void)height;
  }
};

// A context or, when there is none, one line naming what is missing ("no EGL display: ...",
// "no OpenGL ES 3 context: ...") for the caller to log before it falls back to headless.
struct GlContextResult {
  std::unique_ptr<GlContext> context;
  std::string error;
};

// An OpenGL ES 3 context on EGL_MESA_platform_surfaceless, made current. There is no default
// framebuffer: the renderer draws into its own.
GlContextResult createSurfacelessContext();

// A context made elsewhere, for instance by a window: `makeCurrent` binds it, `swapBuffers`
// shows its default framebuffer, `drawableSize` tells that framebuffer's size in pixels. The
// renderer's frame is scaled onto the window's framebuffer before the swap.
struct ExternalGlContext {
  std::function<bool()> makeCurrent;
  std::function<void()> swapBuffers;
  std::function<void(int& width, int& height)> drawableSize;
};
std::unique_ptr<GlContext> wrapExternalContext(ExternalGlContext external);

}  // namespace dolvik
