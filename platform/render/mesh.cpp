/*
 * Fits a mesh's bounds, built from centre and full size, to its positions, resetting them when
 * empty.
 */
#include "platform/render/mesh.hpp"

namespace dolvik {

void MeshData::computeBounds() {
  if (positions.empty()) {
    bounds = Bounds{};
    return;
  }
  Vec3 lo = positions.front();
  Vec3 hi = lo;
  for (const Vec3& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  bounds = Bounds((lo + hi) * 0.5f, hi - lo);
}

}  // namespace dolvik
