#pragma once
// The GL renderer's state, shared by its source files (resources, frame passes, interface).

#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_renderer.hpp"
#include "platform/gl/gl_shaders.hpp"
#include "platform/render/mesh.hpp"
#include "platform/text/text_layout.hpp"

namespace dolvik {
namespace gl {

// Vertex attribute locations of meshes (the mesh vertex shader's).
inline constexpr GLuint kAttrPosition = 0;
inline constexpr GLuint kAttrNormal = 1;
inline constexpr GLuint kAttrUv = 2;
inline constexpr GLuint kAttrTangent = 3;
inline constexpr GLuint kAttrJoints = 4;
inline constexpr GLuint kAttrWeights = 5;

struct Program {
  GLuint id = 0;  // 0: failed to build, draws that need it are skipped
  std::unordered_map<const char*, GLint> locations;
  GLint location(const char* name);
};

struct GpuMesh {
  GLuint vao = 0;
  GLuint buffer = 0;  // every stream, one after the other
  GLuint indices = 0;
  std::uint64_t revision = 0;
  std::uint64_t lastUsed = 0;
  bool valid = false;  // false: reported and never drawn (until the next revision)
  bool skinned = false;
  std::size_t joints = 0;
  std::vector<Submesh> submeshes;
  Bounds bounds;  // of the positions
};

struct GpuTexture {
  GLuint id = 0;
  std::uint64_t revision = 0;
  std::uint64_t lastUsed = 0;
  int width = 0;
  int height = 0;
  int channels = 0;
  bool mipmaps = false;
  bool valid = false;  // false: reported, sampled as the magenta texture
  // A sky panorama's cubemap, made on the GPU: one lookup where the panorama takes two
  // inverse trigonometric functions a pixel.
  GLuint cube = 0;
  int cubeSize = 0;
  std::uint64_t cubeRevision = 0;
};

struct GpuCube {
  GLuint id = 0;
  std::uint64_t revision = 0;
  std::uint64_t lastUsed = 0;
  int size = 0;
  bool valid = false;
  bool mipsStale = false;  // rendered into since its mipmaps were made
};

struct Frustum {
  std::array<Vec4, 6> planes{};
  [[nodiscard]] bool intersects(const Bounds& b) const;
};

// What a camera's draws need of it.
struct CameraState {
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Mat4 viewProjection{1.0f};
  Vec3 position{0.0f};
  Vec3 forward{0.0f, 0.0f, 1.0f};
  bool orthographic = false;
  bool mirrored = false;  // the projection mirrors the picture: front faces turn clockwise
  bool flippedY = false;  // upside down (cubemap faces)
  int viewportWidth = 1;
  int viewportHeight = 1;
  std::int32_t cullingMask = -1;
};

// Where reflections and the sky come from.
struct Environment {
  std::uint32_t flags = 0;  // glsl::kEnvCube, glsl::kEnvPanorama or neither (gradient)
  GLuint texture = 0;
  float maxLod = 0.0f;
  float intensity = 1.0f;
  Vec3 tint{1.0f};
  Vec2 rotation{1.0f, 0.0f};  // cosine, sine
  Vec3 sky{0.0f};
  Vec3 ground{0.0f};
};

struct Sun {
  bool present = false;
  Vec3 direction{0.0f, -1.0f, 0.0f};
  Vec3 color{0.0f};
  std::int32_t cullingMask = -1;
  bool shadows = false;
};

struct ShadowMap {
  GLuint texture = 0;
  GLuint framebuffer = 0;
  int size = 0;
  bool ready = false;       // drawn for the current camera
  std::uint64_t frame = 0;  // when drawn, for the mask below
  std::int32_t mask = 0;
  Mat4 matrix{1.0f};
  float normalOffset = 0.0f;
  std::uint64_t signature = 0;  // of the casters and the light it was drawn from
};

struct QueuedDraw {
  const DrawItem* item = nullptr;
  GpuMesh* mesh = nullptr;
  float distance = 0.0f;
};

struct UiVertex {
  float x, y, u, v;
  std::uint8_t r, g, b, a;
  float mode;
};

struct CachedText {
  std::vector<GlyphQuad> quads;
  std::uint64_t atlasRevision = 0;  // the quads' uv hold for the atlas at this revision only
  std::uint64_t usedInFrame = 0;
};

// Consecutive UI quads with one texture and one clip.
struct UiBatch {
  GLuint texture = 0;
  GLuint sampler = 0;
  bool clipped = false;
  std::array<GLint, 4> scissor{};
  std::size_t firstQuad = 0;
  std::size_t quads = 0;
  bool usesAtlas = false;
};

}  // namespace gl

struct GlRenderer::Impl {
  Impl(std::unique_ptr<GlContext> c, LineLog& l, GlRendererOptions o);
  ~Impl();

  std::unique_ptr<GlContext> context;
  LineLog& log;
  GlRendererOptions options;
  std::string description;
  GlRendererStats stats;
  std::uint64_t frameIndex = 0;
  GLint maxTextureSize = 2048;
  GLint maxCubeSize = 2048;

  // The frame's own target.
  GLuint framebuffer = 0;
  GLuint colorBuffer = 0;
  GLuint depthBuffer = 0;
  int width = 0;
  int height = 0;
  bool hasFrame = false;

  // Cubemap faces as targets: one framebuffer, a depth buffer per face size.
  GLuint cubeFramebuffer = 0;
  std::map<int, GLuint> cubeDepthBuffers;

  std::map<std::uint64_t, gl::Program> programs;
  std::unordered_map<std::uint64_t, gl::GpuMesh> meshes;
  std::unordered_map<std::uint64_t, gl::GpuTexture> textures;
  std::unordered_map<std::uint64_t, gl::GpuCube> cubes;
  std::set<std::string> reported;

  // Shared objects.
  GLuint emptyVao = 0;  // for full-screen triangles made from gl_VertexID
  GLuint jointBuffer = 0;
  GLuint lineVao = 0;
  GLuint lineBuffer = 0;
  GLuint uiVao = 0;
  GLuint uiBuffer = 0;
  GLuint uiIndices = 0;
  std::size_t uiQuadCapacity = 0;
  GLuint samplerRepeat = 0;
  GLuint samplerRepeatMips = 0;
  GLuint samplerClamp = 0;
  GLuint samplerClampMips = 0;
  GLuint samplerPanorama = 0;
  GLuint whiteTexture = 0;
  GLuint magentaTexture = 0;
  GLuint blackCube = 0;
  gl::ShadowMap shadow;

  // Per frame.
  const RenderFrame* frame = nullptr;
  gl::Sun sun;
  std::vector<const LightItem*> lights;
  gl::Environment skyLook;              // the sky as drawn behind a camera's content
  gl::Environment sceneEnvironment;     // what reflections show without a probe
  const CubeView* sceneCube = nullptr;  // its cubemap, if it is one
  std::uint64_t targetCube = 0;         // the cubemap a camera is drawing into, 0: none
  std::vector<gl::QueuedDraw> opaque;
  std::vector<gl::QueuedDraw> blended;
  std::vector<float> lineVertices;
  std::vector<gl::UiVertex> uiVertices;
  std::vector<gl::UiBatch> uiBatches;

  // UI text.
  std::unique_ptr<TextLayout> text;
  bool textUnavailable = false;
  std::unordered_map<std::string, gl::CachedText> textCache;

  // Writes a line once for each distinct key.
  void reportOnce(const std::string& key, const std::string& line);

  // Resources (gl_resources.cpp).
  void createSharedObjects();
  void destroyAll();
  gl::Program& program(glsl::ProgramKind kind, std::uint32_t flags);
  gl::GpuMesh* mesh(const MeshView& view);
  // The texture to sample for an image: its GPU copy, magenta when it is unusable.
  GLuint texture(const ImageView& image, bool* mipmaps = nullptr);
  gl::GpuCube* cube(const CubeView& view);
  // The cubemap of an equirectangular panorama, made again when the panorama changes.
  GLuint panoramaCube(const ImageView& panorama, float* maxLod);
  // A cube for sampling: mipmaps made if it was rendered into since.
  GLuint sampleCube(const CubeView& view, float* maxLod);
  void collectUnused();

  // The frame (gl_renderer.cpp).
  void ensureFramebuffer(int w, int h);
  bool begin();
  void finish();
  void prepareFrame(const RenderFrame& f);
  bool renderCamera(const CameraView& camera);
  void renderShadowMap(std::int32_t mask);
  void drawQueue(const std::vector<gl::QueuedDraw>& queue, const gl::CameraState& cam, bool blendedPass);
  bool drawItem(const DrawItem& item, gl::GpuMesh& mesh, const gl::CameraState& cam);
  void drawSky(const gl::CameraState& cam);
  void drawLines(const gl::CameraState& cam);
  void drawBackgroundImage(const ImageView& image, const gl::CameraState& cam);
  gl::Environment skyEnvironment(const MaterialState* material);
  gl::Environment environmentFor(const DrawItem& item);
  void setEnvironment(gl::Program& p, const gl::Environment& env);

  // The interface (gl_ui.cpp).
  void renderCanvases();
  void addUiQuad(const Rect& screen, const Rect& uv, const Color& color, float mode, GLuint texture, GLuint sampler,
                 const gl::UiBatch& clip, bool atlas);
  void flushUi();
  const std::vector<GlyphQuad>* layoutText(const UIItem& item);
};

}  // namespace dolvik
