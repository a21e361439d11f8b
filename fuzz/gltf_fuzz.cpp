// Any bytes into readGltfMeshes, as a .glb or a .gltf: meshes come out, or a ValueError;
// nothing else (a crash, a sanitizer report, another exception, a mesh whose streams or
// indices do not match its vertices).

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/value.hpp"
#include "platform/codecs/gltf_mesh.hpp"

namespace {

bool consistent(const dolvik::MeshData& d) {
  const std::size_t n = d.positions.size();
  auto stream = [n](std::size_t size) { return size == 0 || size == n; };
  if (!stream(d.normals.size()) || !stream(d.uvs.size()) || !stream(d.tangents.size()) || !stream(d.joints.size()) ||
      d.weights.size() != d.joints.size() || d.indices.size() % 3 != 0) {
    return false;
  }
  for (std::uint32_t i : d.indices) {
    if (i >= n) return false;
  }
  for (const auto& j : d.joints) {
    for (std::uint16_t b : j) {
      if (b >= d.inverseBindMatrices.size()) return false;
    }
  }
  std::size_t covered = 0;
  for (const auto& s : d.submeshes) {
    if (s.firstIndex != covered) return false;
    covered += s.indexCount;
  }
  return covered == d.indices.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // No folder: external buffers are refused, so the input alone is read.
    for (const auto& m : dolvik::readGltfMeshes(std::span<const std::uint8_t>(data, size), "fuzz input")) {
      if (!consistent(m.data)) __builtin_trap();
    }
  } catch (const dolvik::ValueError&) {
  }
  return 0;
}
