#pragma once
// Registries of live objects (enabled cameras, colliders, sound sources): weak references
// added once, removed with any that have died meanwhile.

#include <algorithm>
#include <vector>

#include "platform/core/object.hpp"

namespace dolvik {

template <class T>
void addUnique(std::vector<Ref<T>>& list, T& item) {
  if (std::find(list.begin(), list.end(), &item) == list.end()) list.emplace_back(&item);
}

template <class T>
void removeAndPrune(std::vector<Ref<T>>& list, T& item) {
  std::erase_if(list, [&](const Ref<T>& r) { return r.get() == &item || !r; });
}

}  // namespace dolvik
