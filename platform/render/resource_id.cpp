#include "platform/render/resource_id.hpp"

#include <atomic>

namespace dolvik {

std::uint64_t nextResourceId() {
  // Process-wide on purpose: GPU caches key on it, and two engines may share one context.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace dolvik
