#pragma once
// The platform's services (preferences, HTTP, dialogs, tracking, speech, ...), each behind an
// interface named by kind. A backend provides the implementations; components look them up.
//
//   engine.services().provide<PreferenceStore>(std::make_shared<SqlitePreferenceStore>(...));
//   if (auto* prefs = engine.services().find<PreferenceStore>()) prefs->setInt("pro", 1);
//
// Replies and events of services reach components on the main thread, between frames: each
// frame pumps every service right after the scene changes and before input.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace dolvik {

class Services {
 public:
  template <class I>
  void provide(std::shared_ptr<I> impl) {
    slots_[std::type_index(typeid(I))] = std::static_pointer_cast<void>(std::move(impl));
  }
  template <class I>
  [[nodiscard]] I* find() const {
    auto it = slots_.find(std::type_index(typeid(I)));
    return it == slots_.end() ? nullptr : static_cast<I*>(it->second.get());
  }
  template <class I>
  [[nodiscard]] std::shared_ptr<I> shared() const {
    auto it = slots_.find(std::type_index(typeid(I)));
    return it == slots_.end() ? nullptr : std::static_pointer_cast<I>(it->second);
  }

  // Work a service does on the main thread once per frame: delivering replies, advancing
  // transfers. Pumps run in the order they were added.
  void addPump(std::function<void()> pump) { pumps_.push_back(std::move(pump)); }
  void pump() {
    for (std::size_t i = 0; i < pumps_.size(); ++i) pumps_[i]();
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
  std::vector<std::function<void()>> pumps_;
};

}  // namespace dolvik
