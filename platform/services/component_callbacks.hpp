#pragma once
// Callbacks that components hang on a service's events (the tracking SDK's, the cloud
// transcription's). Each belongs to a component and is dropped once that component is
// destroyed, so that a service never calls into freed code. What a callback throws is
// diagnosed on its component's engine; the others still run.
//
//   ComponentCallbacks<const std::string&> replies_;
//   replies_.add(id, owner, [](const std::string& json) { ... });
//   replies_.call("transcription", /*once=*/false, json);

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"

namespace dolvik {

// Diagnoses on the owner's engine that its callback for `what` threw.
void reportCallbackError(Component& owner, std::string_view what, const char* error);

template <class... A>
class ComponentCallbacks {
 public:
  using Id = std::uint64_t;
  using Fn = std::function<void(A...)>;

  void add(Id id, Component& owner, Fn fn) {
    entries_.push_back({id, Ref<Component>(&owner), std::make_shared<Fn>(std::move(fn))});
  }
  bool remove(Id id) {
    return std::erase_if(entries_, [id](const Entry& e) { return e.id == id; }) > 0;
  }
  [[nodiscard]] bool contains(Id id) const {
    for (const auto& e : entries_) {
      if (e.id == id) return true;
    }
    return false;
  }
  // Live callbacks.
  [[nodiscard]] std::size_t size() const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.owner ? 1 : 0;
    return n;
  }

  // Calls every callback present when the call began and still registered when its turn
  // comes; with `once`, each of them is removed after its call.
  void call(std::string_view what, bool once, A... args) {
    std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& e : snapshot) {
      Component* owner = e.owner.get();
      if (!owner || !contains(e.id)) continue;
      if (once) remove(e.id);
      try {
        (*e.fn)(args...);
      } catch (const std::exception& ex) {
        reportCallbackError(*owner, what, ex.what());
      }
    }
  }

 private:
  struct Entry {
    Id id = 0;
    Ref<Component> owner;
    std::shared_ptr<Fn> fn;  // shared: a call runs from a snapshot that survives removals
  };
  std::vector<Entry> entries_;
};

}  // namespace dolvik
