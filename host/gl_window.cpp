/*
 * Opens an SDL window with an OpenGL ES 3 context, clears it, reads it back and swaps its buffers.
 * The constructor builds in layers: SDL, the window, the context, then the table of GL functions.
 * Once SDL is up, a layer that fails releases the ones before it and throws WindowError. The table
 * can be filled only after the context exists, and clear() and readPixels() call through it, so
 * they belong on the thread where that context is current. Within a frame, clear() comes before
 * the drawing and readPixels() before present().
 */
#include "host/gl_window.hpp"

#define GL_GLES_PROTOTYPES 0  // the entry points come from SDL_GL_GetProcAddress
#include <GLES3/gl3.h>

#include <algorithm>

namespace dolvik::host {

namespace {

// SDL_GetError gives an empty string when nothing was recorded, so emptiness is tested as well as
// null.
std::string sdlError() {
  const char* e = SDL_GetError();
  return e && *e ? e : "no reason given";
}

}  // namespace

// The few entry points the window itself uses; the renderer loads its own.
struct GlWindow::Gl {
  PFNGLGETSTRINGPROC getString = nullptr;
  PFNGLVIEWPORTPROC viewport = nullptr;
  PFNGLCLEARCOLORPROC clearColor = nullptr;
  PFNGLCLEARPROC clear = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
  PFNGLREADPIXELSPROC readPixels = nullptr;
  PFNGLREADBUFFERPROC readBuffer = nullptr;
  PFNGLDISABLEPROC disable = nullptr;
  PFNGLCOLORMASKPROC colorMask = nullptr;

  // The pointer's type is deduced from the field. A missing function throws out of Gl's
  // constructor, so the half-filled table is freed by the failing new expression.
  template <class F>
  void load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    if (!f) throw WindowError(std::string("the OpenGL ES 3 context has no ") + name);
  }
  Gl() {
    load(getString, "glGetString");
    load(viewport, "glViewport");
    load(clearColor, "glClearColor");
    load(clear, "glClear");
    load(bindFramebuffer, "glBindFramebuffer");
    load(pixelStorei, "glPixelStorei");
    load(readPixels, "glReadPixels");
    load(readBuffer, "glReadBuffer");
    load(disable, "glDisable");
    load(colorMask, "glColorMask");
  }
};

GlWindow::GlWindow(const Options& options) {
  // Touches come as touches and the mouse as the mouse: neither is made up from the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // The context through EGL on X11 too, as on Wayland and the phones: the renderer calls
  // OpenGL ES through the library that goes with EGL.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw WindowError("no display to open a window on: " + sdlError());
  // SDL applies these attributes to windows and contexts created later, so they must stay ahead of
  // SDL_CreateWindow. The colour, depth and stencil sizes are minimums.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             std::max(1, options.width), std::max(1, options.height),
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    // Copied before the clean-up, since those SDL calls may clear or replace the error text.
    const std::string why = sdlError();
    SDL_Quit();
    throw WindowError("no window with OpenGL ES 3: " + why);
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    const std::string why = sdlError();
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw WindowError("no OpenGL ES 3.0 context: " + why);
  }
  // The destructor does not run when the constructor throws, so the context, window and SDL are
  // released here, newest first, before the exception goes on.
  try {
    gl_ = new Gl();
  } catch (...) {
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw;
  }
  // Records what was obtained: true only if vsync was asked for and the driver accepted an
  // interval of 1.
  vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
}

// SDL_Quit shuts down SDL for the whole process, so other users of SDL must have finished by now.
GlWindow::~GlWindow() {
  delete gl_;
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

void GlWindow::size(int& width, int& height) const { SDL_GetWindowSize(window_, &width, &height); }

void GlWindow::pixelSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

void GlWindow::resize(int width, int height) { SDL_SetWindowSize(window_, std::max(1, width), std::max(1, height)); }

// Scales the reported density by drawable pixels per window unit: 96 dpi with a window 540 wide
// and a drawable 1080 wide gives 192.
float GlWindow::dpi(float fallback) const {
  float diagonal = 0;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0 || diagonal <= 0) return fallback;
  int w = 0, h = 0, pw = 0, ph = 0;
  size(w, h);
  pixelSize(pw, ph);
  return w > 0 ? diagonal * static_cast<float>(pw) / static_cast<float>(w) : diagonal;
}

std::string GlWindow::version() const {
  const auto* v = reinterpret_cast<const char*>(gl_->getString(GL_VERSION));
  const auto* r = reinterpret_cast<const char*>(gl_->getString(GL_RENDERER));
  return std::string(v ? v : "?") + " (" + (r ? r : "?") + ")";
}

void GlWindow::clear(const Color& c) {
  int w = 0, h = 0;
  pixelSize(w, h);
  // Scissor test and colour mask both limit glClear, so state left by earlier drawing could keep
  // old pixels. None of the state set here is restored.
  gl_->bindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_->disable(GL_SCISSOR_TEST);
  gl_->colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->viewport(0, 0, w, h);
  gl_->clearColor(c.r, c.g, c.b, 1.0f);
  gl_->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

std::vector<std::uint8_t> GlWindow::readPixels(int& width, int& height) {
  pixelSize(width, height);
  const auto w = static_cast<std::size_t>(std::max(0, width));
  const auto h = static_cast<std::size_t>(std::max(0, height));
  // RGBA is the one format every ES 3 context can read back.
  std::vector<std::uint8_t> rgba(w * h * 4);
  gl_->bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl_->readBuffer(GL_BACK);
  gl_->pixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<std::uint8_t> rgb(w * h * 3);
  // Drops the alpha byte: pixel 2 moves from bytes 8 to 10 into bytes 6 to 8.
  for (std::size_t i = 0; i < w * h; ++i) {
    rgb[i * 3 + 0] = rgba[i * 4 + 0];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return rgb;
}

void GlWindow::present() { SDL_GL_SwapWindow(window_); }

}  // namespace dolvik::host
