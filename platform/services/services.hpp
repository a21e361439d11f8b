#pragma once
// The platform's services (preferences, HTTP, dialogs, tracking, speech, ...), each behind an
// interface named by kind. A backend provides the implementations; components look them up.
//
//   engine.services().provide<PreferenceStore>(std::make_shared<SqlitePreferences>(...));
//   if (auto* prefs = engine.services().find<PreferenceStore>()) prefs->setInt("pro", 1);

#include <memory>
#include <typeindex>
#include <unordered_map>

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

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace dolvik
