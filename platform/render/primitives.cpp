#include "platform/render/primitives.hpp"

#include <cmath>
#include <numbers>

namespace dolvik {

namespace {

// A flat grid of cells x cells facing `normal`, with `up` as the viewer's up and its right
// derived from both (left-handed: right = normal x up seen from the front).
void addFace(MeshData& m, Vec3 center, Vec3 normal, Vec3 up, float width, float height, int cells) {
  const Vec3 right = glm::cross(normal, up);
  const auto first = static_cast<std::uint32_t>(m.positions.size());
  const auto n = static_cast<std::uint32_t>(cells);
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n);
      const float v = static_cast<float>(j) / static_cast<float>(n);
      m.positions.push_back(center + right * ((u - 0.5f) * width) + up * ((v - 0.5f) * height));
      m.normals.push_back(normal);
      m.uvs.emplace_back(u, v);
    }
  }
  const std::uint32_t row = n + 1;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = first + j * row + i, b = a + 1, c = b + row, d = a + row;
      m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    }
  }
}

MeshData cube() {
  MeshData m;
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  addFace(m, x * 0.5f, x, y, 1, 1, 1);
  addFace(m, -x * 0.5f, -x, y, 1, 1, 1);
  addFace(m, y * 0.5f, y, z, 1, 1, 1);
  addFace(m, -y * 0.5f, -y, -z, 1, 1, 1);
  addFace(m, z * 0.5f, z, y, 1, 1, 1);
  addFace(m, -z * 0.5f, -z, y, 1, 1, 1);
  return m;
}

// Rings from the bottom pole to the top one, segments starting in front (-z) and turning
// towards +x, so that seen from outside a segment's right neighbour is its next one.
MeshData sphere() {
  constexpr int kSegments = 32;
  constexpr int kRings = 16;
  constexpr float kRadius = 0.5f;
  MeshData m;
  for (int r = 0; r <= kRings; ++r) {
    const float theta = std::numbers::pi_v<float> * static_cast<float>(r) / kRings;
    const float ring = std::sin(theta) * kRadius;
    const float y = -std::cos(theta) * kRadius;
    for (int s = 0; s <= kSegments; ++s) {
      const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / kSegments;
      const Vec3 p{ring * std::sin(phi), y, -ring * std::cos(phi)};
      m.positions.push_back(p);
      m.normals.push_back(
          glm::normalize(Vec3{std::sin(theta) * std::sin(phi), -std::cos(theta), -std::sin(theta) * std::cos(phi)}));
      m.uvs.emplace_back(static_cast<float>(s) / kSegments, static_cast<float>(r) / kRings);
    }
  }
  constexpr auto row = static_cast<std::uint32_t>(kSegments + 1);
  for (std::uint32_t r = 0; r < kRings; ++r) {
    for (std::uint32_t s = 0; s < kSegments; ++s) {
      const std::uint32_t a = r * row + s, b = a + 1, c = b + row, d = a + row;
      // The triangles that would collapse onto a pole are left out.
      if (r != 0) m.indices.insert(m.indices.end(), {a, b, c});
      if (r != kRings - 1) m.indices.insert(m.indices.end(), {a, c, d});
    }
  }
  return m;
}

}  // namespace

std::optional<MeshData> primitiveMeshData(std::string_view name) {
  MeshData m;
  // The bounds are set, not computed, so that round-off in the sphere cannot make them differ
  // from the renderer's.
  if (name == "cube") {
    m = cube();
    m.bounds = Bounds(Vec3{0}, Vec3{1});
  } else if (name == "sphere") {
    m = sphere();
    m.bounds = Bounds(Vec3{0}, Vec3{1});
  } else if (name == "plane") {
    addFace(m, Vec3{0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, 10, 10, 10);
    m.bounds = Bounds(Vec3{0}, Vec3{10, 0, 10});
  } else if (name == "quad") {
    addFace(m, Vec3{0}, Vec3{0, 0, -1}, Vec3{0, 1, 0}, 1, 1, 1);
    m.bounds = Bounds(Vec3{0}, Vec3{1, 1, 0});
  } else {
    return std::nullopt;
  }
  return m;
}

}  // namespace dolvik
