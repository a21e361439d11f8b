/*
 * Draws a RenderFrame with plain OpenGL ES calls and a single textured, tinted shader, into a
 * framebuffer of its own on a surfaceless context. prepare() has to see a frame before draw()
 * does: it uploads meshes and textures whose ids are new and turns the canvases into a list of
 * quads. draw() then paints the background and draw items of each screen camera and lays the
 * prepared quads over the result. Uploads stay cached by id until the destructor, so a known id is
 * not sent again.
 */
#include "bare_gl.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace dolvik::bench {
namespace {

// The version directive has to be on the first line of the source, so the raw string starts right
// at its opening parenthesis.
constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_mvp;
out vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

// Colour is the texture times the tint, without lighting. Untextured things use the white 1 x 1
// texture, which leaves just the tint.
constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_tint;
out vec4 o_color;
void main() { o_color = u_tint * texture(u_texture, v_uv); }
)";

// Compile status is not read here. A shader that failed to compile makes the link fail, and the
// constructor reports that through its error argument.
GLuint compile(GLenum kind, const char* source) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

}  // namespace

// Failure is reported through error, not by an exception. Without a context the object stays
// empty, and prepare() and draw() must not be called on it, since both use context_ unchecked.
BareGl::BareGl(int width, int height, std::string& error) : width_(width), height_(height) {
  GlContextResult r = createSurfacelessContext();
  if (!r.context) {
    error = r.error;
    return;
  }
  context_ = std::move(r.context);
  context_->makeCurrent();
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);

  program_ = glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // Attached shaders are only marked for deletion here; they go when the program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) error = "the bare program does not link";
  mvp_ = glGetUniformLocation(program_, "u_mvp");
  tint_ = glGetUniformLocation(program_, "u_tint");

  // A 1 x 1 texture is its own whole mipmap chain, so it is complete even with the default filter
  // that expects mipmaps.
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const std::uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);

  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadBuffer_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  // Quad vertices are interleaved as x, y, z, u, v: 20 bytes from one vertex to the next, with the
  // uv 12 bytes in. The array object remembers the buffer, so drawQuads() can refill it without
  // setting the attributes again.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
}

BareGl::~BareGl() {
  // GL deletes act on the current context, so it has to be made current first. If the constructor
  // got no context, there is nothing to delete.
  if (!context_ || !context_->makeCurrent()) return;
  for (auto& [id, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.buffer);
    glDeleteBuffers(1, &m.indices);
  }
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t);
  glDeleteTextures(1, &white_);
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteBuffers(1, &quadBuffer_);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &color_);
  glDeleteRenderbuffers(1, &depth_);
}

// Returns the GL texture for an image, uploading it the first time its id is seen; an invalid
// image gives the white texture. An upload changes the GL_TEXTURE_2D binding, so callers bind the
// returned name afterwards.
GLuint BareGl::textureOf(const ImageView& image) {
  if (!image.valid()) return white_;
  auto [it, fresh] = textures_.try_emplace(image.id);
  if (!fresh) return it->second;
  glGenTextures(1, &it->second);
  glBindTexture(GL_TEXTURE_2D, it->second);
  // Rows are tightly packed. An RGB row 5 pixels wide is 15 bytes, and the default alignment of 4
  // would step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = image.channels == 1 ? GL_RED : image.channels == 3 ? GL_RGB : GL_RGBA;
  const GLenum internal = image.channels == 1 ? GL_R8 : image.channels == 3 ? GL_RGB8 : GL_RGBA8;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), image.width, image.height, 0, format, GL_UNSIGNED_BYTE,
               image.pixels);
  // Without mipmaps the filter has to be set to a plain one, as the default would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, image.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  if (image.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  if (image.channels == 1) {
    // Coverage as alpha of white, so that the one shader draws glyphs too.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
  }
  return it->second;
}

// Does the uploads ahead of draw(), so that drawing a prepared frame finds its meshes and textures
// in the caches. The quads are rebuilt on each call.
void BareGl::prepare(const RenderFrame& frame) {
  context_->makeCurrent();
  for (const DrawItem& d : frame.draws) {
    if (!d.mesh.valid() || meshes_.count(d.mesh.id)) continue;
    const MeshData& data = *d.mesh.data;
    Mesh& m = meshes_[d.mesh.id];
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.buffer);
    glGenBuffers(1, &m.indices);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.buffer);
    const auto positions = static_cast<GLsizeiptr>(data.positions.size() * sizeof(Vec3));
    const auto uvs = static_cast<GLsizeiptr>(data.uvs.size() * sizeof(Vec2));
    // One buffer holds all positions, then all uvs. Four vertices with 12-byte positions put the
    // uvs at byte 48.
    glBufferData(GL_ARRAY_BUFFER, positions + uvs, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, positions, data.positions.data());
    glBufferSubData(GL_ARRAY_BUFFER, positions, uvs, data.uvs.data());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // A mesh without uvs leaves attribute 2 disabled, so the shader reads the same constant uv for
    // each vertex.
    if (uvs > 0) {
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(positions));
    }
    // The index buffer binding belongs to the array object, so it is made while m.vao is bound and
    // left in place until that is unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.submeshes = data.submeshes;
    // Ensures at least one submesh, covering all indices; draw() relies on this when it subtracts
    // 1 from the count.
    if (m.submeshes.empty()) m.submeshes.push_back({0, static_cast<std::uint32_t>(data.indices.size())});
  }
  for (const DrawItem& d : frame.draws) {
    if (d.material) textureOf(d.material->mainTexture.image);
  }
  if (frame.sky.material) {
    for (const auto& [name, slot] : frame.sky.material->textures) {
      if (name == "_Tex") textureOf(slot.image);
    }
  }
  for (const CameraView& c : frame.cameras) textureOf(c.backgroundImage);

  // The canvases as textured quads; texts laid out twice so that the atlas is complete when
  // the second pass takes its quads.
  quads_.clear();
  if (!text_) text_ = std::make_unique<TextLayout>();
  for (const CanvasItems& canvas : frame.canvases) {
    for (const UIItem& item : canvas.items) {
      if (item.hasText) text_->layout(item.text, item.rect);
    }
  }
  const GLuint atlas = textureOf(text_->atlas());
  for (const CanvasItems& canvas : frame.canvases) {
    for (const UIItem& item : canvas.items) {
      if (item.hasText) {
        for (const GlyphQuad& g : text_->layout(item.text, item.rect))
          quads_.push_back({g.screen, g.uv, item.color, atlas});
        continue;
      }
      Rect r = item.rect;
      // A partial fill cuts the picture off instead of squeezing it, since the rectangle and the
      // uv shrink together. With fill 0.5, a 64 pixel wide part of a 256 pixel wide sprite is
      // drawn at half width with a uv width of 0.125.
      r.width *= item.fill;
      Rect uv{0, 0, item.fill, 1};
      if (item.sprite.valid() && item.spriteRect.width > 0) {
        const auto w = static_cast<float>(item.sprite.width);
        const auto h = static_cast<float>(item.sprite.height);
        uv = {item.spriteRect.x / w, item.spriteRect.y / h, item.spriteRect.width / w * item.fill,
              item.spriteRect.height / h};
      }
      quads_.push_back({r, uv, item.color, textureOf(item.sprite)});
    }
  }
}

// Expands each quad into two triangles, six vertices in all, and draws them in list order so that
// later quads cover earlier ones. The caller sets the program, u_mvp, blending and depth state.
void BareGl::drawQuads(const std::vector<Quad>& quads) {
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  quadVertices_.clear();
  for (const Quad& q : quads) {
    const float x0 = q.screen.x, y0 = q.screen.y, x1 = x0 + q.screen.width, y1 = y0 + q.screen.height;
    const float u0 = q.uv.x, v0 = q.uv.y, u1 = u0 + q.uv.width, v1 = v0 + q.uv.height;
    quadVertices_.insert(quadVertices_.end(), {x0, y0, 0, u0, v0, x1, y0, 0, u1, v0, x0, y1, 0, u0, v1,
                                               x0, y1, 0, u0, v1, x1, y0, 0, u1, v0, x1, y1, 0, u1, v1});
  }
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVertices_.size() * sizeof(float)), quadVertices_.data(),
               GL_STREAM_DRAW);
  // One draw for each run of quads with the same texture and colour (a text's glyphs).
  for (std::size_t first = 0; first < quads.size();) {
    std::size_t end = first + 1;
    while (end < quads.size() && quads[end].texture == quads[first].texture && quads[end].color == quads[first].color) {
      ++end;
    }
    glBindTexture(GL_TEXTURE_2D, quads[first].texture);
    glUniform4f(tint_, quads[first].color.r, quads[first].color.g, quads[first].color.b, quads[first].color.a);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first * 6), static_cast<GLsizei>((end - first) * 6));
    first = end;
  }
}

// Expects a frame that prepare() has seen; the canvas quads are those of the latest prepare()
// call.
void BareGl::draw(const RenderFrame& frame) {
  context_->makeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_CULL_FACE);
  for (const CameraView& c : frame.cameras) {
    if (c.target != RenderTargetKind::Screen) continue;
    glViewport(static_cast<GLint>(c.viewport.x), static_cast<GLint>(c.viewport.y),
               static_cast<GLsizei>(c.viewport.width), static_cast<GLsizei>(c.viewport.height));
    glClearColor(c.background.r, c.background.g, c.background.b, 1.0f);
    // glClear obeys the depth mask, and a blended item of the previous camera may have left it
    // off, so it is turned on before the clear.
    glDepthMask(GL_TRUE);
    if (c.clear == CameraView::Clear::Solid || c.clear == CameraView::Clear::Sky) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (c.clear == CameraView::Clear::Depth) {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_BLEND);
    // With the depth test off nothing is written to depth either, so the background cannot hide
    // the items drawn after it.
    glDisable(GL_DEPTH_TEST);
    // The sky or the camera's picture, as one textured quad over the viewport.
    GLuint background = 0;
    if (c.backgroundImage.valid()) {
      background = textureOf(c.backgroundImage);
    } else if (c.clear == CameraView::Clear::Sky && frame.sky.material) {
      for (const auto& [name, slot] : frame.sky.material->textures) {
        if (name == "_Tex") background = textureOf(slot.image);
      }
    }
    if (background) {
      // Maps the unit square to the whole viewport, whatever its size.
      glUniformMatrix4fv(mvp_, 1, GL_FALSE, glm::value_ptr(glm::ortho(0.0f, 1.0f, 0.0f, 1.0f)));
      drawQuads({{{0, 0, 1, 1}, {0, 0, 1, 1}, Color::white(), background}});
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    const Mat4 viewProjection = c.projection * c.view;
    for (const DrawItem& d : frame.draws) {
      // The mask has one bit per layer: a mask of 5 shows layers 0 and 2.
      if (!d.material || !d.mesh.valid() || ((c.cullingMask >> d.layer) & 1) == 0) continue;
      const MaterialState& m = *d.material;
      const bool blended = m.blend == BlendMode::Transparent || m.blend == BlendMode::Additive;
      if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, m.blend == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        // Blended items are still tested against depth but do not write it, so they don't hide
        // what is drawn later behind them.
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
      // at() throws for a mesh that prepare() has not uploaded.
      const Mesh& mesh = meshes_.at(d.mesh.id);
      glBindTexture(GL_TEXTURE_2D, textureOf(m.mainTexture.image));
      glUniformMatrix4fv(mvp_, 1, GL_FALSE, glm::value_ptr(viewProjection * d.world));
      glUniform4f(tint_, m.color.r, m.color.g, m.color.b, m.color.a);
      glBindVertexArray(mesh.vao);
      // An index past the end falls back to the last submesh: 3 on a mesh with two submeshes draws
      // number 1.
      const Submesh& sm = mesh.submeshes[std::min<std::size_t>(d.submesh, mesh.submeshes.size() - 1)];
      // The last argument is a byte offset into the bound index buffer: firstIndex 36 starts at
      // byte 144.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(std::uintptr_t{sm.firstIndex} * sizeof(std::uint32_t)));
    }
  }
  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Canvas quads are in framebuffer pixels with the origin at the bottom left, so the viewport
  // goes back to full size after the cameras.
  glUniformMatrix4fv(mvp_, 1, GL_FALSE,
                     glm::value_ptr(glm::ortho(0.0f, static_cast<float>(width_), 0.0f, static_cast<float>(height_))));
  drawQuads(quads_);
  std::uint8_t px[4];
  // Reading one pixel into client memory makes the call wait until the GPU has finished drawing,
  // so the time spent in draw() includes that work.
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
}

}  // namespace dolvik::bench
