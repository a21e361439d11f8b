#pragma once
// The headless renderer: draws nothing, and keeps what a test or a script checks of what
// would have been drawn. Its read-back is the frame's clear colour (frameClearColor).

#include <cstdint>
#include <vector>

#include "platform/render/render_backend.hpp"

namespace dolvik {

class HeadlessRenderBackend : public RenderBackend {
 public:
  struct Frame {
    std::uint64_t frame = 0;
    int width = 0;
    int height = 0;
    std::vector<const void*> cameras;  // the cameras' sources, in drawing order
    std::size_t renderers = 0;         // renderers with something to draw
    std::size_t draws = 0;
    Color clearColor = Color::black();
  };
  // One face drawn by a cubemap render.
  struct Face {
    std::uint64_t cubemap = 0;  // its id
    int face = 0;
  };

  void renderFrame(const RenderFrame& frame) override;
  std::vector<std::uint8_t> readPixels(const Rect& area) override;
  bool renderCubemap(const RenderFrame& frame) override;

  [[nodiscard]] const Frame& lastFrame() const { return last_; }
  [[nodiscard]] std::uint64_t framesRendered() const { return framesRendered_; }
  [[nodiscard]] const std::vector<Face>& lastCubemapFaces() const { return faces_; }
  [[nodiscard]] std::uint64_t cubemapRenders() const { return cubemapRenders_; }

 private:
  Frame last_;
  std::uint64_t framesRendered_ = 0;
  std::vector<Face> faces_;
  std::uint64_t cubemapRenders_ = 0;
  // The frame as pixels, made only when read back.
  std::vector<std::uint8_t> pixels_;
  std::uint64_t pixelsOfFrame_ = 0;  // framesRendered_ when pixels_ was filled; 0: never
};

}  // namespace dolvik
