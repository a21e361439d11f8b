#pragma once
// What draws the frame. Graphics turns the scene into a RenderFrame (render_frame.hpp) and
// hands it to a backend: the headless one (platform/headless/) records it, a GPU backend draws
// it. A backend sees only that data, never a component or the scene.

#include <cstdint>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik {

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;

  // Draws a frame on the screen: every camera in order (each a Screen target), then the
  // canvases.
  virtual void renderFrame(const RenderFrame& frame) = 0;
  // RGB bytes of an area of the last frame drawn on the screen (screen pixels, origin bottom
  // left), rows bottom to top. Throws ValueError for an area outside the frame or before the
  // first frame.
  virtual std::vector<std::uint8_t> readPixels(const Rect& area) = 0;
  // Draws the scene into cubemap faces, off screen: every camera of the frame has the target
  // CubemapFace, and the frame has no canvases. What readPixels returns stays as it was. False
  // when the backend cannot.
  virtual bool renderCubemap(const RenderFrame& frame) = 0;
};

// The colour a frame shows where nothing is drawn: each screen camera in drawing order clears
// over the ones before it (solid: its background; sky: the sky material's colour, black
// without a sky); depth-only and non-clearing cameras leave what is below.
[[nodiscard]] Color frameClearColor(const RenderFrame& frame);

}  // namespace dolvik
