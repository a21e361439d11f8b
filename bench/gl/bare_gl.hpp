#pragma once
// The yardstick for the GL renderer: a bare GLES 3 program that draws the same geometry and
// textures as a RenderFrame with one simple shader (texture times colour), without lighting,
// shadows, sorting or culling. What it takes is close to what the rasteriser itself needs.

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_context.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/render_frame.hpp"
#include "platform/text/text_layout.hpp"

namespace dolvik::bench {

class BareGl {
 public:
  // Its own surfaceless context and a framebuffer of w x h; empty `error` when it has them.
  BareGl(int width, int height, std::string& error);
  ~BareGl();
  BareGl(const BareGl&) = delete;
  BareGl& operator=(const BareGl&) = delete;

  // Uploads the frame's meshes and textures and lays its texts out, once, before timing.
  void prepare(const RenderFrame& frame);
  // Draws the frame's screen cameras and canvases and waits until the picture is done.
  void draw(const RenderFrame& frame);

 private:
  struct Mesh {
    GLuint vao = 0, buffer = 0, indices = 0;
    std::vector<Submesh> submeshes;
  };
  struct Quad {
    Rect screen;
    Rect uv;
    Color color;
    GLuint texture;
  };
  GLuint textureOf(const ImageView& image);
  void drawQuads(const std::vector<Quad>& quads);

  std::unique_ptr<GlContext> context_;
  int width_, height_;
  GLuint framebuffer_ = 0, color_ = 0, depth_ = 0, program_ = 0, quadVao_ = 0, quadBuffer_ = 0;
  GLint mvp_ = -1, tint_ = -1;
  GLuint white_ = 0;
  std::unordered_map<std::uint64_t, Mesh> meshes_;
  std::unordered_map<std::uint64_t, GLuint> textures_;
  std::vector<Quad> quads_;  // the canvases, laid out once
  std::vector<float> quadVertices_;
  std::unique_ptr<TextLayout> text_;
};

}  // namespace dolvik::bench
