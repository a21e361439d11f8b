/*
 * Finds the colour behind everything drawn by replaying the screen cameras' clears in order,
 * starting from black.
 */
#include "platform/render/render_backend.hpp"

namespace dolvik {

Color frameClearColor(const RenderFrame& frame) {
  Color c = Color::black();
  for (const CameraView& cam : frame.cameras) {
    // Cubemap face cameras draw off screen, so their clears do not count.
    if (cam.target != RenderTargetKind::Screen) continue;
    switch (cam.clear) {
      case CameraView::Clear::Solid:
        c = cam.background;
        break;
      case CameraView::Clear::Sky:
        c = frame.sky.material ? frame.sky.material->color : Color::black();
        break;
      case CameraView::Clear::Depth:
      case CameraView::Clear::Nothing:
        break;
    }
  }
  return c;
}

}  // namespace dolvik
