#pragma once
// The app's window: an SDL2 window with an OpenGL ES 3.0 context (GLSL ES 3.00), the same
// kind of context a phone gives, current on the thread that made it.

#include <SDL.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/math.hpp"

namespace dolvik::host {

// No display, or no OpenGL ES 3 context; the message is one line naming what is missing.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GlWindow {
 public:
  struct Options {
    std::string title = "Dolvik";
    int width = 540;  // in the window system's units (pixels unless the display scales)
    int height = 960;
    bool vsync = true;
  };

  // Initialises SDL's video; throws WindowError.
  explicit GlWindow(const Options& options);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  [[nodiscard]] SDL_Window* sdl() const { return window_; }
  [[nodiscard]] SDL_GLContext context() const { return context_; }
  // In event coordinates, and in drawable pixels.
  void size(int& width, int& height) const;
  void pixelSize(int& width, int& height) const;
  void resize(int width, int height);
  // The display's density, dots per inch of drawable pixels; `fallback` when it is unknown.
  [[nodiscard]] float dpi(float fallback) const;
  [[nodiscard]] bool vsync() const { return vsync_; }
  // "OpenGL ES 3.2 Mesa ..."
  [[nodiscard]] std::string version() const;

  // Fills the whole drawable with one colour.
  void clear(const Color& c);
  // RGB bytes of the whole drawable as drawn so far in this frame (the default framebuffer),
  // rows bottom to top; call before present().
  std::vector<std::uint8_t> readPixels(int& width, int& height);
  void present();

 private:
  struct Gl;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool vsync_ = false;
  Gl* gl_ = nullptr;
};

}  // namespace dolvik::host
