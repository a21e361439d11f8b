// GPU copies of the frame's meshes, textures and cubemaps, kept by id and replaced when the
// revision changes; the programs, built on first use.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/gl/gl_internal.hpp"

namespace dolvik {
namespace {

// Line breaks become spaces first, so the line feeds that often end a driver's log fall to the
// trimming loop: "a\n\n" comes out as "a". Leading and inner runs of spaces stay.
std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Empty: compiled. Otherwise the compiler's log.
std::string compileShader(GLuint shader, const std::string& source) {
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return {};
  // The reported length counts the closing zero byte and can be 0, so the buffer gets at least one
  // byte to keep data() usable. The string is then cut at the first zero byte, which drops the
  // terminator.
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  // An empty result means success to the caller, so a failure without a log needs a text of its
  // own.
  return log.empty() ? "no compiler log" : oneLine(log);
}

// Returns the first reason a mesh can't be uploaded, or an empty string. mesh() relies on it
// before handing sizes and indices to GL: at least one position, each index in range, and each
// optional stream either absent or as long as the positions. A mesh without indices passes.
std::string meshProblem(const MeshData& d) {
  const std::size_t n = d.positions.size();
  if (n == 0) return "it has no positions";
  if (d.indices.size() % 3 != 0) return std::to_string(d.indices.size()) + " indices are not whole triangles";
  for (std::uint32_t i : d.indices) {
    if (i >= n) return "index " + std::to_string(i) + " refers past its " + std::to_string(n) + " positions";
  }
  auto stream = [n](std::size_t count, const char* what) -> std::string {
    if (count != 0 && count != n) {
      return std::to_string(count) + " " + what + " for " + std::to_string(n) + " positions";
    }
    return {};
  };
  for (std::string s : {stream(d.normals.size(), "normals"), stream(d.uvs.size(), "uvs"),
                        stream(d.tangents.size(), "tangents"), stream(d.joints.size(), "joint sets")}) {
    if (!s.empty()) return s;
  }
  // Joint sets are already known to number 0 or n, so matching them settles the weights too;
  // joints without weights, or the reverse, are refused.
  if (d.weights.size() != d.joints.size()) {
    return std::to_string(d.weights.size()) + " weights for " + std::to_string(d.joints.size()) + " joint sets";
  }
  for (std::size_t s = 0; s < d.submeshes.size(); ++s) {
    const Submesh& sm = d.submeshes[s];
    // The sum is made in 64 bits because two 32-bit values could wrap: firstIndex 4294967290 plus
    // indexCount 12 would become 6 and pass.
    if (std::uint64_t{sm.firstIndex} + sm.indexCount > d.indices.size() || sm.indexCount % 3 != 0) {
      return "submesh " + std::to_string(s) + " lies outside its " + std::to_string(d.indices.size()) + " indices";
    }
  }
  return {};
}

// Copies one stream into the bound array buffer at offset and moves offset past it, so that
// successive calls lay the streams end to end. The buffer must already have room for them. An
// empty stream leaves offset where it was.
template <class T>
void uploadStream(const std::vector<T>& v, GLintptr& offset) {
  if (v.empty()) return;
  const auto bytes = static_cast<GLsizeiptr>(v.size() * sizeof(T));
  glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, v.data());
  offset += bytes;
}

}  // namespace

// Looks a uniform up once per program and remembers the answer, including the -1 GL gives for a
// name the linked program does not use.
GLint gl::Program::location(const char* name) {
  auto it = locations.find(name);
  if (it != locations.end()) return it->second;
  const GLint l = glGetUniformLocation(id, name);
  locations.emplace(name, l);
  return l;
}

// Tests the box against each plane by its reach along the normal, r. With normal (1,0,0), w = 5
// and extents of 1, a centre at x = -7 gives -7 + 5 + 1 = -1 and is rejected, while x = -5.5 gives
// 0.5 and is kept. Normals must point into the frustum but need not have unit length, as all terms
// scale alike. A box near a corner can pass although it lies outside, so true means "maybe
// visible".
bool gl::Frustum::intersects(const Bounds& b) const {
  for (const Vec4& p : planes) {
    const Vec3 n(p);
    const float r = glm::dot(b.extents, glm::abs(n));
    if (glm::dot(n, b.center) + p.w + r < 0.0f) return false;
  }
  return true;
}

// Callers put the revision into the key, so a resource that is still bad after a change is
// reported again, but the same bad revision is not repeated each frame.
void GlRenderer::Impl::reportOnce(const std::string& key, const std::string& line) {
  if (reported.insert(key).second) log.write(line);
}

// Needs a current context and must run before the resource functions below: they read the size
// limits and hand out the fallback textures made here.
void GlRenderer::Impl::createSharedObjects() {
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCubeSize);
  glGenFramebuffers(1, &framebuffer);
  glGenFramebuffers(1, &cubeFramebuffer);
  glGenVertexArrays(1, &emptyVao);

  // Uniform binding point 0 belongs to the joint matrices; program() ties each "Joints" block to
  // the same point. The buffer holds kMaxJoints matrices and no more.
  glGenBuffers(1, &jointBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, jointBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(Mat4) * glsl::kMaxJoints, nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, jointBuffer);

  glGenVertexArrays(1, &lineVao);
  glGenBuffers(1, &lineBuffer);
  glBindVertexArray(lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
  glEnableVertexAttribArray(0);
  // A line vertex is two groups of four floats, 32 bytes in all, the second group starting at byte
  // 16. The pointer call also records the array buffer bound at that moment, so the buffer has to
  // be bound first.
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));

  glGenVertexArrays(1, &uiVao);
  glGenBuffers(1, &uiBuffer);
  glGenBuffers(1, &uiIndices);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
  const auto stride = static_cast<GLsizei>(sizeof(gl::UiVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(gl::UiVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(gl::UiVertex, u)));
  glEnableVertexAttribArray(2);
  // The four bytes are normalised: 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(gl::UiVertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(gl::UiVertex, mode)));
  // The index buffer binding is part of the vertex array's state, so it is made while uiVao is
  // bound, and the vertex array is unbound afterwards to keep later index buffer bindings out of
  // it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices);
  glBindVertexArray(0);

  // Streams a mesh lacks read these (vertex attribute values are context state, not VAO state).
  glVertexAttrib3f(gl::kAttrNormal, 0.0f, 1.0f, 0.0f);
  glVertexAttrib2f(gl::kAttrUv, 0.0f, 0.0f);
  glVertexAttrib4f(gl::kAttrTangent, 1.0f, 0.0f, 0.0f, 1.0f);
  // Joints are integers in the shader, hence the integer form here and in mesh(); the float form
  // would leave an integer input undefined.
  glVertexAttribI4ui(gl::kAttrJoints, 0, 0, 0, 0);
  glVertexAttrib4f(gl::kAttrWeights, 1.0f, 0.0f, 0.0f, 0.0f);

  // A sampler object overrides the filter and wrap settings of the texture on its unit, so one
  // texture can be read in several ways. The variants without mips matter: a mipmap filter on a
  // texture that has just its first level makes it incomplete, and it would sample as black.
  auto sampler = [](GLenum wrapS, GLenum wrapT, bool mips) {
    GLuint s = 0;
    glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    return s;
  };
  samplerRepeat = sampler(GL_REPEAT, GL_REPEAT, false);
  samplerRepeatMips = sampler(GL_REPEAT, GL_REPEAT, true);
  samplerClamp = sampler(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false);
  samplerClampMips = sampler(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, true);
  // A panorama wraps round sideways, so its left and right edges filter into each other, but its
  // top row must not blend with its bottom row.
  samplerPanorama = sampler(GL_REPEAT, GL_CLAMP_TO_EDGE, false);

  auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    const std::uint8_t px[4] = {r, g, b, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    return t;
  };
  // texture() returns the magenta one in place of an image it can't use.
  whiteTexture = solid(255, 255, 255);
  magentaTexture = solid(255, 0, 255);

  // What sampleCube() and panoramaCube() return when they have no usable cube. It has a single
  // level, which fits the maximum level of 0 they report with it.
  glGenTextures(1, &blackCube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, blackCube);
  const std::uint8_t black[4] = {0, 0, 0, 255};
  for (int f = 0; f < 6; ++f) {
    glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, 1, 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, black);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

// The context must still be current. Names that were never created are 0, which GL's delete calls
// ignore, so a texture without a cube needs no check. The maps are emptied, but the shared names
// keep their old values and must not be used afterwards.
void GlRenderer::Impl::destroyAll() {
  for (auto& [key, p] : programs) glDeleteProgram(p.id);
  programs.clear();
  for (auto& [id, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.buffer);
    glDeleteBuffers(1, &m.indices);
  }
  meshes.clear();
  for (auto& [id, t] : textures) {
    glDeleteTextures(1, &t.id);
    glDeleteTextures(1, &t.cube);
  }
  textures.clear();
  for (auto& [id, c] : cubes) glDeleteTextures(1, &c.id);
  cubes.clear();
  for (auto& [size, rb] : cubeDepthBuffers) glDeleteRenderbuffers(1, &rb);
  cubeDepthBuffers.clear();
  // The counts passed to the delete calls are written by hand; adding a name to one of these
  // arrays means raising its count as well.
  const GLuint buffers[] = {jointBuffer, lineBuffer, uiBuffer, uiIndices};
  glDeleteBuffers(4, buffers);
  const GLuint vaos[] = {emptyVao, lineVao, uiVao};
  glDeleteVertexArrays(3, vaos);
  const GLuint samplers[] = {samplerRepeat, samplerRepeatMips, samplerClamp, samplerClampMips, samplerPanorama};
  glDeleteSamplers(5, samplers);
  const GLuint own[] = {whiteTexture, magentaTexture, blackCube, shadow.texture};
  glDeleteTextures(4, own);
  const GLuint fbos[] = {framebuffer, cubeFramebuffer, shadow.framebuffer};
  glDeleteFramebuffers(3, fbos);
  const GLuint rbs[] = {colorBuffer, depthBuffer};
  glDeleteRenderbuffers(2, rbs);
}

// Finds or builds the program for a kind and its flags. A build leaves the new program current,
// while a cached one is returned without being bound, so callers bind it themselves. After a
// failure the id stays unset, and callers must test it before drawing.
gl::Program& GlRenderer::Impl::program(glsl::ProgramKind kind, std::uint32_t flags) {
  // The kind sits above the 32 flag bits, so different pairs can't collide: kind 2 with flags 5
  // gives 0x200000005.
  const std::uint64_t key = (std::uint64_t{static_cast<std::uint8_t>(kind)} << 32) | flags;
  auto it = programs.find(key);
  if (it != programs.end()) return it->second;
  // The entry is made before compiling and stays if that fails, so a broken program is compiled
  // and logged once instead of at every draw.
  gl::Program& p = programs[key];
  const std::string name = glsl::programName(kind, flags);
  std::string fragment = glsl::fragmentSource(kind, flags);
  if (options.editFragmentShader) options.editFragmentShader(name, fragment);

  const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
  const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
  std::string problem = compileShader(vs, glsl::vertexSource(kind, flags));
  std::string stage = "vertex shader";
  if (problem.empty()) {
    problem = compileShader(fs, fragment);
    stage = "fragment shader";
  }
  GLuint id = 0;
  if (problem.empty()) {
    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      GLint length = 0;
      glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
      std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
      glGetProgramInfoLog(id, length, nullptr, info.data());
      info.resize(std::strlen(info.c_str()));
      problem = info.empty() ? "no linker log" : oneLine(info);
      stage = "link";
      glDeleteProgram(id);
      id = 0;
    }
  }
  // Attached shaders are only marked for deletion here and go away with the program; after a
  // failure they are freed at once, since the failed program has already been deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (!problem.empty()) {
    log.write("GL: program " + name + " failed (" + stage + "): " + problem + "; its draws are skipped");
    return p;
  }
  p.id = id;
  // glUniform1i acts on the current program, so it must be bound before the sampler units are set.
  // The units never change afterwards, so they are set once here.
  glUseProgram(id);
  const std::pair<const char*, int> units[] = {
      {"u_mainTex", glsl::kUnitMain},     {"u_normalMap", glsl::kUnitNormal}, {"u_emissionMap", glsl::kUnitEmission},
      {"u_shadowMap", glsl::kUnitShadow}, {"u_envCube", glsl::kUnitEnvCube},  {"u_envPanorama", glsl::kUnitEnvPanorama},
  };
  for (const auto& [uniform, unit] : units) {
    const GLint l = p.location(uniform);
    if (l >= 0) glUniform1i(l, unit);
  }
  const GLuint block = glGetUniformBlockIndex(id, "Joints");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, 0);
  return p;
}

// Returns the GPU copy of a mesh, uploading it when the id is new or the revision differs, or null
// when it can't be drawn. A hit costs a lookup; a changed revision is checked and uploaded whole.
gl::GpuMesh* GlRenderer::Impl::mesh(const MeshView& view) {
  if (!view.valid()) return nullptr;
  auto [it, fresh] = meshes.try_emplace(view.id);
  gl::GpuMesh& m = it->second;
  // Marked as used even when the mesh turns out invalid, so its entry, and with it the remembered
  // verdict, outlives collectUnused() while frames still ask for it.
  m.lastUsed = frameIndex;
  if (!fresh && m.revision == view.revision) return m.valid ? &m : nullptr;
  // Stored before the check, so that a bad revision is remembered as bad and not examined again on
  // every draw.
  m.revision = view.revision;
  const MeshData& d = *view.data;
  const std::string problem = meshProblem(d);
  m.valid = problem.empty();
  if (!m.valid) {
    reportOnce("mesh " + std::to_string(view.id) + "@" + std::to_string(view.revision),
               "GL: mesh " + std::to_string(view.id) + " is not drawn: " + problem);
    return nullptr;
  }
  // The names are made at the first valid upload and kept across revisions. An invalid revision in
  // between leaves them alone, and the next valid one fills them again.
  if (!m.vao) {
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.buffer);
    glGenBuffers(1, &m.indices);
  }
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.buffer);
  const std::size_t n = d.positions.size();
  const std::size_t bytes = n * sizeof(Vec3) + d.normals.size() * sizeof(Vec3) + d.uvs.size() * sizeof(Vec2) +
                            d.tangents.size() * sizeof(Vec4) + d.joints.size() * sizeof(d.joints[0]) +
                            d.weights.size() * sizeof(Vec4);
  // Allocates room for all the streams at once; uploadStream() then fills it piece by piece. The
  // sum has to list the same streams as the uploads below, or the last ones would run past the
  // end.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  // The vertex array may still have streams of the previous revision enabled. One that the new
  // data lacks would read stale offsets instead of the constant value set in
  // createSharedObjects().
  for (GLuint a = 0; a <= gl::kAttrWeights; ++a) glDisableVertexAttribArray(a);
  GLintptr offset = 0;
  // Records where a stream starts, so it must be called before uploadStream() moves offset on.
  // With 100 positions of 12 bytes, positions start at 0 and normals at 1200. Stride 0 means
  // tightly packed.
  auto attribute = [&](GLuint location, GLint size, std::size_t count) {
    if (count == 0) return;
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(offset));
  };
  attribute(gl::kAttrPosition, 3, n);
  uploadStream(d.positions, offset);
  attribute(gl::kAttrNormal, 3, d.normals.size());
  uploadStream(d.normals, offset);
  attribute(gl::kAttrUv, 2, d.uvs.size());
  uploadStream(d.uvs, offset);
  attribute(gl::kAttrTangent, 4, d.tangents.size());
  uploadStream(d.tangents, offset);
  if (!d.joints.empty()) {
    glEnableVertexAttribArray(gl::kAttrJoints);
    glVertexAttribIPointer(gl::kAttrJoints, 4, GL_UNSIGNED_SHORT, 0, reinterpret_cast<void*>(offset));
  }
  uploadStream(d.joints, offset);
  attribute(gl::kAttrWeights, 4, d.weights.size());
  uploadStream(d.weights, offset);
  // Bound while the vertex array is still bound, which is what makes it remember the index buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)),
               d.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);

  m.skinned = d.skinned();
  m.joints = 0;
  // The highest joint index used, plus one: a set of 0, 3, 7, 2 needs 8 matrices. Joints with zero
  // weight count as well, since the shader may still read their matrices.
  for (const auto& j : d.joints) {
    m.joints = std::max<std::size_t>(m.joints, std::size_t{*std::max_element(j.begin(), j.end())} + 1);
  }
  m.submeshes = d.submeshes;
  // A mesh without submeshes gets one that spans all its indices, so drawing code can count on at
  // least one.
  if (m.submeshes.empty()) m.submeshes.push_back({0, static_cast<std::uint32_t>(d.indices.size())});
  // meshProblem() has ruled out an empty position list, so front() exists. The box encloses the
  // positions as stored, without any skinning applied.
  Vec3 lo = d.positions.front();
  Vec3 hi = lo;
  for (const Vec3& p : d.positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  m.bounds.setMinMax(lo, hi);
  ++stats.meshUploads;
  return &m;
}

// Returns a texture name that can be bound in every case, magenta when the image is unusable. The
// optional mipmaps result tells whether the returned texture has mip levels, and is false for
// magenta. An upload leaves the texture bound on the active unit.
GLuint GlRenderer::Impl::texture(const ImageView& image, bool* mipmaps) {
  if (mipmaps) *mipmaps = false;
  auto [it, fresh] = textures.try_emplace(image.id);
  gl::GpuTexture& t = it->second;
  t.lastUsed = frameIndex;
  if (!fresh && t.revision == image.revision) {
    if (mipmaps) *mipmaps = t.mipmaps;
    return t.valid ? t.id : magentaTexture;
  }
  t.revision = image.revision;
  std::string problem;
  if (!image.pixels) {
    problem = "it has no pixels";
  } else if (image.width <= 0 || image.height <= 0 || image.width > maxTextureSize || image.height > maxTextureSize) {
    problem = "its size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is unusable";
  } else if (image.channels != 1 && image.channels != 3 && image.channels != 4) {
    problem = std::to_string(image.channels) + " bytes a pixel";
  }
  t.valid = problem.empty();
  if (!t.valid) {
    reportOnce("texture " + std::to_string(image.id) + "@" + std::to_string(image.revision),
               "GL: texture " + std::to_string(image.id) + " is drawn magenta: " + problem);
    return magentaTexture;
  }
  // A single channel lands in red; green and blue then sample as 0 and alpha as 1.
  const GLenum format = image.channels == 1 ? GL_RED : image.channels == 3 ? GL_RGB : GL_RGBA;
  const GLenum internal = image.channels == 1 ? GL_R8 : image.channels == 3 ? GL_RGB8 : GL_RGBA8;
  // Rows arrive without padding, while GL by default expects them to start at multiples of 4
  // bytes. A row of 5 RGB pixels has 15 bytes, and GL would step 16, skewing the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Compared with the last successful upload, since a refused image returns before these fields
  // change. If nothing differs, the existing storage is overwritten in place instead of being
  // allocated anew.
  const bool sameShape = t.id && t.width == image.width && t.height == image.height && t.channels == image.channels &&
                         t.mipmaps == image.mipmaps;
  if (!t.id) glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  if (sameShape) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, format, GL_UNSIGNED_BYTE, image.pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), image.width, image.height, 0, format, GL_UNSIGNED_BYTE,
                 image.pixels);
  }
  // Built from level 0, so it has to follow the upload, and is repeated after an in-place update
  // because the smaller levels would still show the old picture.
  if (image.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  t.width = image.width;
  t.height = image.height;
  t.channels = image.channels;
  t.mipmaps = image.mipmaps;
  if (mipmaps) *mipmaps = t.mipmaps;
  ++stats.textureUploads;
  return t.id;
}

// Returns the GPU cube, or null when the id is 0 or the cube is unusable. Without pixels in any
// face it is a render target of view.size; with pixels in some faces, all six must be supplied.
// Creating or uploading fills level 0 alone; sampleCube() adds the rest.
gl::GpuCube* GlRenderer::Impl::cube(const CubeView& view) {
  if (view.id == 0) return nullptr;
  auto [it, fresh] = cubes.try_emplace(view.id);
  gl::GpuCube& c = it->second;
  c.lastUsed = frameIndex;
  const bool gpuOnly = std::none_of(view.faces.begin(), view.faces.end(), [](const ImageView& f) { return f.pixels; });
  // A cube that only lives on the GPU keeps what was rendered into it while its size stays.
  if (!fresh && (c.revision == view.revision || (gpuOnly && c.valid && c.size == view.size))) {
    c.revision = view.revision;
    return c.valid ? &c : nullptr;
  }
  c.revision = view.revision;
  const std::string key = "cubemap " + std::to_string(view.id) + "@" + std::to_string(view.revision);
  const int size = gpuOnly ? view.size : view.faces[0].width;
  if (size <= 0 || size > maxCubeSize) {
    c.valid = false;
    reportOnce(key,
               "GL: cubemap " + std::to_string(view.id) + " is unusable: faces of " + std::to_string(size) + " pixels");
    return nullptr;
  }
  // Every face is checked before GL is touched, so a refused cube leaves no half-replaced texture.
  // GL needs six square faces of one size and format, or the cube is incomplete and can't be
  // sampled.
  if (!gpuOnly) {
    for (std::size_t f = 0; f < 6; ++f) {
      const ImageView& face = view.faces[f];
      if (!face.pixels || face.width != size || face.height != size || (face.channels != 3 && face.channels != 4) ||
          face.channels != view.faces[0].channels) {
        c.valid = false;
        reportOnce(key, "GL: cubemap " + std::to_string(view.id) + " is unusable: face " + std::to_string(f) +
                            " is not a " + std::to_string(size) + " x " + std::to_string(size) +
                            " image like the first");
        return nullptr;
      }
    }
  }
  if (!c.id) glGenTextures(1, &c.id);
  glBindTexture(GL_TEXTURE_CUBE_MAP, c.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> flipped;
  for (int f = 0; f < 6; ++f) {
    const auto target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f);
    if (gpuOnly) {
      glTexImage2D(target, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      continue;
    }
    // Cube faces have their first row at the top; images arrive bottom row first.
    const ImageView& face = view.faces[static_cast<std::size_t>(f)];
    const std::size_t row = static_cast<std::size_t>(size) * static_cast<std::size_t>(face.channels);
    flipped.resize(row * static_cast<std::size_t>(size));
    // Row y comes from row size - 1 - y: with 4 rows, the first one written is source row 3.
    for (int y = 0; y < size; ++y) {
      std::memcpy(flipped.data() + static_cast<std::size_t>(y) * row,
                  face.pixels + static_cast<std::size_t>(size - 1 - y) * row, row);
    }
    const GLenum format = face.channels == 3 ? GL_RGB : GL_RGBA;
    glTexImage2D(target, 0, face.channels == 3 ? GL_RGB8 : GL_RGBA8, size, size, 0, format, GL_UNSIGNED_BYTE,
                 flipped.data());
  }
  // One mip level a lookup: reflections pick their blur by level, and half the reads count on a
  // software rasteriser.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (gpuOnly) {
    // Black until something is rendered into it.
    GLint previous = 0;
    // The caller's framebuffer is put back afterwards, as a cube can first be asked for while
    // another target is bound. The scissor test and clear colour are not put back.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, cubeFramebuffer);
    // Clearing obeys the scissor rectangle; left on, it could leave part of a face with undefined
    // contents.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (int f = 0; f < 6; ++f) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                             static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), c.id, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  }
  c.size = size;
  c.valid = true;
  // sampleCube() builds the smaller levels when the cube is next sampled, so several changes
  // before that cost one build.
  c.mipsStale = true;
  ++stats.cubemapUploads;
  return &c;
}

// Gives a cube that can be bound in every case, with its highest mip level in maxLod. For a size
// of 200, log2 is about 7.64, floored to 7, which matches the chain 200, 100, 50, 25, 12, 6, 3, 1.
// The cube is left bound on the active unit.
GLuint GlRenderer::Impl::sampleCube(const CubeView& view, float* maxLod) {
  gl::GpuCube* c = cube(view);
  if (!c) {
    *maxLod = 0.0f;
    return blackCube;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, c->id);
  // The minifying filter set in cube() reads mip levels, so the chain must exist before the first
  // lookup.
  if (c->mipsStale) {
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    c->mipsStale = false;
  }
  *maxLod = std::floor(std::log2(static_cast<float>(c->size)));
  return c->id;
}

// Turns a panorama into a cubemap kept beside its texture, so lookups can choose a blur by mip
// level. It is drawn again when the panorama's revision or the face size changes. Redrawing
// restores the framebuffer but leaves depth test, blending, culling and scissor off, and the
// viewport, program, vertex array and active unit changed; callers must set what they need.
GLuint GlRenderer::Impl::panoramaCube(const ImageView& panorama, float* maxLod) {
  *maxLod = 0.0f;
  // Brings the texture up to date. The result is ignored because magenta comes back as an ordinary
  // name; the entry's valid flag is what tells a failure.
  texture(panorama);
  auto it = textures.find(panorama.id);
  if (it == textures.end() || !it->second.valid) return blackCube;
  gl::GpuTexture& t = it->second;
  // A quarter of the panorama's width a face keeps its detail around the horizon.
  int size = 16;
  while (size < t.width / 4 && size < 1024 && size < maxCubeSize) size *= 2;
  // The size doubles from 16 to at least a quarter of the width, within the limits: a width of
  // 2048 gives 512, and 3000 gives 1024, since 512 is below 750. Being a power of two, its log2 is
  // a whole number and needs no floor.
  if (t.cube && t.cubeRevision == t.revision && t.cubeSize == size) {
    *maxLod = std::log2(static_cast<float>(size));
    return t.cube;
  }
  gl::Program& p = program(glsl::ProgramKind::Sky, glsl::kEnvPanorama);
  if (!p.id) return blackCube;
  if (!t.cube) glGenTextures(1, &t.cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, t.cube);
  if (t.cubeSize != size) {
    for (int f = 0; f < 6; ++f) {
      glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, size, size, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
    }
    // One mip level a lookup: reflections pick their blur by level, and half the reads count on a
    // software rasteriser.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, cubeFramebuffer);
  // A depth buffer left on this shared framebuffer could be smaller than the face, and drawing is
  // limited to the area the attachments have in common.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, size, size);
  glUseProgram(p.id);
  glActiveTexture(GL_TEXTURE0 + glsl::kUnitEnvPanorama);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glBindSampler(glsl::kUnitEnvPanorama, samplerPanorama);
  // Fixed values for every panorama, so the cached cube does not depend on a material's tint or
  // rotation and the check above need not compare them.
  glUniform3f(p.location("u_envTint"), 1.0f, 1.0f, 1.0f);
  glUniform2f(p.location("u_envRotation"), 1.0f, 0.0f);
  // Each face seen from the centre as cube face cameras see it: along the face's axis, the
  // picture upside down (a face's first row is its top).
  const Vec3 forwards[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // The two vertical faces take a z axis as up, because an up vector parallel to the view
  // direction would give lookAt no usable basis.
  const Vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  // Ninety degrees at aspect 1 makes the six views meet edge to edge without gaps or overlap.
  const Mat4 projection =
      glm::scale(Mat4(1.0f), Vec3(1.0f, -1.0f, 1.0f)) * glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.1f, 10.0f);
  const Mat4 inverseProjection = glm::inverse(projection);
  glUniformMatrix4fv(p.location("u_inverseProjection"), 1, GL_FALSE, glm::value_ptr(inverseProjection));
  // No vertex arrays are enabled in it, so the three-vertex draws below read no buffers.
  glBindVertexArray(emptyVao);
  for (int f = 0; f < 6; ++f) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), t.cube, 0);
    // The eye is at the origin, so the rotation part is the whole view; its inverse takes view
    // directions back to the world.
    const glm::mat3 toWorld = glm::inverse(glm::mat3(glm::lookAtLH(Vec3(0.0f), forwards[f], ups[f])));
    glUniformMatrix3fv(p.location("u_inverseViewRotation"), 1, GL_FALSE, glm::value_ptr(toWorld));
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  // The active unit changed since the cube was first bound, so it is bound again here. The levels
  // come last because they derive from all six finished faces.
  glBindTexture(GL_TEXTURE_CUBE_MAP, t.cube);
  glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  // Recorded only once the cube is complete, so an early return above leaves the old values and
  // the next call tries again.
  t.cubeSize = size;
  t.cubeRevision = t.revision;
  *maxLod = std::log2(static_cast<float>(size));
  return t.cube;
}

// Frees what has not been asked for lately. With keepUnusedFrames at 600, a mesh last used in
// frame 100 stays through frame 700 and goes in 701. Names and pointers handed out earlier for a
// freed entry are dead afterwards. Something needed again later is uploaded as new.
void GlRenderer::Impl::collectUnused() {
  const std::uint64_t keep = options.keepUnusedFrames;
  auto stale = [&](std::uint64_t lastUsed) { return lastUsed + keep < frameIndex; };
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (stale(it->second.lastUsed)) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.buffer);
      glDeleteBuffers(1, &it->second.indices);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (stale(it->second.lastUsed)) {
      glDeleteTextures(1, &it->second.id);
      // The cube made from a panorama has no age of its own: panoramaCube() goes through
      // texture(), which keeps the shared entry fresh.
      glDeleteTextures(1, &it->second.cube);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = cubes.begin(); it != cubes.end();) {
    if (stale(it->second.lastUsed)) {
      glDeleteTextures(1, &it->second.id);
      it = cubes.erase(it);
    } else {
      ++it;
    }
  }
  // These count map entries, including those remembered as invalid.
  stats.residentMeshes = meshes.size();
  stats.residentTextures = textures.size();
  stats.residentCubemaps = cubes.size();
}

}  // namespace dolvik
