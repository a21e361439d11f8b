#include "platform/render/render_backend.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/value.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/material.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

Color frameClearColor(const FrameDesc& frame) {
  Color c = Color::black();
  for (const Camera* cam : frame.cameras) {
    switch (cam->clearFlags) {
      case ClearFlags::Solid:
        c = cam->backgroundColor;
        break;
      case ClearFlags::Sky:
        c = (frame.settings && frame.settings->skybox) ? frame.settings->skybox->color : Color::black();
        break;
      case ClearFlags::Depth:
      case ClearFlags::Nothing:
        break;
    }
  }
  return c;
}

void HeadlessRenderBackend::renderFrame(const FrameDesc& frame) {
  ++framesRendered_;
  last_.frame = frame.frame;
  last_.width = frame.width;
  last_.height = frame.height;
  last_.cameras.assign(frame.cameras.begin(), frame.cameras.end());
  last_.renderers = frame.renderers.size();
  last_.clearColor = frameClearColor(frame);
}

std::vector<std::uint8_t> HeadlessRenderBackend::readPixels(const Rect& area) {
  if (framesRendered_ == 0) throw ValueError("no frame has been rendered yet");
  const auto x = static_cast<int>(std::floor(area.x));
  const auto y = static_cast<int>(std::floor(area.y));
  const auto w = static_cast<int>(std::floor(area.width));
  const auto h = static_cast<int>(std::floor(area.height));
  if (w < 0 || h < 0 || x < 0 || y < 0 || x + w > last_.width || y + h > last_.height) {
    throw ValueError("area (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                     std::to_string(h) + ") is outside the " + std::to_string(last_.width) + "x" +
                     std::to_string(last_.height) + " frame");
  }
  const auto fw = static_cast<std::size_t>(last_.width);
  const auto fh = static_cast<std::size_t>(last_.height);
  if (pixelsOfFrame_ != framesRendered_) {
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(math::clamp01(v) * 255.0f)); };
    const std::uint8_t rgb[3] = {byte(last_.clearColor.r), byte(last_.clearColor.g), byte(last_.clearColor.b)};
    pixels_.resize(fw * fh * 3);
    for (std::size_t i = 0; i < pixels_.size(); i += 3) {
      pixels_[i] = rgb[0];
      pixels_[i + 1] = rgb[1];
      pixels_[i + 2] = rgb[2];
    }
    pixelsOfFrame_ = framesRendered_;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
  std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row) {
    const std::size_t src = (static_cast<std::size_t>(y + row) * fw + static_cast<std::size_t>(x)) * 3;
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(src), rowBytes,
                out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * rowBytes));
  }
  return out;
}

bool HeadlessRenderBackend::renderToCubemap(const FrameDesc& /*scene*/, Camera& /*camera*/, Cubemap& target,
                                            int faceMask) {
  ++target.renders;
  target.lastFaceMask = faceMask;
  return true;
}

bool HeadlessRenderBackend::renderProbe(const FrameDesc& /*scene*/, ReflectionProbe& probe) {
  ++probe.renders;
  return true;
}

}  // namespace dolvik
