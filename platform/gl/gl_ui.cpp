// The interface pass: every canvas after every camera, items back to front, batched by
// texture and clip. Texts come from TextLayout as glyph quads over its alpha atlas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gl/gl_internal.hpp"

namespace dolvik {
namespace {

// Clamping comes first because the narrowing cast would wrap: 1.2 gives 255 rather than 50, and
// 0.5 gives 127.5, rounded to 128.
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The key is the text, a NUL and the raw bytes of eight floats, 35 bytes for "Hi". The rect
// belongs in it because the cached quads are placed on the screen. Colour and clip are left out:
// they are applied per quad later, so a text that only changes colour keeps its layout.
std::string textKey(const UIItem& item) {
  const TextRun& run = item.text;
  std::string key(run.text);
  key += '\0';
  const float numbers[] = {static_cast<float>(run.fontSize),
                           static_cast<float>(run.alignment),
                           run.wrap ? 1.0f : 0.0f,
                           run.lineSpacing,
                           item.rect.x,
                           item.rect.y,
                           item.rect.width,
                           item.rect.height};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  return key;
}

}  // namespace

// Compares with the last batch only, which keeps the back-to-front order: quads with textures A,
// B, A make three batches, since merging both A runs would draw one of them out of turn. The
// scissor counts only when the clip is on.
void GlRenderer::Impl::addUiQuad(const Rect& screen, const Rect& uv, const Color& color, float mode, GLuint tex,
                                 GLuint sampler, const gl::UiBatch& clip, bool atlas) {
  const std::size_t quad = uiVertices.size() / 4;
  if (uiBatches.empty() || uiBatches.back().texture != tex || uiBatches.back().sampler != sampler ||
      uiBatches.back().clipped != clip.clipped || (clip.clipped && uiBatches.back().scissor != clip.scissor)) {
    gl::UiBatch b = clip;
    b.texture = tex;
    b.sampler = sampler;
    b.firstQuad = quad;
    b.quads = 0;
    b.usesAtlas = atlas;
    uiBatches.push_back(b);
  }
  ++uiBatches.back().quads;
  const std::uint8_t r = byte(color.r), g = byte(color.g), b = byte(color.b), a = byte(color.a);
  const float x0 = screen.x, y0 = screen.y, x1 = screen.x + screen.width, y1 = screen.y + screen.height;
  const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
  // The corner order, y0 pair before y1 pair, is what the index pattern in flushUi expects.
  uiVertices.push_back({x0, y0, u0, v0, r, g, b, a, mode});
  uiVertices.push_back({x1, y0, u1, v0, r, g, b, a, mode});
  uiVertices.push_back({x0, y1, u0, v1, r, g, b, a, mode});
  uiVertices.push_back({x1, y1, u1, v1, r, g, b, a, mode});
}

// Draws and empties the collected quads. It may run in the middle of a frame, called by
// layoutText, so it leaves the framebuffer, viewport and blending as renderCanvases set them.
void GlRenderer::Impl::flushUi() {
  if (uiBatches.empty()) return;
  const std::size_t quads = uiVertices.size() / 4;
  if (quads > uiQuadCapacity) {
    // Quad q always uses vertices 4q to 4q + 3, so the indices are rebuilt only on growth. A first
    // flush of 300 quads goes from 256 to 512, which is 3072 indices.
    std::size_t capacity = std::max<std::size_t>(uiQuadCapacity * 2, 256);
    while (capacity < quads) capacity *= 2;
    std::vector<std::uint32_t> indices(capacity * 6);
    for (std::size_t q = 0; q < capacity; ++q) {
      const auto v = static_cast<std::uint32_t>(q * 4);
      const std::uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
      std::memcpy(&indices[q * 6], quad, sizeof quad);
    }
    // The element buffer binding belongs to the vertex array, so this must be bound first or the
    // upload would land in another array's index buffer.
    glBindVertexArray(uiVao);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    uiQuadCapacity = capacity;
  }
  gl::Program& p = program(glsl::ProgramKind::Ui, 0);
  if (p.id) {
    glUseProgram(p.id);
    glUniform2f(p.location("u_screenSize"), static_cast<float>(width), static_cast<float>(height));
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(gl::UiVertex)), uiVertices.data(),
                 GL_STREAM_DRAW);
    for (const gl::UiBatch& b : uiBatches) {
      if (b.clipped) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(b.scissor[0], b.scissor[1], b.scissor[2], b.scissor[3]);
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      glActiveTexture(GL_TEXTURE0 + glsl::kUnitMain);
      glBindTexture(GL_TEXTURE_2D, b.texture);
      glBindSampler(glsl::kUnitMain, b.sampler);
      // The last argument is a byte offset: a batch starting at quad 10 begins at 10 * 6 * 4 =
      // 240.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quads * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(b.firstQuad * 6 * sizeof(std::uint32_t)));
      ++stats.drawCalls;
    }
  } else {
    stats.skippedDraws += static_cast<int>(uiBatches.size());
  }
  // Cleared even when the program is unusable, so the next batch counts its firstQuad from zero
  // again.
  uiVertices.clear();
  uiBatches.clear();
}

// The returned quads live in textCache, so use them before the sweep at the end of renderCanvases.
// Null means that there is no text layout at all.
const std::vector<GlyphQuad>* GlRenderer::Impl::layoutText(const UIItem& item) {
  if (!text && !textUnavailable) {
    try {
      text = std::make_unique<TextLayout>(options.fontFile.empty() ? TextLayout::defaultFontFile() : options.fontFile);
    } catch (const std::exception& e) {
      // Remembers the failure, so the font is not tried again and the message is logged once.
      textUnavailable = true;
      log.write(std::string("GL: interface texts are not drawn: ") + e.what());
    }
  }
  if (!text) return nullptr;
  const std::string key = textKey(item);
  auto it = textCache.find(key);
  const std::uint64_t revision = text->atlas().revision;
  if (it != textCache.end() && it->second.atlasRevision == revision) {
    it->second.usedInFrame = frameIndex;
    return &it->second.quads;
  }
  // Laying out may grow or refill the atlas, which moves the glyphs of the quads waiting to be
  // drawn: draw those first, with the atlas they were made for.
  if (std::any_of(uiBatches.begin(), uiBatches.end(), [](const gl::UiBatch& b) { return b.usesAtlas; })) {
    flushUi();
  }
  gl::CachedText& entry = textCache[key];
  entry.quads = text->layout(item.text, item.rect);
  // Read after layout(), which may have moved the revision; storing the earlier value would make
  // this entry miss at its next lookup.
  entry.atlasRevision = text->atlas().revision;
  entry.usedInFrame = frameIndex;
  if (entry.atlasRevision != revision) {
    // Quads laid out before hold for the old atlas only.
    for (auto& [k, cached] : textCache) {
      if (&cached != &entry) cached.atlasRevision = 0;
    }
  }
  return &entry.quads;
}

void GlRenderer::Impl::renderCanvases() {
  if (frame->canvases.empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target's alpha adds up as coverage: 0.5 over an opaque
  // pixel gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  uiVertices.clear();
  uiBatches.clear();
  const Rect screen{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  for (const CanvasItems& canvas : frame->canvases) {
    for (const UIItem& item : canvas.items) {
      if (item.color.a <= 0.0f) continue;
      gl::UiBatch clip;
      // A clip width of zero or less means no clipping, while a clip with no pixels left on the
      // screen drops the item.
      if (item.clip.width > 0.0f) {
        // Edges are rounded, not sizes, so neighbouring clips meet without a gap: x 10.4 and width
        // 20.3 run from 10 to 31.
        const int x0 = std::max(0, static_cast<int>(std::lround(item.clip.x)));
        const int y0 = std::max(0, static_cast<int>(std::lround(item.clip.y)));
        const int x1 = std::min(width, static_cast<int>(std::lround(item.clip.x + item.clip.width)));
        const int y1 = std::min(height, static_cast<int>(std::lround(item.clip.y + item.clip.height)));
        if (x1 <= x0 || y1 <= y0) continue;
        clip.clipped = true;
        clip.scissor = {x0, y0, x1 - x0, y1 - y0};
      }
      if (item.hasText) {
        if (item.text.text.empty()) continue;
        const std::vector<GlyphQuad>* quads = layoutText(item);
        if (!quads || quads->empty()) continue;
        // The atlas as it is now, uploaded when its revision moved.
        const GLuint atlas = texture(text->atlas());
        for (const GlyphQuad& q : *quads) addUiQuad(q.screen, q.uv, item.color, 1.0f, atlas, samplerClamp, clip, true);
        continue;
      }
      // Fill cuts the rect and its uv alike, so a bar is cropped, not squeezed: 200 pixels at 0.25
      // show the left 50 pixels and the left quarter of the sprite.
      const float fill = std::min(item.fill, 1.0f);
      if (fill <= 0.0f) continue;
      Rect r = item.rect;
      r.width *= fill;
      if (r.width <= 0.0f || r.height <= 0.0f) continue;
      if (r.x >= screen.width || r.y >= screen.height || r.x + r.width <= 0.0f || r.y + r.height <= 0.0f) continue;
      Rect uv{0.0f, 0.0f, 1.0f, 1.0f};
      GLuint tex = whiteTexture;
      GLuint sampler = samplerClamp;
      if (item.sprite.id != 0) {
        bool mips = false;
        tex = texture(item.sprite, &mips);
        sampler = mips ? samplerClampMips : samplerClamp;
        // Pixels to texture coordinates: x 64 and width 32 in a 256 pixel wide sprite become 0.25
        // and 0.125. An empty spriteRect keeps the whole texture.
        if (item.spriteRect.width > 0.0f && item.spriteRect.height > 0.0f && item.sprite.width > 0 &&
            item.sprite.height > 0) {
          const auto w = static_cast<float>(item.sprite.width);
          const auto h = static_cast<float>(item.sprite.height);
          uv = {item.spriteRect.x / w, item.spriteRect.y / h, item.spriteRect.width / w, item.spriteRect.height / h};
        }
      }
      uv.width *= fill;
      addUiQuad(r, uv, item.color, 0.0f, tex, sampler, clip, false);
    }
  }
  flushUi();
  // Drops layouts that no item used this frame; cache hits and new layouts both stamp usedInFrame.
  for (auto it = textCache.begin(); it != textCache.end();) {
    it = it->second.usedInFrame == frameIndex ? std::next(it) : textCache.erase(it);
  }
  // The last batch may have left the scissor on, and it would limit later clears as well as draws.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

}  // namespace dolvik
