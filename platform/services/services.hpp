#pragma once
// The platform's services (preferences, HTTP, dialogs, tracking, speech, ...), each behind an
// interface named by kind. A backend provides the implementations; components look them up.
//
//   engine.services().provide<PreferenceStore>(std::make_shared<SqlitePreferenceStore>(...));
//
// One policy for a service the platform lacks, chosen at each call site:
// - requiredService<I>(engine): the caller cannot do its work without it. When the platform
//   has none, the engine's diagnostics name the service (once per service and app), and the
//   caller gets null and leaves its work undone.
// - optionalService<I>(engine): the caller has a way without it, which its call site states.
//
//   if (auto* opener = requiredService<UrlOpener>(engine())) opener->open(url);
//   // Without a text lookup the labels are their keys.
//   const TextLookup* lookup = optionalService<TextLookup>(engine());
//
// Replies and events of services reach components on the main thread, between frames: each
// frame pumps every service right after the scene changes and before input.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dolvik {

class Engine;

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

  // True the first time a missing service is noted: it is reported once.
  bool noteMissing(std::type_index service) { return missing_.insert(service).second; }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
  std::vector<std::function<void()>> pumps_;
  std::unordered_set<std::type_index> missing_;
};

namespace detail {
Services& servicesOf(Engine& engine);
void reportMissingService(Engine& engine, const std::type_info& service);
}  // namespace detail

// The name of a service interface as its class is named ("TextLookup").
std::string serviceName(const std::type_info& service);

template <class I>
[[nodiscard]] I* requiredService(Engine& engine) {
  I* service = detail::servicesOf(engine).find<I>();
  if (!service) detail::reportMissingService(engine, typeid(I));
  return service;
}

template <class I>
[[nodiscard]] I* optionalService(Engine& engine) {
  return detail::servicesOf(engine).find<I>();
}

}  // namespace dolvik
