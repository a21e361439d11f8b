/*
 * Builds small render frames from code, so that a test needs no assets: mesh makers produce
 * geometry, and a Scene stores it and fills in the RenderFrame handed to the renderer. The usual
 * path is mesh data into mesh(), a material from material(), then both into draw(), with a camera
 * and perhaps a sun beside them. Bulk data lives in deques, whose elements stay put as more are
 * added, and the frame's items refer to it; the Scene must therefore outlive any use of its frame.
 * The builders return references, so a test can adjust an item after it has been queued.
 */
#include "golden/frame_builder.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/resource_id.hpp"

namespace dolvik::golden {
namespace {

// The face of a box or a quad: centre, outward normal and up; counter-clockwise from outside.
void addFace(MeshData& m, Vec3 center, Vec3 normal, Vec3 up, float halfWidth, float halfHeight) {
  // Left-handed: looking along -normal with `up` up, right is up x forward.
  const Vec3 right = glm::cross(up, -normal);
  // `normal` and `up` must be unit length and at right angles, or the face comes out scaled or
  // skewed.
  const Vec3 r = right * halfWidth;
  const Vec3 u = up * halfHeight;
  // Taken before the corners are pushed, so the indices below refer to this face's own four
  // vertices. Faces share no vertices, which keeps a box's edges hard.
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  // For perpendicular unit vectors normal x right is -up, so the faces made here get -1; it tells
  // a shader which way the bitangent runs.
  const float handedness = glm::dot(glm::cross(normal, right), up) < 0.0f ? -1.0f : 1.0f;
  const Vec3 corners[4] = {center - r - u, center + r - u, center + r + u, center - r + u};
  const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    m.positions.push_back(corners[i]);
    m.normals.push_back(normal);
    m.uvs.push_back(uvs[i]);
    m.tangents.emplace_back(right, handedness);
  }
  // Two triangles, 0-1-2 and 0-2-3, sharing the diagonal from lower left to upper right.
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

MeshData quadMesh(float width, float height) {
  MeshData m;
  addFace(m, Vec3(0.0f), {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, width * 0.5f, height * 0.5f);
  m.computeBounds();
  return m;
}

// With +z as the face's up, right works out as +x: u grows along x and v along z.
MeshData floorMesh(float size) {
  MeshData m;
  addFace(m, Vec3(0.0f), {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, size * 0.5f, size * 0.5f);
  m.computeBounds();
  return m;
}

// Six separate faces make 24 vertices and 36 indices. The half sizes follow each face's own right
// and up: the x faces are h.z wide, and the top and bottom are h.z high.
MeshData boxMesh(Vec3 size) {
  MeshData m;
  const Vec3 h = size * 0.5f;
  addFace(m, {0, 0, -h.z}, {0, 0, -1}, {0, 1, 0}, h.x, h.y);
  addFace(m, {0, 0, h.z}, {0, 0, 1}, {0, 1, 0}, h.x, h.y);
  addFace(m, {-h.x, 0, 0}, {-1, 0, 0}, {0, 1, 0}, h.z, h.y);
  addFace(m, {h.x, 0, 0}, {1, 0, 0}, {0, 1, 0}, h.z, h.y);
  addFace(m, {0, h.y, 0}, {0, 1, 0}, {0, 0, 1}, h.x, h.z);
  addFace(m, {0, -h.y, 0}, {0, -1, 0}, {0, 0, -1}, h.x, h.z);
  m.computeBounds();
  return m;
}

// A grid of (rings + 1) x (segments + 1) vertices: 16 rings and 24 segments give 17 x 25 = 425.
// The last column repeats the first one's positions with u = 1, so a texture closes at the seam.
// Both counts divide, so neither may be zero.
MeshData sphereMesh(float radius, int rings, int segments) {
  MeshData m;
  constexpr float kPi = 3.14159265f;
  for (int r = 0; r <= rings; ++r) {
    const float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);  // from the top
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      m.positions.push_back(n * radius);
      m.normals.push_back(n);
      m.uvs.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                         1.0f - static_cast<float>(r) / static_cast<float>(rings));
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // Counter-clockwise from outside: in a left-handed frame the edges' cross product then
    // points inwards.
    const Vec3 cross = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // The sphere is centred on the origin, so the sum of the corners points outwards and shows
    // which way the triangle faces.
    const Vec3 out = m.positions[a] + m.positions[b] + m.positions[c];
    if (glm::dot(cross, out) > 0.0f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  };
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      // a and b lie next to each other on ring r, c and d below them on the next ring.
      const std::uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      // At a pole a whole ring falls on one point, so one triangle of each cell would have no
      // area; it is left out at the top here and at the bottom below.
      if (r != 0) triangle(a, b, c);
      if (r + 1 != static_cast<std::uint32_t>(rings)) triangle(b, d, c);
    }
  }
  m.computeBounds();
  return m;
}

// The capacities are limits for the references: a 33rd camera or line, a 257th draw or a 17th
// light would move the vector and leave earlier references dangling.
Scene::Scene(int width, int height) {
  // Room enough that the references the builders return stay valid in any test here.
  frame.cameras.reserve(32);
  frame.draws.reserve(256);
  frame.lines.reserve(32);
  frame.lights.reserve(16);
  frame.width = width;
  frame.height = height;
  frame.frame = 1;
}

// Each call takes a new id, so the same data passed twice counts as two meshes; reuse the returned
// view to share one.
MeshView Scene::mesh(MeshData data) {
  meshes_.push_back(std::move(data));
  return MeshView{nextResourceId(), 1, &meshes_.back()};
}

// Draws keep a pointer to the returned state, so changes made to it after draw() still show in the
// next render.
MaterialState& Scene::material(Color color, ShadingModel shading, BlendMode blend) {
  MaterialState& m = materials_.emplace_back();
  m.color = color;
  m.shading = shading;
  m.blend = blend;
  m.shader = shading == ShadingModel::Unlit ? "Unlit/Color" : "Standard";
  return m;
}

// `channels` must be 1 to 4, since a pixel is filled from the four values of a Color.
ImageView Scene::image(int w, int h, int channels, const std::function<Color(int, int)>& pixel, bool mipmaps) {
  std::vector<std::uint8_t>& px = pixels_.emplace_back(static_cast<std::size_t>(w * h * channels));
  // Clamped, then rounded to the nearest: 0.5 gives 127.5 and so 128.
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color c = pixel(x, y);
      const float values[4] = {c.r, c.g, c.b, c.a};
      std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * channels)];
      // A single channel holds the alpha, not the red.
      if (channels == 1) {
        p[0] = byte(c.a);
      } else {
        for (int i = 0; i < channels; ++i) p[i] = byte(values[i]);
      }
    }
  }
  ImageView v;
  v.id = nextResourceId();
  v.revision = 1;
  v.width = w;
  v.height = h;
  v.channels = channels;
  v.mipmaps = mipmaps;
  v.pixels = px.data();
  return v;
}

// The bounds are worked out once from `world`; a test that changes `world` later must set
// worldBounds again.
DrawItem& Scene::draw(const MeshView& m, const MaterialState& material, const Mat4& world, int layer) {
  DrawItem& d = frame.draws.emplace_back();
  d.mesh = m;
  d.material = &material;
  d.world = world;
  d.layer = layer;
  d.worldBounds = math::transformBounds(world, m.data->bounds);
  return d;
}

// The points are moved into the Scene first, so that the line refers to storage that lives as long
// as the frame.
LineItem& Scene::line(std::vector<Vec3> points, float widthPixels, Color color, int layer) {
  const std::vector<Vec3>& p = points_.emplace_back(std::move(points));
  LineItem& l = frame.lines.emplace_back();
  l.points = p;
  l.widthPixels = widthPixels;
  l.color = color;
  l.layer = layer;
  return l;
}

std::span<const Mat4> Scene::joints(std::vector<Mat4> matrices) { return joints_.emplace_back(std::move(matrices)); }

Mat4 lookAlong(Vec3 position, Vec3 forward, Vec3 up) { return glm::lookAtLH(position, position + forward, up); }

// Scales first, then moves, so `t` is not scaled.
Mat4 translateScale(Vec3 t, Vec3 s) { return glm::scale(glm::translate(Mat4(1.0f), t), s); }

namespace {
Rect orWhole(const Rect& r, const RenderFrame& f) {
  return r.width > 0 ? r : Rect{0, 0, static_cast<float>(f.width), static_cast<float>(f.height)};
}
// lookAtLH needs an up that is not parallel to the view. Within about 8 degrees of the vertical, z
// takes the place of y.
Vec3 upFor(Vec3 forward) {
  return std::abs(glm::normalize(forward).y) > 0.99f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(0.0f, 1.0f, 0.0f);
}
}  // namespace

// `fieldOfView` is vertical, in degrees. The projection is built here from the viewport and the
// near and far planes, so changing those on the returned camera does not update it.
CameraView& Scene::perspective(Vec3 position, Vec3 target, float fieldOfView, Rect viewport) {
  CameraView& c = frame.cameras.emplace_back();
  c.viewport = orWhole(viewport, frame);
  c.position = position;
  c.view = lookAlong(position, target - position, upFor(target - position));
  c.projection =
      glm::perspectiveLH_NO(glm::radians(fieldOfView), c.viewport.width / c.viewport.height, c.nearPlane, c.farPlane);
  return c;
}

CameraView& Scene::orthographic(Vec3 position, Vec3 target, float halfHeight, Rect viewport) {
  CameraView& c = frame.cameras.emplace_back();
  c.viewport = orWhole(viewport, frame);
  c.position = position;
  c.orthographic = true;
  c.view = lookAlong(position, target - position, upFor(target - position));
  // Keeps pixels square: a half height of 1 in a 64 x 32 viewport shows 2 units either side.
  const float halfWidth = halfHeight * c.viewport.width / c.viewport.height;
  c.projection = glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, c.nearPlane, c.farPlane);
  return c;
}

// `direction` is the way the light travels, so (0, -1, 0) shines straight down; it must not be
// zero, as it is normalised.
LightItem& Scene::sun(Vec3 direction, float intensity, bool shadows) {
  LightItem& l = frame.lights.emplace_back();
  l.kind = LightKind::Directional;
  l.direction = glm::normalize(direction);
  l.intensity = intensity;
  l.shadows = shadows;
  return l;
}

}  // namespace dolvik::golden
