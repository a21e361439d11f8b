/*
 * Provides the OpenGL ES 3 context that the renderer draws through, either made here on EGL
 * without a window or wrapped around callbacks from elsewhere. The headless path takes EGL's steps
 * in their fixed order, from display to current context, and turns the first failure into an error
 * line with no context. Both kinds answer makeCurrent; only the wrapped one shows frames, by
 * copying the renderer's framebuffer to the window's before swapping.
 */
#include "platform/gl/gl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace dolvik {
namespace {

std::string eglErrorName(EGLint e) {
  switch (e) {
    case EGL_SUCCESS:
      return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
      return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
      return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
      return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
      return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
      return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
      return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
      return "EGL_BAD_SURFACE";
    default: {
      char buf[32];
      // Codes outside the list keep their number: a lost context, 0x300E, reads "EGL error
      // 0x300e".
      std::snprintf(buf, sizeof buf, "EGL error 0x%04x", static_cast<unsigned>(e));
      return buf;
    }
  }
}

// Matches whole names in a list separated by spaces: a hit inside a longer name, such as
// "EGL_EXT_a" in "EGL_EXT_ab", is passed over and the search goes on behind it. A null list has no
// extensions. The name must not be empty, since the search advances by its length.
bool hasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view all(list);
  std::size_t pos = 0;
  while ((pos = all.find(name, pos)) != std::string_view::npos) {
    const std::size_t end = pos + name.size();
    if ((pos == 0 || all[pos - 1] == ' ') && (end == all.size() || all[end] == ' ')) return true;
    pos = end;
  }
  return false;
}

// Owns the context but not the display. The destructor unbinds first, because EGL puts off
// destroying a context while it is current.
class SurfacelessContext : public GlContext {
 public:
  SurfacelessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~SurfacelessContext() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    // The display stays initialised: EGL shares it per process, and another renderer may be
    // using it (eglTerminate would pull its context away).
  }
  bool makeCurrent() override {
    // EGL keeps the current context per thread, so this skips the bind only where it has already
    // been done.
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

// Each callback may be left empty: without makeCurrent the context counts as current, without
// drawableSize the window is taken to be as large as the frame, and without swapBuffers nothing is
// swapped.
class WrappedContext : public GlContext {
 public:
  explicit WrappedContext(ExternalGlContext e) : e_(std::move(e)) {}
  bool makeCurrent() override { return !e_.makeCurrent || e_.makeCurrent(); }
  void present(unsigned framebuffer, int width, int height) override {
    int w = width;
    int h = height;
    if (e_.drawableSize) e_.drawableSize(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Equal sizes copy pixel for pixel; only a real change of size is filtered.
    glBlitFramebuffer(0, 0, width, height, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                      (w == width && h == height) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (e_.swapBuffers) e_.swapBuffers();
  }

 private:
  ExternalGlContext e_;
};

}  // namespace

GlContextResult createSurfacelessContext() {
  GlContextResult r;
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_EXT_platform_base") ||
      !hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    r.error = "no EGL display: EGL_MESA_platform_surfaceless is not supported (Mesa's libegl-mesa0 missing?)";
    return r;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    r.error = "no EGL display: eglGetPlatformDisplayEXT is missing";
    return r;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    r.error = "no EGL display: the surfaceless platform gave none (" + eglErrorName(eglGetError()) + ")";
    return r;
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    r.error = "no EGL display: eglInitialize failed (" + eglErrorName(eglGetError()) + ")";
    return r;
  }
  // The API is chosen per thread and decides what eglCreateContext makes, so this has to come
  // before it.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    r.error = "no OpenGL ES 3 context: EGL cannot bind the OpenGL ES API (" + eglErrorName(eglGetError()) + ")";
    return r;
  }
  // Surfaceless rendering needs no config; take one that can do ES 3 when there is one.
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(display, configAttributes, &config, 1, &configs);
  const bool configless = hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
  // Having no matching config is fatal only if the display cannot make a context without one;
  // otherwise EGL_NO_CONFIG_KHR goes in its place below.
  if (configs == 0 && !configless) {
    r.error = "no OpenGL ES 3 context: the EGL display has no ES 3 config";
    return r;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext context =
      eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    r.error = "no OpenGL ES 3 context: eglCreateContext failed (" + eglErrorName(eglGetError()) + ")";
    return r;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // Read before eglDestroyContext, whose own result would replace the error code.
    const std::string e = eglErrorName(eglGetError());
    eglDestroyContext(display, context);
    r.error = "no OpenGL ES 3 context: it cannot be made current without a surface (" + e + ")";
    return r;
  }
  GLint glMajor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &glMajor);
  if (glMajor < 3) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    r.error = std::string("no OpenGL ES 3 context: the driver gives ") + (version ? version : "an older version");
    return r;
  }
  r.context = std::make_unique<SurfacelessContext>(display, context);
  return r;
}

std::unique_ptr<GlContext> wrapExternalContext(ExternalGlContext external) {
  return std::make_unique<WrappedContext>(std::move(external));
}

}  // namespace dolvik
