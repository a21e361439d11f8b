#include "platform/render/mesh.hpp"

#include <atomic>

namespace dolvik {

std::uint64_t nextResourceId() {
  // Process-wide on purpose: GPU caches key on it, and two engines may share one context.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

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
