#pragma once
// Class-wide state of component types (`singleton`, `isBeingTracked`, `pays`, ...), held per
// running app so that a new app starts from the declared initial values.

#include <memory>
#include <typeindex>
#include <unordered_map>

#include "platform/core/object.hpp"

namespace dolvik {

class StaticsStore {
 public:
  template <class S>
  S& get() {
    auto it = slots_.find(std::type_index(typeid(S)));
    if (it == slots_.end()) {
      it = slots_.emplace(std::type_index(typeid(S)), std::make_unique<Slot<S>>()).first;
    }
    return static_cast<Slot<S>*>(it->second.get())->value;
  }

 private:
  struct SlotBase {
    virtual ~SlotBase() = default;
  };
  template <class S>
  struct Slot : SlotBase {
    S value{};
  };
  std::unordered_map<std::type_index, std::unique_ptr<SlotBase>> slots_;
};

}  // namespace dolvik
