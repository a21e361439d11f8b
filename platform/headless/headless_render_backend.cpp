/*
 * Keeps a summary of each frame instead of drawing it, and answers pixel reads with the frame's
 * clear colour. renderFrame() overwrites the summary and advances a frame counter; readPixels()
 * needs at least one such frame and fills its picture only when asked, using the counter to tell
 * whether the stored one is current. Cubemap renders are counted apart and leave the summary and
 * pixels alone.
 */
#include "platform/headless/headless_render_backend.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/value.hpp"

namespace dolvik {

void HeadlessRenderBackend::renderFrame(const RenderFrame& frame) {
  ++framesRendered_;
  last_.frame = frame.frame;
  last_.width = frame.width;
  last_.height = frame.height;
  last_.cameras.clear();
  for (const CameraView& c : frame.cameras) last_.cameras.push_back(c.source);
  // The items of one renderer's material slots follow each other.
  last_.renderers = 0;
  const void* previous = nullptr;
  for (const DrawItem& d : frame.draws) {
    // Sources A, A, B, null, null count as 4: a repeat of the source before adds nothing, but a
    // draw without a source counts by itself.
    if (d.source != previous || !d.source) ++last_.renderers;
    previous = d.source;
  }
  last_.draws = frame.draws.size();
  last_.clearColor = frameClearColor(frame);
}

std::vector<std::uint8_t> HeadlessRenderBackend::readPixels(const Rect& area) {
  if (framesRendered_ == 0) throw ValueError("no frame has been rendered yet");
  const auto x = static_cast<int>(std::floor(area.x));
  const auto y = static_cast<int>(std::floor(area.y));
  const auto w = static_cast<int>(std::floor(area.width));
  const auto h = static_cast<int>(std::floor(area.height));
  // The area may touch the frame's edges, and a zero width or height gives an empty result.
  if (w < 0 || h < 0 || x < 0 || y < 0 || x + w > last_.width || y + h > last_.height) {
    throw ValueError("area (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                     std::to_string(h) + ") is outside the " + std::to_string(last_.width) + "x" +
                     std::to_string(last_.height) + " frame");
  }
  const auto fw = static_cast<std::size_t>(last_.width);
  const auto fh = static_cast<std::size_t>(last_.height);
  if (pixelsOfFrame_ != framesRendered_) {
    // Clamping first keeps an out-of-range colour from wrapping in a byte; 0.5 gives 127.5,
    // rounded to 128.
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
    // Rows are packed at three bytes a pixel: in a frame 4 wide, x = 1 and y = 2 start at (2 * 4 +
    // 1) * 3 = 27.
    const std::size_t src = (static_cast<std::size_t>(y + row) * fw + static_cast<std::size_t>(x)) * 3;
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(src), rowBytes,
                out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * rowBytes));
  }
  return out;
}

bool HeadlessRenderBackend::renderCubemap(const RenderFrame& frame) {
  ++cubemapRenders_;
  // Only the latest call's faces are kept; cameras with another kind of target are skipped.
  faces_.clear();
  for (const CameraView& c : frame.cameras) {
    if (c.target == RenderTargetKind::CubemapFace) faces_.push_back({c.cubemap.id, c.face});
  }
  return true;
}

}  // namespace dolvik
