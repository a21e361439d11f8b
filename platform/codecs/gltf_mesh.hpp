#pragma once
// Meshes from glTF 2.0 files: binary (.glb) or JSON (.gltf, with its buffers embedded as data
// URIs or in plain files beside it). Every mesh of a file becomes one Mesh, each of its
// primitives one submesh, in order; "meshes/stove" is the first mesh of meshes/stove.glb and
// "meshes/stove#Door" its mesh named "Door". Only the meshes are read: the object tree comes
// from the templates, materials from the renderers' material slots (a primitive's submesh index
// is its material slot), and images are never decoded.
//
// Handedness. glTF is right-handed, y up, an asset's front facing +z (towards the viewer); the
// engine is left-handed, y up, a model's front facing -z (towards an unrotated camera). Reading
// mirrors z, so that a model faces the camera in both:
//   - positions and normals: (x, y, z) -> (x, y, -z);
//   - tangents: (x, y, z, w) -> (x, y, -z, w). The mirror alone would flip w, and turning v
//     upside down (below) flips it back;
//   - texture coordinates: (u, v) -> (u, 1 - v), since glTF's v = 0 is the image's top row and
//     the engine's its bottom row;
//   - inverse bind matrices: B -> S B S with S = diag(1, 1, -1, 1), the same mirror on both
//     sides of each bone's matrix;
//   - triangles keep their index order. Both systems draw a face's front counter-clockwise as
//     seen from in front of it: the mirror turns the face and the viewer that looks at it
//     alike, and an engine camera shows +x to the right and +y up as a glTF viewer does.
// The result is what the engine's meshes hold (platform/render/mesh.hpp).
//
// Skins. A mesh drawn by a skinned node takes the inverse bind matrices of the first node's
// skin that uses it: joint i of a vertex is bone i of the SkinnedMeshRenderer that draws it.
// Weights are made to sum to one.
//
// Safety. A file is read whole, at most kMaxGltfFileBytes; every count is checked against its
// limit and every accessor against its buffer before anything is allocated or read, so a
// damaged, truncated or hostile file is a ValueError naming it, never a crash. A .gltf file's
// external buffers must be plain file names in its own folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/render/mesh.hpp"

namespace dolvik {

class AssetDatabase;

inline constexpr std::uintmax_t kMaxGltfFileBytes = 64u << 20;
inline constexpr std::size_t kMaxGltfMeshes = 4096;
inline constexpr std::size_t kMaxGltfPrimitives = 256;  // of one mesh
inline constexpr std::size_t kMaxGltfJoints = 1024;     // of one skin
// Of all the meshes of a file together: primitives may share accessors, so that a small file
// could otherwise ask for many copies of the same vertices.
inline constexpr std::size_t kMaxGltfVertices = 1u << 22;
inline constexpr std::size_t kMaxGltfIndices = 3u << 22;
inline constexpr std::size_t kMaxGltfBones = 1u << 16;  // inverse bind matrices

struct GltfMesh {
  std::string name;  // the mesh's name in the file (may be empty)
  MeshData data;
};

// The meshes of a glTF file held in memory. `what` names the file in errors; `folder` is where
// a .gltf's external buffers are looked for (empty: none are allowed). Throws ValueError.
std::vector<GltfMesh> readGltfMeshes(std::span<const std::uint8_t> bytes, const std::string& what,
                                     const std::filesystem::path& folder = {});
// The meshes of a .glb or .gltf file. Throws ValueError naming the file.
std::vector<GltfMesh> loadGltfFile(const std::filesystem::path& file);

// Every mesh of one file, as the asset database caches it; the Mesh assets of its parts are
// taken from here, so a file is read once however many of its meshes are used.
class GltfMeshFile : public Asset {
 public:
  std::vector<std::shared_ptr<Mesh>> meshes;  // in the file's order, each named as in the file
  // The first mesh for an empty name, else the first of that name; null when there is none.
  [[nodiscard]] std::shared_ptr<Mesh> find(std::string_view meshName) const;
};

// Registers the Mesh asset kind (".glb", ".gltf", with a mesh name as the part) and the file
// kind behind it.
void registerGltfMeshKinds(AssetDatabase& assets);

}  // namespace dolvik
