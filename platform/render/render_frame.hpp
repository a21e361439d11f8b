#pragma once
// The frame as plain data: what a render backend receives once a frame. Graphics fills it
// from the scene (cameras, renderers, lights, probes, canvases, the camera image); a backend
// draws or records it and never sees a component or the scene. Pointers and spans in a
// RenderFrame are valid only during the backend call that receives it.
//
// Conventions: world space is left-handed, y up; view matrices look down +z in view space
// (the engine's cameras), projections map to GL clip space (-1..1 depth). Screen pixels
// have their origin at the bottom left. Colours are linear 0..1 floats, not premultiplied.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.hpp"

namespace dolvik {

struct MeshData;

// Pixels of a texture: rows bottom to top, tightly packed, 1 (alpha or grey: glyph atlases),
// 3 (RGB) or 4 (RGBA) bytes a pixel.
// `id` is unique for the life of the process (never 0); `revision` changes whenever the
// pixels or the size change, so a backend uploads again only then.
struct ImageView {
  std::uint64_t id = 0;
  std::uint64_t revision = 0;
  int width = 0;
  int height = 0;
  int channels = 4;
  bool mipmaps = false;
  const std::uint8_t* pixels = nullptr;
  [[nodiscard]] bool valid() const { return id != 0 && pixels && width > 0 && height > 0; }
};

// The six faces of a cube texture, in the order +x, -x, +y, -y, +z, -z.
struct CubeView {
  std::uint64_t id = 0;
  std::uint64_t revision = 0;
  int size = 0;  // of one face
  // Empty faces: the cubemap only exists on the GPU (it is rendered into).
  std::array<ImageView, 6> faces{};
};

struct MeshView {
  std::uint64_t id = 0;
  std::uint64_t revision = 0;
  const MeshData* data = nullptr;
  [[nodiscard]] bool valid() const { return id != 0 && data; }
};

struct TextureSlot {
  ImageView image;          // invalid: no texture
  Vec2 tiling{1.0f, 1.0f};  // uv * tiling + offset
  Vec2 offset{0.0f, 0.0f};
};

enum class BlendMode : std::uint8_t {
  Opaque,
  Cutout,       // alpha test at `alphaCutoff`
  Transparent,  // alpha blending, drawn after opaque geometry, back to front
  Additive,     // emissive effects (flames): added to what is below
};

enum class ShadingModel : std::uint8_t {
  Lit,    // metallic/smoothness with the lights, ambient and reflections
  Unlit,  // colour times texture
  Sky,    // a sky material drawn as background (panorama or cubemap)
};

struct MaterialState {
  std::string shader;  // the material's shader name, for a backend's own variants
  ShadingModel shading = ShadingModel::Lit;
  BlendMode blend = BlendMode::Opaque;
  bool doubleSided = false;
  Color color = Color::white();     // "_Color"
  TextureSlot mainTexture;          // "_MainTex"
  float metallic = 0.0f;            // "_Metallic"
  float smoothness = 0.5f;          // "_Glossiness"
  TextureSlot normalMap;            // "_BumpMap"
  float normalScale = 1.0f;         // "_BumpScale"
  Color emission = Color::black();  // "_EmissionColor" (rgb, may exceed 1)
  TextureSlot emissionMap;          // "_EmissionMap"
  float alphaCutoff = 0.5f;         // "_Cutoff"
  // Every named property, for what a backend draws beyond the above (the sky's "_Tex",
  // "_Rotation", "_Exposure", a flame's "_Speed"...).
  std::vector<std::pair<std::string, float>> floats;
  std::vector<std::pair<std::string, Vec4>> vectors;  // colours too
  std::vector<std::pair<std::string, TextureSlot>> textures;
  std::vector<std::pair<std::string, CubeView>> cubes;
  std::uint64_t revision = 0;  // changes with any of the above; a backend may cache on it
};

struct DrawItem {
  MeshView mesh;
  std::uint32_t submesh = 0;  // index into the mesh's submeshes (0 when it has none)
  const MaterialState* material = nullptr;
  Mat4 world{1.0f};  // identity for a skinned draw: its joint matrices are in world space
  int layer = 0;     // the object's layer, culled by each camera's mask
  bool castShadows = true;
  bool receiveShadows = true;
  Bounds worldBounds;                   // for culling and sorting
  std::span<const Mat4> jointMatrices;  // skinned: bone world matrix * inverse bind, per joint
  int reflectionProbe = -1;             // index into RenderFrame::probes, or -1: the scene's
  // The renderer it comes from, the same from frame to frame while it lives (items of one
  // renderer's material slots share it): a key for a backend's own per-object data, never
  // dereferenced.
  const void* source = nullptr;
};

// A polyline in world space drawn with a constant width in pixels (dimension lines).
struct LineItem {
  std::span<const Vec3> points;
  bool loop = false;
  float widthPixels = 2.0f;
  Color color = Color::white();
  int layer = 0;
};

enum class RenderTargetKind : std::uint8_t { Screen, CubemapFace };

// A CubemapFace camera sits at the capture point, looks along the face's axis (+x, -x, +y,
// -y, +z, -z) with +y up for the four side faces, -z up for +y and +z up for -y, and its
// projection (90 degrees, square) flips y: a cube face's first row is its top, so that
// sampling the cubemap with a world direction finds what the face saw. The flip mirrors the
// winding: front faces are clockwise on screen in these cameras.
struct CameraView {
  Mat4 view{1.0f};        // world to view
  Mat4 projection{1.0f};  // view to clip
  Vec3 position{0.0f};
  Rect viewport;  // pixels of the target
  enum class Clear : std::uint8_t { Sky, Solid, Depth, Nothing } clear = Clear::Sky;
  Color background = Color::black();
  std::int32_t cullingMask = -1;
  bool orthographic = false;
  float nearPlane = 0.3f;
  float farPlane = 1000.0f;
  RenderTargetKind target = RenderTargetKind::Screen;
  CubeView cubemap;  // CubemapFace: the cubemap rendered into
  int face = 0;      // CubemapFace: 0..5
  // The device camera's picture behind everything this camera draws (AR, gyroscope view).
  ImageView backgroundImage;
  // The camera it comes from (its six faces share it), the same from frame to frame while it
  // lives: a key for a backend's own per-camera data, never dereferenced.
  const void* source = nullptr;
};

enum class LightKind : std::uint8_t { Directional, Point, Spot };

struct LightItem {
  LightKind kind = LightKind::Directional;
  Vec3 position{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  // where the light shines (directional, spot)
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;
  float spotAngle = 30.0f;  // full cone, degrees
  std::int32_t cullingMask = -1;
  bool shadows = false;  // the sun casts shadows onto receivers
};

struct ProbeItem {
  Vec3 center{0.0f};
  Vec3 size{10.0f};
  float intensity = 1.0f;
  CubeView cubemap;
};

struct SkyState {
  const MaterialState* material = nullptr;  // null: no sky (clear colour black)
  CubeView reflection;                      // custom reflection cubemap; invalid: reflect the sky
  float reflectionIntensity = 1.0f;
  Color ambient{0.212f, 0.227f, 0.259f, 1.0f};
};

// -- The interface, drawn after the 3D content of every camera, canvas by canvas.

struct TextRun {
  std::string_view text;  // UTF-8
  int fontSize = 14;      // pixels at the canvas's scale
  // 0..8: upper left, upper centre, upper right, middle..., lower... (as TextAnchor)
  int alignment = 0;
  bool wrap = true;
  float lineSpacing = 1.0f;
};

struct UIItem {
  Rect rect;                     // screen pixels, origin bottom left
  Color color = Color::white();  // tint and group alpha already applied
  ImageView sprite;              // invalid: a plain rectangle of `color`
  Rect spriteRect;               // pixels in the sprite's texture
  float fill = 1.0f;             // horizontal fill amount, 0..1
  bool hasText = false;
  TextRun text;  // when hasText: drawn in `color` inside `rect`
  Rect clip;     // screen pixels; width 0: no clipping
};

struct CanvasItems {
  int sortingOrder = 0;
  std::vector<UIItem> items;  // back to front
};

struct RenderFrame {
  std::uint64_t frame = 0;
  int width = 0;  // screen pixels
  int height = 0;
  std::vector<CameraView> cameras;  // in drawing order
  std::vector<DrawItem> draws;
  std::vector<LineItem> lines;
  std::vector<LightItem> lights;
  std::vector<ProbeItem> probes;
  SkyState sky;
  std::vector<CanvasItems> canvases;  // in drawing order, each after every camera
};

}  // namespace dolvik
