#pragma once
// Triangle meshes: vertex streams, 32-bit indices split into submeshes (one per material slot),
// and for skinned meshes the joints, weights and inverse bind matrices of their bones.
//
// A mesh carries an identity, unique for the life of the process, and a revision that every
// change of its data must bump (markChanged), so that a GPU backend uploads each mesh once and
// again only after it changed.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/core/math.hpp"
#include "platform/render/resource_id.hpp"

namespace dolvik {

struct Submesh {
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
};

struct MeshData {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;                         // empty, or one per position
  std::vector<Vec2> uvs;                             // empty, or one per position; v = 0 at the image's bottom row
  std::vector<Vec4> tangents;                        // empty, or one per position (w: handedness)
  std::vector<std::array<std::uint16_t, 4>> joints;  // skinned: indices into the bones
  std::vector<Vec4> weights;                         // skinned: one per position, summing to 1
  std::vector<Mat4> inverseBindMatrices;             // skinned: one per bone
  std::vector<std::uint32_t> indices;                // triangles, counter-clockwise seen from the front
  std::vector<Submesh> submeshes;                    // empty: one submesh of every index
  Bounds bounds;                                     // of the positions

  [[nodiscard]] bool skinned() const { return !joints.empty(); }
  // Recomputes bounds from the positions.
  void computeBounds();
};

// A mesh asset ("meshes/stove" is the first mesh of meshes/stove.glb, "meshes/stove#Door" its
// mesh named "Door"), or geometry made in code (the built-in primitives), shared by the
// renderers that use it.
class Mesh : public Asset {
 public:
  Mesh() : id_(nextResourceId()) {}
  explicit Mesh(MeshData data) : data_(std::move(data)), id_(nextResourceId()) {}
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  [[nodiscard]] const MeshData& data() const { return data_; }
  // Changing the data bumps the revision.
  MeshData& edit() {
    ++revision_;
    return data_;
  }
  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] std::uint64_t revision() const { return revision_; }

 private:
  MeshData data_;
  std::uint64_t id_;
  std::uint64_t revision_ = 1;
};

}  // namespace dolvik
