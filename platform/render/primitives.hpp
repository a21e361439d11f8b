#pragma once
// The built-in meshes that renderers name instead of a mesh asset:
//   "cube"    1 x 1 x 1 m, centred on the origin
//   "sphere"  1 m across, centred on the origin
//   "plane"   10 x 10 m in x and z, facing up (+y)
//   "quad"    1 x 1 m in x and y, facing an unrotated camera in front of it (-z)
// Each has positions, normals, uvs (v = 0 at the image's bottom row) and one submesh, its
// triangles counter-clockwise seen from the front; the bounds are MeshRenderer::primitiveBounds.

#include <optional>
#include <string_view>

#include "platform/render/mesh.hpp"

namespace dolvik {

// The geometry of a built-in mesh; nothing for any other name.
[[nodiscard]] std::optional<MeshData> primitiveMeshData(std::string_view name);

}  // namespace dolvik
