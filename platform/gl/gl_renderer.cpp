/*
 * Draws frames with OpenGL ES into an offscreen framebuffer or into cubemap faces. A call binds
 * the context in begin, sorts lights and sky into shared state in prepareFrame, draws the cameras
 * in list order and closes with finish; render then presents the picture and opens it to
 * readPixels. Each camera queues its visible draws and has the sun's shadow map made if needed
 * before it draws opaque surfaces, sky, lines and blended surfaces. The shared state points into
 * the caller's RenderFrame, which must stay unchanged during the call.
 */
#include "platform/gl/gl_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stdexcept>

#include "platform/gl/gl_internal.hpp"

namespace dolvik {
namespace {

using glsl::ProgramKind;

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A mask of -1 sees all 32 layers. Layers outside 0 to 31 are never seen, which also keeps the
// shift in range. Mask 0x20 shows layer 5: 0x20 >> 5 is 1.
bool seesLayer(std::int32_t mask, int layer) {
  return layer >= 0 && layer < 32 && ((static_cast<std::uint32_t>(mask) >> layer) & 1u) != 0;
}

Vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

// The first entry with exactly this name wins. The pointer leads into the material's data and
// lasts no longer than that; null lets callers tell an unset property from zero.
const float* floatProperty(const MaterialState& m, std::string_view name) {
  for (const auto& [k, v] : m.floats) {
    if (k == name) return &v;
  }
  return nullptr;
}
const Vec4* vectorProperty(const MaterialState& m, std::string_view name) {
  for (const auto& [k, v] : m.vectors) {
    if (k == name) return &v;
  }
  return nullptr;
}
const TextureSlot* textureProperty(const MaterialState& m, std::string_view name) {
  for (const auto& [k, v] : m.textures) {
    if (k == name && v.image.id != 0) return &v;
  }
  return nullptr;
}
const CubeView* cubeProperty(const MaterialState& m, std::string_view name) {
  for (const auto& [k, v] : m.cubes) {
    if (k == name && v.id != 0) return &v;
  }
  return nullptr;
}

// Told by the end of the shader's name alone. Such a material joins the blended queue, casts no
// shadow and gets its own program kind.
bool isShadowOnly(const MaterialState& m) { return endsWith(m.shader, "ShadowOnly"); }
bool isBlended(const MaterialState& m) {
  return m.blend == BlendMode::Transparent || m.blend == BlendMode::Additive || isShadowOnly(m);
}

// Reads the six clip planes off the matrix rows; glm stores columns, hence m[column][row]. A point
// is inside when -w <= x <= w, and x >= -w is the same as dot(r3 + r0, p) >= 0. The planes face
// inwards and are not normalised, so a dot product tells the side, not the distance.
gl::Frustum frustumOf(const Mat4& m) {
  gl::Frustum f;
  const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  return f;
}

// The draw's box in world space: its own when it has one, else its mesh's moved by the world
// matrix; none (zero size) for skinned meshes, whose bones may take them anywhere.
Bounds boundsOf(const DrawItem& d, const gl::GpuMesh& m, bool* known) {
  *known = true;
  if (d.worldBounds.extents != Vec3(0.0f)) return d.worldBounds;
  if (m.skinned && !d.jointMatrices.empty()) {
    *known = false;
    return {};
  }
  return math::transformBounds(d.world, m.bounds);
}

// These overloads write to the program in use, so glUseProgram must come first. GL ignores writes
// to location -1, its answer for a name that the linked program does not use.
void uniform(gl::Program& p, const char* name, float v) { glUniform1f(p.location(name), v); }
void uniform(gl::Program& p, const char* name, int v) { glUniform1i(p.location(name), v); }
void uniform(gl::Program& p, const char* name, Vec2 v) { glUniform2f(p.location(name), v.x, v.y); }
void uniform(gl::Program& p, const char* name, Vec3 v) { glUniform3f(p.location(name), v.x, v.y, v.z); }
void uniform(gl::Program& p, const char* name, Vec4 v) { glUniform4f(p.location(name), v.x, v.y, v.z, v.w); }
void uniform(gl::Program& p, const char* name, const Color& c) { glUniform4f(p.location(name), c.r, c.g, c.b, c.a); }
void uniform(gl::Program& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(p.location(name), 1, GL_FALSE, glm::value_ptr(m));
}
void uniform(gl::Program& p, const char* name, const glm::mat3& m) {
  glUniformMatrix3fv(p.location(name), 1, GL_FALSE, glm::value_ptr(m));
}

// A sampler object overrides the texture's own filter and wrap settings and stays on the unit
// until replaced. Passing 0 removes it, so that the settings stored in the texture apply.
void bindTexture(int unit, GLenum target, GLuint texture, GLuint sampler) {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(target, texture);
  glBindSampler(static_cast<GLuint>(unit), sampler);
}

Vec4 scaleOffset(const TextureSlot& s) { return {s.tiling.x, s.tiling.y, s.offset.x, s.offset.y}; }

}  // namespace

// Throws unless the context binds, has major version 3 or more and calls itself OpenGL ES; the
// last test turns down a desktop GL context, which can pass the version test. createHeadless turns
// the exception into its error line.
GlRenderer::Impl::Impl(std::unique_ptr<GlContext> c, LineLog& l, GlRendererOptions o)
    : context(std::move(c)), log(l), options(std::move(o)) {
  if (!context || !context->makeCurrent())
    throw std::runtime_error("no OpenGL ES 3 context: it cannot be made current");
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (major < 3 || !version || std::string_view(version).find("OpenGL ES") == std::string_view::npos) {
    throw std::runtime_error(std::string("no OpenGL ES 3 context: the context is ") + (version ? version : "unknown"));
  }
  description = std::string(renderer ? renderer : "unknown renderer") + ", " + version;
  createSharedObjects();
}

GlRenderer::Impl::~Impl() {
  // GL objects can be deleted only with their context current. The body runs before the members
  // are destroyed, so the context still exists here.
  if (context && context->makeCurrent()) destroyAll();
}

GlRenderer::Created GlRenderer::createHeadless(LineLog& log, GlRendererOptions options) {
  Created created;
  GlContextResult context = createSurfacelessContext();
  if (!context.context) {
    created.error = context.error;
    return created;
  }
  try {
    created.renderer = std::make_unique<GlRenderer>(std::move(context.context), log, std::move(options));
  } catch (const std::exception& e) {
    created.error = e.what();
  }
  return created;
}

GlRenderer::GlRenderer(std::unique_ptr<GlContext> context, LineLog& log, GlRendererOptions options)
    : impl_(std::make_unique<Impl>(std::move(context), log, std::move(options))) {}

GlRenderer::~GlRenderer() = default;

const GlRendererStats& GlRenderer::stats() const { return impl_->stats; }
const std::string& GlRenderer::description() const { return impl_->description; }

void GlRenderer::render(const RenderFrame& frame) {
  Impl& s = *impl_;
  if (!s.begin()) return;
  ++s.stats.frames;
  // An empty frame is counted but draws nothing, and the previous picture stays readable because
  // hasFrame is untouched.
  if (frame.width <= 0 || frame.height <= 0) return;
  s.ensureFramebuffer(frame.width, frame.height);
  s.prepareFrame(frame);

  // Where no camera clears, the frame is black; a first camera that clears all of it saves
  // clearing twice.
  glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
  glViewport(0, 0, s.width, s.height);
  // glClear obeys the scissor box and both write masks, so settings left by an earlier pass could
  // shield parts of the frame.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const CameraView* first = frame.cameras.empty() ? nullptr : &frame.cameras.front();
  const bool firstClearsAll = first && first->target == RenderTargetKind::Screen &&
                              (first->clear == CameraView::Clear::Solid || first->clear == CameraView::Clear::Sky) &&
                              first->viewport.x <= 0.0f && first->viewport.y <= 0.0f &&
                              first->viewport.x + first->viewport.width >= static_cast<float>(s.width) &&
                              first->viewport.y + first->viewport.height >= static_cast<float>(s.height);
  if (!firstClearsAll) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  for (const CameraView& camera : frame.cameras) s.renderCamera(camera);
  s.renderCanvases();
  s.finish();
  s.context->present(s.framebuffer, s.width, s.height);
  s.hasFrame = true;
}

bool GlRenderer::renderCubemap(const RenderFrame& frame) {
  Impl& s = *impl_;
  if (!s.begin()) return false;
  s.prepareFrame(frame);
  bool all = true;
  for (const CameraView& camera : frame.cameras) {
    // The operand order matters: renderCamera runs even after an earlier face has failed, so one
    // bad face does not stop the rest. A camera aimed at the screen is not drawn and makes the
    // result false.
    all = camera.target == RenderTargetKind::CubemapFace && s.renderCamera(camera) && all;
  }
  s.finish();
  return all;
}

// frameIndex moves on for cubemap updates too, which makes renderShadowMap look at its casters
// afresh. drawCalls and skippedDraws restart, so they describe the latest call that got a context.
bool GlRenderer::Impl::begin() {
  if (!context->makeCurrent()) {
    reportOnce("current", "GL: the context cannot be made current; frames are not drawn");
    return false;
  }
  ++frameIndex;
  stats.drawCalls = 0;
  stats.skippedDraws = 0;
  return true;
}

// collectUnused waits until the cameras have drawn, as the queues hold mesh pointers until then.
// Each distinct error code is reported once, since a drawing error tends to come back every frame.
void GlRenderer::Impl::finish() {
  collectUnused();
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  frame = nullptr;
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", e);
    reportOnce(std::string("error ") + code, std::string("GL: error ") + code + " while drawing a frame");
  }
}

// Rows come bottom first, as GL counts y up from the lower left corner. Position and size are each
// cut down to whole pixels: x 1.9 with width 3.8 reads 3 pixels from column 1. If the context
// cannot be bound, the result is black pixels of the right count.
std::vector<std::uint8_t> GlRenderer::readPixels(const Rect& area) {
  Impl& s = *impl_;
  if (!s.hasFrame) throw std::out_of_range("no frame has been rendered yet");
  const auto x = static_cast<int>(std::floor(area.x));
  const auto y = static_cast<int>(std::floor(area.y));
  const auto w = static_cast<int>(std::floor(area.width));
  const auto h = static_cast<int>(std::floor(area.height));
  if (w < 0 || h < 0 || x < 0 || y < 0 || x + w > s.width || y + h > s.height) {
    throw std::out_of_range("area (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                            std::to_string(h) + ") is outside the " + std::to_string(s.width) + "x" +
                            std::to_string(s.height) + " frame");
  }
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> out(pixels * 3);
  if (pixels == 0 || !s.context->makeCurrent()) return out;
  // RGBA is the one read format every ES 3 driver must take.
  std::vector<std::uint8_t> rgba(pixels * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i * 3] = rgba[i * 4];
    out[i * 3 + 1] = rgba[i * 4 + 1];
    out[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return out;
}

// Reallocates only when the size changes. New storage has undefined contents, so hasFrame falls
// back to false until render completes. An incomplete framebuffer is reported but its size is
// kept, so the allocation is not repeated every frame.
void GlRenderer::Impl::ensureFramebuffer(int w, int h) {
  if (w == width && h == height && colorBuffer) return;
  if (!colorBuffer) {
    glGenRenderbuffers(1, &colorBuffer);
    glGenRenderbuffers(1, &depthBuffer);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    reportOnce("framebuffer " + std::to_string(w) + "x" + std::to_string(h),
               "GL: the " + std::to_string(w) + "x" + std::to_string(h) + " framebuffer is incomplete");
  }
  width = w;
  height = h;
  hasFrame = false;
}

// The sky material's look: a cubemap or a panorama in "_Tex", else a gradient.
gl::Environment GlRenderer::Impl::skyEnvironment(const MaterialState* m) {
  gl::Environment e;
  if (!m) return e;
  const float* exposure = floatProperty(*m, "_Exposure");
  const Vec4* tint = vectorProperty(*m, "_Tint");
  // Sky shaders double their tint, so that the usual 0.5 grey leaves the picture as it is.
  e.tint = (tint ? Vec3(*tint) * 2.0f : Vec3(1.0f)) * (exposure ? *exposure : 1.0f);
  if (const float* degrees = floatProperty(*m, "_Rotation")) {
    const float r = *degrees * math::kDeg2Rad;
    e.rotation = {std::cos(r), std::sin(r)};
  }
  if (const CubeView* cube = cubeProperty(*m, "_Tex")) {
    e.flags = glsl::kEnvCube;
    e.texture = sampleCube(*cube, &e.maxLod);
    return e;
  }
  if (const TextureSlot* pano = textureProperty(*m, "_Tex")) {
    // panoramaCube returns a cubemap, so the panorama is flagged and sampled as one.
    e.flags = glsl::kEnvCube;
    e.texture = panoramaCube(pano->image, &e.maxLod);
    return e;
  }
  const Vec4* skyTint = vectorProperty(*m, "_SkyTint");
  const Vec4* ground = vectorProperty(*m, "_GroundColor");
  e.sky = skyTint ? Vec3(*skyTint) : rgb(m->color);
  e.ground = ground ? Vec3(*ground) : rgb(m->color);
  return e;
}

// The first directional light with positive intensity becomes the sun and further ones are
// dropped. Of the other lights the first kMaxLights are kept, which is why drawItem can fill
// arrays of that size unchecked. The kept pointers lead into the frame.
void GlRenderer::Impl::prepareFrame(const RenderFrame& f) {
  frame = &f;
  sun = {};
  lights.clear();
  for (const LightItem& l : f.lights) {
    if (l.intensity <= 0.0f) continue;
    if (l.kind == LightKind::Directional) {
      if (sun.present) continue;
      sun.present = true;
      const Vec3 d = math::normalizeSafe(l.direction);
      sun.direction = d == Vec3(0.0f) ? Vec3(0.0f, -1.0f, 0.0f) : d;
      sun.color = rgb(l.color) * l.intensity;
      sun.cullingMask = l.cullingMask;
      sun.shadows = l.shadows;
    } else if (lights.size() < static_cast<std::size_t>(glsl::kMaxLights)) {
      lights.push_back(&l);
    }
  }
  skyLook = skyEnvironment(f.sky.material);
  if (f.sky.reflection.id != 0) {
    sceneEnvironment = {};
    sceneEnvironment.flags = glsl::kEnvCube;
    sceneCube = &f.sky.reflection;
  } else {
    // Without a reflection cubemap, surfaces mirror the sky with its tint and rotation. The
    // intensity set below touches only this copy, so the sky itself is drawn unchanged by it.
    sceneEnvironment = skyLook;
    sceneCube = f.sky.material ? cubeProperty(*f.sky.material, "_Tex") : nullptr;
  }
  sceneEnvironment.intensity = f.sky.reflectionIntensity;
}

gl::Environment GlRenderer::Impl::environmentFor(const DrawItem& item) {
  // The probe must exist and must not be the cubemap being rendered, as reading a texture while
  // drawing into it is undefined in GL. Otherwise the scene's environment is used.
  if (item.reflectionProbe >= 0 && static_cast<std::size_t>(item.reflectionProbe) < frame->probes.size()) {
    const ProbeItem& probe = frame->probes[static_cast<std::size_t>(item.reflectionProbe)];
    if (probe.cubemap.id != 0 && probe.cubemap.id != targetCube) {
      gl::Environment e;
      e.flags = glsl::kEnvCube;
      e.texture = sampleCube(probe.cubemap, &e.maxLod);
      e.intensity = probe.intensity;
      return e;
    }
  }
  // Sampled here, not once a frame: a camera earlier in this frame may have rendered into it,
  // and its mipmaps must follow.
  if (sceneCube) {
    // A cubemap never reflects itself while it is being drawn.
    if (sceneCube->id == targetCube) {
      gl::Environment none = sceneEnvironment;
      none.texture = blackCube;
      none.maxLod = 0.0f;
      return none;
    }
    sceneEnvironment.texture = sampleCube(*sceneCube, &sceneEnvironment.maxLod);
  }
  return sceneEnvironment;
}

void GlRenderer::Impl::setEnvironment(gl::Program& p, const gl::Environment& env) {
  if (env.flags & glsl::kEnvCube) {
    bindTexture(glsl::kUnitEnvCube, GL_TEXTURE_CUBE_MAP, env.texture, 0);
  } else if (env.flags & glsl::kEnvPanorama) {
    bindTexture(glsl::kUnitEnvPanorama, GL_TEXTURE_2D, env.texture, samplerPanorama);
  } else {
    uniform(p, "u_envSky", env.sky);
    uniform(p, "u_envGround", env.ground);
  }
  uniform(p, "u_envTint", env.tint);
  uniform(p, "u_envRotation", env.rotation);
  uniform(p, "u_envIntensity", env.intensity);
}

bool GlRenderer::Impl::renderCamera(const CameraView& cv) {
  GLuint target = framebuffer;
  int targetWidth = width;
  int targetHeight = height;
  gl::GpuCube* faceCube = nullptr;
  targetCube = 0;
  if (cv.target == RenderTargetKind::CubemapFace) {
    if (cv.face < 0 || cv.face > 5) {
      reportOnce("face " + std::to_string(cv.face),
                 "GL: a camera renders into cubemap face " + std::to_string(cv.face) + ", which does not exist");
      return false;
    }
    faceCube = cube(cv.cubemap);
    if (!faceCube) return false;
    target = cubeFramebuffer;
    targetWidth = targetHeight = faceCube->size;
    targetCube = cv.cubemap.id;
  } else if (!colorBuffer) {
    return false;
  }
  const Rect& v = cv.viewport;
  // Both edges are rounded, not the width, so that neighbours meet without a gap: split at 50.5 in
  // a target 101 wide, the left viewport covers columns 0 to 50 and the right one 51 to 100. A
  // viewport left without pixels returns false.
  const int x0 = std::clamp(static_cast<int>(std::lround(v.x)), 0, targetWidth);
  const int y0 = std::clamp(static_cast<int>(std::lround(v.y)), 0, targetHeight);
  const int x1 = std::clamp(static_cast<int>(std::lround(v.x + v.width)), 0, targetWidth);
  const int y1 = std::clamp(static_cast<int>(std::lround(v.y + v.height)), 0, targetHeight);
  if (x1 <= x0 || y1 <= y0) return false;

  gl::CameraState cam;
  cam.view = cv.view;
  cam.projection = cv.projection;
  cam.viewProjection = cam.projection * cam.view;
  cam.position = cv.position;
  const Mat4 cameraToWorld = glm::inverse(cv.view);
  cam.forward = math::normalizeSafe(Vec3(cameraToWorld[2]));
  cam.orthographic = cv.orthographic;
  // Cube face cameras turn the picture upside down (a face's first row is its top), which
  // turns the winding round too.
  cam.mirrored = glm::determinant(glm::mat3(cv.projection)) < 0.0f;
  cam.flippedY = cv.projection[1][1] < 0.0f;
  cam.viewportWidth = x1 - x0;
  cam.viewportHeight = y1 - y0;
  cam.cullingMask = cv.cullingMask;

  opaque.clear();
  blended.clear();
  const gl::Frustum frustum = frustumOf(cam.viewProjection);
  bool anyReceiver = false;
  // Draws on unseen layers or outside the frustum are passed over uncounted. Those with no
  // material, a sky material, no usable mesh or a missing submesh count as skipped.
  for (const DrawItem& d : frame->draws) {
    if (!seesLayer(cv.cullingMask, d.layer)) continue;
    if (!d.material || d.material->shading == ShadingModel::Sky) {
      ++stats.skippedDraws;
      continue;
    }
    gl::GpuMesh* m = mesh(d.mesh);
    if (!m) {
      ++stats.skippedDraws;
      continue;
    }
    if (d.submesh >= m->submeshes.size()) {
      reportOnce("submesh " + std::to_string(d.mesh.id) + "/" + std::to_string(d.submesh),
                 "GL: mesh " + std::to_string(d.mesh.id) + " has no submesh " + std::to_string(d.submesh));
      ++stats.skippedDraws;
      continue;
    }
    bool known = false;
    const Bounds b = boundsOf(d, *m, &known);
    if (known && !frustum.intersects(b)) continue;
    // A draw of unknown extent is never culled and is sorted by its world position. An
    // orthographic camera measures along its axis, since a sideways offset does not change depth
    // there.
    const Vec3 toCenter = (known ? b.center : Vec3(d.world[3])) - cam.position;
    const float distance = cam.orthographic ? glm::dot(toCenter, cam.forward) : glm::length(toCenter);
    (isBlended(*d.material) ? blended : opaque).push_back({&d, m, distance});
    anyReceiver = anyReceiver || d.receiveShadows;
  }
  // Front to back, so that the depth test can reject hidden pixels before shading; blended draws
  // go back to front because each mixes with what lies behind it. Stable sorting keeps equal
  // distances in frame order.
  std::stable_sort(opaque.begin(), opaque.end(),
                   [](const gl::QueuedDraw& a, const gl::QueuedDraw& b) { return a.distance < b.distance; });
  std::stable_sort(blended.begin(), blended.end(),
                   [](const gl::QueuedDraw& a, const gl::QueuedDraw& b) { return a.distance > b.distance; });

  shadow.ready = false;
  // Must come before the target is bound, as this pass binds its own framebuffer and viewport. A
  // caster has to be on a layer that both the camera and the sun see.
  if (sun.present && sun.shadows && anyReceiver) renderShadowMap(cv.cullingMask & sun.cullingMask);

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  if (faceCube) {
    auto [it, fresh] = cubeDepthBuffers.try_emplace(faceCube->size);
    if (fresh) {
      glGenRenderbuffers(1, &it->second);
      glBindRenderbuffer(GL_RENDERBUFFER, it->second);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, faceCube->size, faceCube->size);
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + cv.face), faceCube->id, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, it->second);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      reportOnce("cube target " + std::to_string(cv.cubemap.id),
                 "GL: cubemap " + std::to_string(cv.cubemap.id) + " cannot be rendered into");
      return false;
    }
    faceCube->mipsStale = true;
  }
  glViewport(x0, y0, x1 - x0, y1 - y0);
  // The viewport does not limit glClear but the scissor box does; without it, a camera with half
  // the frame would clear the other half too.
  glScissor(x0, y0, x1 - x0, y1 - y0);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  const bool drawSkyHere = cv.clear == CameraView::Clear::Sky && frame->sky.material;
  switch (cv.clear) {
    case CameraView::Clear::Solid:
      glClearColor(cv.background.r, cv.background.g, cv.background.b, cv.background.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraView::Clear::Sky:
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraView::Clear::Depth:
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraView::Clear::Nothing:
      break;
  }
  const bool background = cv.backgroundImage.id != 0;
  if (background) drawBackgroundImage(cv.backgroundImage, cam);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  drawQueue(opaque, cam, false);
  // After the opaque geometry, so that only the pixels it left are shaded.
  if (drawSkyHere && !background) drawSky(cam);
  // After the sky, so that lines blend over it. They write no depth, so blended surfaces drawn
  // next do not test against them.
  drawLines(cam);
  drawQueue(blended, cam, true);

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
  if (faceCube) {
    // Sampling a texture attached to the bound framebuffer is undefined, so the face is detached
    // before later passes may read the cubemap.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0);
  }
  targetCube = 0;
  return true;
}

void GlRenderer::Impl::drawQueue(const std::vector<gl::QueuedDraw>& queue, const gl::CameraState& cam,
                                 bool blendedPass) {
  if (blendedPass) {
    glEnable(GL_BLEND);
    // Blended surfaces still test against opaque depth but write none, so that one never hides
    // another from the depth test.
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  for (const gl::QueuedDraw& q : queue) {
    if (drawItem(*q.item, *q.mesh, cam)) {
      ++stats.drawCalls;
    } else {
      ++stats.skippedDraws;
    }
  }
}

// Gathers flags from the material, mesh, lights and shadow map first, because together they choose
// the program variant, and uniforms can be set only once that is in use. False means it failed to
// build.
bool GlRenderer::Impl::drawItem(const DrawItem& item, gl::GpuMesh& m, const gl::CameraState& cam) {
  using namespace glsl;
  const MaterialState& mat = *item.material;
  const bool shadowOnly = isShadowOnly(mat);
  const ProgramKind kind = shadowOnly                           ? ProgramKind::ShadowOnly
                           : mat.shading == ShadingModel::Unlit ? ProgramKind::Unlit
                                                                : ProgramKind::Lit;
  std::uint32_t flags = 0;
  bool skinned = false;
  if (m.skinned && !item.jointMatrices.empty()) {
    // Each joint of the mesh needs a matrix, and at most kMaxJoints are sent. A mesh with 40
    // joints and 30 matrices is reported once and drawn unskinned.
    if (item.jointMatrices.size() > static_cast<std::size_t>(kMaxJoints) || m.joints > item.jointMatrices.size()) {
      reportOnce("joints " + std::to_string(item.mesh.id),
                 "GL: skinned mesh " + std::to_string(item.mesh.id) + " needs " + std::to_string(m.joints) +
                     " joints and has " + std::to_string(item.jointMatrices.size()) + " (at most " +
                     std::to_string(kMaxJoints) + "); drawn unskinned");
    } else {
      skinned = true;
      flags |= kSkinned;
    }
  }
  if (mat.mainTexture.image.id != 0) flags |= kMainTexture;
  if (mat.blend == BlendMode::Cutout) flags |= kCutout;
  if (mat.blend == BlendMode::Transparent) flags |= kTransparent;
  if (mat.blend == BlendMode::Additive) flags |= kAdditive;
  if (mat.doubleSided) flags |= kDoubleSided;
  const bool sunHere = sun.present && seesLayer(sun.cullingMask, item.layer);
  if (kind != ProgramKind::Unlit && sunHere && shadow.ready && item.receiveShadows) {
    flags |= kShadows | (options.softShadows ? kSoftShadows : 0u);
  }
  gl::Environment env;
  Vec4 positions[kMaxLights]{};
  Vec3 colors[kMaxLights]{};
  Vec4 spots[kMaxLights]{};
  int count = 0;
  if (kind == ProgramKind::Lit) {
    if (mat.normalMap.image.id != 0) flags |= kNormalMap;
    if (mat.emissionMap.image.id != 0) flags |= kEmissionMap;
    env = environmentFor(item);
    flags |= env.flags;
    for (const LightItem* l : lights) {
      if (!seesLayer(l->cullingMask, item.layer)) continue;
      // w carries the inverse squared range, 0.01 for a range of 10; the floor keeps a zero range
      // from dividing by zero.
      const float range = std::max(l->range, 1e-3f);
      positions[count] = Vec4(l->position, 1.0f / (range * range));
      colors[count] = rgb(l->color) * l->intensity;
      // w is the cosine of half the cone angle, 0.866 for a 60 degree spot. Other lights get -2,
      // which is below any cosine and so excludes no direction.
      spots[count] = l->kind == LightKind::Spot
                         ? Vec4(math::normalizeSafe(l->direction), std::cos(l->spotAngle * 0.5f * math::kDeg2Rad))
                         : Vec4(0.0f, 0.0f, 1.0f, -2.0f);
      ++count;
    }
    if (count > 0) flags |= kLights;
  }
  if (kind == ProgramKind::ShadowOnly) flags &= ~(kMainTexture | kCutout | kTransparent | kAdditive);
  gl::Program& p = program(kind, flags);
  if (!p.id) return false;
  glUseProgram(p.id);

  // Both modes take the colour as already multiplied by alpha, hence GL_ONE for the source.
  // Additive keeps all of what is behind, the other mode 1 - alpha of it. In the opaque queue
  // blending is off and this has no effect.
  if (mat.blend == BlendMode::Additive && !shadowOnly) {
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (mat.doubleSided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
  // A negative determinant mirrors the mesh and reverses its winding, and a mirrored camera does
  // the same. Two reversals cancel, so fronts turn clockwise only when exactly one mirrors; the
  // wrong choice would cull the visible side.
  const bool mirroredWorld = !skinned && glm::determinant(glm::mat3(item.world)) < 0.0f;
  glFrontFace(cam.mirrored != mirroredWorld ? GL_CW : GL_CCW);

  uniform(p, "u_world", item.world);
  uniform(p, "u_normalMatrix", glm::inverseTranspose(glm::mat3(item.world)));
  uniform(p, "u_viewProjection", cam.viewProjection);
  uniform(p, "u_mainST", scaleOffset(mat.mainTexture));
  uniform(p, "u_color", mat.color);
  uniform(p, "u_cutoff", mat.alphaCutoff);
  if (flags & kMainTexture) {
    // The sampler must match: with a mipmap filter, GL treats a texture without mipmaps as
    // incomplete and reads black.
    bool mips = false;
    const GLuint t = texture(mat.mainTexture.image, &mips);
    bindTexture(kUnitMain, GL_TEXTURE_2D, t, mips ? samplerRepeatMips : samplerRepeat);
  }
  uniform(p, "u_sunDirection", sun.direction);
  if (kind == ProgramKind::Lit) {
    if (flags & kNormalMap) {
      bool mips = false;
      const GLuint t = texture(mat.normalMap.image, &mips);
      bindTexture(kUnitNormal, GL_TEXTURE_2D, t, mips ? samplerRepeatMips : samplerRepeat);
      uniform(p, "u_normalScale", mat.normalScale);
    }
    if (flags & kEmissionMap) {
      bool mips = false;
      const GLuint t = texture(mat.emissionMap.image, &mips);
      bindTexture(kUnitEmission, GL_TEXTURE_2D, t, mips ? samplerRepeatMips : samplerRepeat);
    }
    uniform(p, "u_emission", rgb(mat.emission));
    uniform(p, "u_metallic", mat.metallic);
    uniform(p, "u_smoothness", mat.smoothness);
    uniform(p, "u_cameraPosition", cam.position);
    uniform(p, "u_cameraForward", cam.forward);
    uniform(p, "u_orthographic", cam.orthographic ? 1 : 0);
    uniform(p, "u_ambient", rgb(frame->sky.ambient));
    uniform(p, "u_sunColor", sunHere ? sun.color : Vec3(0.0f));
    if (count > 0) {
      uniform(p, "u_lightCount", count);
      glUniform4fv(p.location("u_lightPosition"), count, glm::value_ptr(positions[0]));
      glUniform3fv(p.location("u_lightColor"), count, glm::value_ptr(colors[0]));
      glUniform4fv(p.location("u_lightSpot"), count, glm::value_ptr(spots[0]));
    }
    setEnvironment(p, env);
    // Rougher materials read blurrier mip levels; none reads finer than 128 pixels a face,
    // sharp enough on any phone and kind to the texture cache.
    const float roughness = 1.0f - std::clamp(mat.smoothness, 0.0f, 1.0f);
    // Smoothness 0.5 gives roughness 0.5 and the factor 0.5 * (1.7 - 0.35) = 0.675, so maxLod 8 is
    // read at level 5.4. Smoothness 1 asks for level 0 but gets 8 - 7 = 1, 128 pixels of a 256
    // pixel face.
    const float lod = roughness * (1.7f - 0.7f * roughness) * env.maxLod;
    uniform(p, "u_envLod", std::max(lod, env.maxLod - 7.0f));
  }
  if (flags & kShadows) {
    bindTexture(kUnitShadow, GL_TEXTURE_2D, shadow.texture, 0);
    uniform(p, "u_shadowMatrix", shadow.matrix);
    uniform(p, "u_shadowTexel", Vec2(1.0f / static_cast<float>(shadow.size)));
    uniform(p, "u_shadowNormalOffset", shadow.normalOffset);
  }
  if (skinned) {
    // One buffer serves the skinned draws and is overwritten from its start each time, so the
    // upload has to come right before its own draw call.
    glBindBuffer(GL_UNIFORM_BUFFER, jointBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(item.jointMatrices.size() * sizeof(Mat4)),
                    item.jointMatrices.data());
  }
  const Submesh& sm = m.submeshes[item.submesh];
  glBindVertexArray(m.vao);
  // The last argument is a byte offset into the index buffer that the vertex array remembers:
  // firstIndex 300 means byte 1200.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(std::uintptr_t{sm.firstIndex} * sizeof(std::uint32_t)));
  return true;
}

// Draws the casters' depth as seen from the sun and leaves the matrix and offset that drawItem
// uses. A second camera with the same mask in one frame reuses the map at once; across frames it
// is kept while its signature holds. There is one map, so a camera with another mask replaces it.
void GlRenderer::Impl::renderShadowMap(std::int32_t mask) {
  if (shadow.frame == frameIndex && shadow.mask == mask && shadow.texture) {
    shadow.ready = shadow.size > 0;
    return;
  }
  shadow.frame = frameIndex;
  shadow.mask = mask;
  struct Caster {
    const DrawItem* item;
    gl::GpuMesh* mesh;
  };
  std::vector<Caster> casters;
  Bounds all;
  bool first = true;
  for (const DrawItem& d : frame->draws) {
    // The camera's frustum is not consulted: an object outside the picture can still throw a
    // shadow into it.
    if (!d.castShadows || !d.material || !seesLayer(mask, d.layer)) continue;
    const MaterialState& m = *d.material;
    if (m.shading == ShadingModel::Sky || isBlended(m)) continue;
    gl::GpuMesh* gm = mesh(d.mesh);
    if (!gm || d.submesh >= gm->submeshes.size()) continue;
    bool known = false;
    const Bounds b = boundsOf(d, *gm, &known);
    // The light's view is fitted to boxes, so a mesh moved by joints casts a shadow only if its
    // draw brings world bounds.
    if (!known) continue;
    if (first) {
      all = b;
      first = false;
    } else {
      all.encapsulate(b);
    }
    casters.push_back({&d, gm});
  }
  if (casters.empty()) {
    // Size 0 records that this mask has no casters: the early return above then leaves ready false
    // for the next camera.
    shadow.size = 0;
    return;
  }
  const int size = std::clamp(options.shadowMapSize, 64, static_cast<int>(maxTextureSize));
  // A map drawn from the same casters in the same light is the same map: a still scene draws
  // it once.
  std::uint64_t signature = 1469598103934665603ull;
  // Folds in each byte by xor and a multiplication that wraps, so order counts as well as content.
  // Any further input the depth pass comes to read must be mixed in, or an outdated map would be
  // kept.
  auto mix = [&signature](const void* data, std::size_t bytes) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < bytes; ++i) signature = (signature ^ b[i]) * 1099511628211ull;
  };
  mix(&sun.direction, sizeof sun.direction);
  mix(&mask, sizeof mask);
  mix(&size, sizeof size);
  for (const Caster& c : casters) {
    const DrawItem& d = *c.item;
    const MaterialState& m = *d.material;
    mix(&d.mesh.id, sizeof d.mesh.id);
    mix(&c.mesh->revision, sizeof c.mesh->revision);
    mix(&d.submesh, sizeof d.submesh);
    mix(&d.world, sizeof d.world);
    mix(d.jointMatrices.data(), d.jointMatrices.size_bytes());
    const std::uint8_t look[2] = {static_cast<std::uint8_t>(m.blend), static_cast<std::uint8_t>(m.doubleSided)};
    mix(look, sizeof look);
    if (m.blend == BlendMode::Cutout) {
      mix(&m.alphaCutoff, sizeof m.alphaCutoff);
      mix(&m.color.a, sizeof m.color.a);
      mix(&m.mainTexture.image.id, sizeof m.mainTexture.image.id);
      mix(&m.mainTexture.image.revision, sizeof m.mainTexture.image.revision);
      mix(&m.mainTexture.tiling, sizeof m.mainTexture.tiling);
      mix(&m.mainTexture.offset, sizeof m.mainTexture.offset);
    }
  }
  if (shadow.texture && shadow.size == size && shadow.signature == signature) {
    shadow.ready = true;
    return;
  }
  shadow.signature = signature;
  ++stats.shadowMaps;
  if (!shadow.texture || shadow.size != size) {
    if (!shadow.texture) {
      glGenTextures(1, &shadow.texture);
      glGenFramebuffers(1, &shadow.framebuffer);
    }
    glBindTexture(GL_TEXTURE_2D, shadow.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A lookup returns the result of the depth comparison. Without this mode, ES 3 treats a depth
    // texture with linear filters as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow.texture, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }
  shadow.size = size;

  // The sun's view: x and y across its beam, z along it, fitted to the casters' boxes.
  const Vec3 f = sun.direction;
  // Near the vertical, the world's up is almost parallel to the beam and the cross product almost
  // zero. For a sun of (0, -1, 0), x steps in and gives right = (0, 0, -1) and u = (1, 0, 0).
  const Vec3 up = std::abs(f.y) > 0.99f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 right = glm::normalize(glm::cross(up, f));
  const Vec3 u = glm::cross(f, right);
  Mat4 lightView(1.0f);
  lightView[0] = Vec4(right.x, u.x, f.x, 0.0f);
  lightView[1] = Vec4(right.y, u.y, f.y, 0.0f);
  lightView[2] = Vec4(right.z, u.z, f.z, 0.0f);
  Vec3 lo(1e30f);
  Vec3 hi(-1e30f);
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the signs: 5 is binary 101 and gives the corner at +x, -y, +z.
    const Vec3 corner =
        all.center + all.extents * Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    const Vec3 p(lightView * Vec4(corner, 1.0f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // Keeps the ranges below from being zero for flat casters: a box 10 units across gets 0.02 * 10
  // + 0.001 = 0.201 on every side.
  const float margin = 0.02f * std::max(hi.x - lo.x, hi.y - lo.y) + 1e-3f;
  lo -= Vec3(margin, margin, margin);
  hi += Vec3(margin, margin, margin);
  Mat4 projection(1.0f);
  // Maps lo..hi onto -1..1 on each axis. With x from -1 to 3 the scale is 0.5 and the offset -0.5,
  // so 3 lands on 1.
  projection[0][0] = 2.0f / (hi.x - lo.x);
  projection[1][1] = 2.0f / (hi.y - lo.y);
  projection[2][2] = 2.0f / (hi.z - lo.z);
  projection[3] =
      Vec4(-(hi.x + lo.x) / (hi.x - lo.x), -(hi.y + lo.y) / (hi.y - lo.y), -(hi.z + lo.z) / (hi.z - lo.z), 1.0f);
  const Mat4 lightViewProjection = projection * lightView;
  const Mat4 toTexture = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
  shadow.matrix = toTexture * lightViewProjection;
  // One and a half texels in world units: 20.48 units across 2048 texels make texels of 0.01 and
  // an offset of 0.015.
  shadow.normalOffset = 1.5f * std::max(hi.x - lo.x, hi.y - lo.y) / static_cast<float>(size);

  glBindFramebuffer(GL_FRAMEBUFFER, shadow.framebuffer);
  glViewport(0, 0, size, size);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Pushes stored depth away from the sun, more on slopes, so that surfaces do not shadow
  // themselves. Left on after the loop, it would shift later passes too.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 4.0f);
  for (const Caster& c : casters) {
    const DrawItem& d = *c.item;
    const MaterialState& m = *d.material;
    std::uint32_t flags = 0;
    const bool skinned = c.mesh->skinned && !d.jointMatrices.empty() &&
                         d.jointMatrices.size() <= static_cast<std::size_t>(glsl::kMaxJoints) &&
                         c.mesh->joints <= d.jointMatrices.size();
    if (skinned) flags |= glsl::kSkinned;
    // A cutout brings its texture, or its holes would cast solid shadows.
    if (m.blend == BlendMode::Cutout) {
      flags |= glsl::kCutout;
      if (m.mainTexture.image.id != 0) flags |= glsl::kMainTexture;
    }
    gl::Program& p = program(ProgramKind::Depth, flags);
    if (!p.id) continue;
    glUseProgram(p.id);
    if (m.doubleSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    }
    glFrontFace(!skinned && glm::determinant(glm::mat3(d.world)) < 0.0f ? GL_CW : GL_CCW);
    uniform(p, "u_world", d.world);
    uniform(p, "u_viewProjection", lightViewProjection);
    uniform(p, "u_mainST", scaleOffset(m.mainTexture));
    uniform(p, "u_color", m.color);
    uniform(p, "u_cutoff", m.alphaCutoff);
    if (flags & glsl::kMainTexture) {
      bool mips = false;
      const GLuint t = texture(m.mainTexture.image, &mips);
      bindTexture(glsl::kUnitMain, GL_TEXTURE_2D, t, mips ? samplerRepeatMips : samplerRepeat);
    }
    if (skinned) {
      glBindBuffer(GL_UNIFORM_BUFFER, jointBuffer);
      glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(d.jointMatrices.size() * sizeof(Mat4)),
                      d.jointMatrices.data());
    }
    const Submesh& sm = c.mesh->submeshes[d.submesh];
    glBindVertexArray(c.mesh->vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(std::uintptr_t{sm.firstIndex} * sizeof(std::uint32_t)));
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glFrontFace(GL_CCW);
  shadow.ready = true;
}

// One triangle made without vertex data covers the viewport. Only the view's rotation is sent, so
// the sky does not shift when the camera moves.
void GlRenderer::Impl::drawSky(const gl::CameraState& cam) {
  gl::Program& p = program(ProgramKind::Sky, skyLook.flags);
  if (!p.id) return;
  glUseProgram(p.id);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  uniform(p, "u_inverseProjection", glm::inverse(cam.projection));
  uniform(p, "u_inverseViewRotation", glm::inverse(glm::mat3(cam.view)));
  setEnvironment(p, skyLook);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
}

void GlRenderer::Impl::drawBackgroundImage(const ImageView& image, const gl::CameraState& cam) {
  gl::Program& p = program(ProgramKind::Image, 0);
  if (!p.id) return;
  bool mips = false;
  const GLuint t = texture(image, &mips);
  glUseProgram(p.id);
  // Fill the viewport, keeping the picture's aspect: the overhanging part is cut off.
  Vec2 scale(1.0f);
  // An image without a size is stretched over the viewport. A 4:3 picture in a 16:9 viewport gets
  // scale.y = 1.333 / 1.778 = 0.75, so rect is (0, 0.125, 1, 0.75).
  if (image.width > 0 && image.height > 0) {
    const float imageAspect = static_cast<float>(image.width) / static_cast<float>(image.height);
    const float viewAspect = static_cast<float>(cam.viewportWidth) / static_cast<float>(cam.viewportHeight);
    if (imageAspect > viewAspect) {
      scale.x = viewAspect / imageAspect;
    } else {
      scale.y = imageAspect / viewAspect;
    }
  }
  Vec4 rect((1.0f - scale.x) * 0.5f, (1.0f - scale.y) * 0.5f, scale.x, scale.y);
  // Reads the picture backwards to undo the camera's flip: (0, 0.125, 1, 0.75) becomes (0, 0.875,
  // 1, -0.75).
  if (cam.flippedY) rect = Vec4(rect.x, rect.y + rect.w, rect.z, -rect.w);
  uniform(p, "u_uvRect", rect);
  bindTexture(glsl::kUnitMain, GL_TEXTURE_2D, t, mips ? samplerClampMips : samplerClamp);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
}

// Widens each segment into two triangles on the CPU, because GL ES does not promise lines wider
// than one pixel. Vertices stay in clip space, so clipping and the depth test still work; each is
// eight floats, position then colour.
void GlRenderer::Impl::drawLines(const gl::CameraState& cam) {
  lineVertices.clear();
  const Vec2 half(static_cast<float>(cam.viewportWidth) * 0.5f, static_cast<float>(cam.viewportHeight) * 0.5f);
  auto push = [this](const Vec4& clip, const Color& c) {
    lineVertices.insert(lineVertices.end(), {clip.x, clip.y, clip.z, clip.w, c.r, c.g, c.b, c.a});
  };
  for (const LineItem& line : frame->lines) {
    if (!seesLayer(cam.cullingMask, line.layer) || line.points.size() < 2 || line.widthPixels <= 0.0f) continue;
    const std::size_t n = line.points.size();
    // Three points make three segments as a loop and two as an open line. Two points stay one
    // segment, as closing them would draw it twice.
    const std::size_t segments = line.loop && n > 2 ? n : n - 1;
    const float halfWidth = line.widthPixels * 0.5f;
    for (std::size_t i = 0; i < segments; ++i) {
      Vec4 a = cam.viewProjection * Vec4(line.points[i], 1.0f);
      Vec4 b = cam.viewProjection * Vec4(line.points[(i + 1) % n], 1.0f);
      // Cut the segment at the camera plane: a point behind it has no place on screen.
      constexpr float kNear = 1e-4f;
      if (a.w < kNear && b.w < kNear) continue;
      // At most one end is behind by now. With a.w = -1 and b.w = 3 the fraction is about 0.25 and
      // brings a.w up to kNear, so the divisions below are by positive numbers.
      if (a.w < kNear) a = glm::mix(a, b, (kNear - a.w) / (b.w - a.w));
      if (b.w < kNear) b = glm::mix(b, a, (kNear - b.w) / (a.w - b.w));
      const Vec2 sa = Vec2(a) / a.w * half;
      const Vec2 sb = Vec2(b) / b.w * half;
      Vec2 d = sb - sa;
      const float length = glm::length(d);
      // Ends that meet on screen have no direction; taking x draws a square as wide as the line
      // instead of dividing by zero.
      d = length > 1e-6f ? d / length : Vec2(1.0f, 0.0f);
      const Vec2 across(-d.y, d.x);
      // Offsets in pixels become clip-space offsets at each end's depth; the ends reach out
      // by half the width so that consecutive segments meet without a notch.
      auto offset = [&](const Vec4& c, Vec2 pixels) {
        // The factor w cancels GL's later division: in a viewport 800 wide, 2 pixels at w = 5 add
        // 2 / 400 * 5 = 0.025, which divides back to 0.005, again 2 pixels.
        return c + Vec4(pixels.x / half.x * c.w, pixels.y / half.y * c.w, 0.0f, 0.0f);
      };
      const Vec4 a0 = offset(a, (-d + across) * halfWidth);
      const Vec4 a1 = offset(a, (-d - across) * halfWidth);
      const Vec4 b0 = offset(b, (d + across) * halfWidth);
      const Vec4 b1 = offset(b, (d - across) * halfWidth);
      push(a0, line.color);
      push(a1, line.color);
      push(b0, line.color);
      push(b0, line.color);
      push(a1, line.color);
      push(b1, line.color);
    }
  }
  if (lineVertices.empty()) return;
  gl::Program& p = program(ProgramKind::Line, 0);
  if (!p.id) return;
  glUseProgram(p.id);
  glEnable(GL_BLEND);
  // Line colours are not multiplied by alpha beforehand, unlike drawItem's, so the blend does it.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glBindVertexArray(lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineVertices.size() * sizeof(float)), lineVertices.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineVertices.size() / 8));
  ++stats.drawCalls;
  glDisable(GL_BLEND);
}

}  // namespace dolvik
