#pragma once
// Interface events: what a button press, a toggle flip or a slider move sets off.
//
// An event holds persistent calls, wired in scene data, and listeners, added by code. Invoking
// runs the persistent calls in order, then the listeners in the order they were added. In a
// scene file an event field is a list of calls:
//
//   "onClick": [
//     { "target": {"ref": "Catalogue"}, "type": "CatalogueMenu", "op": "Open", "arg": "t480" },
//     { "target": {"ref": "Panel"}, "op": "Refresh" }
//   ]
//
// With a "type", the call reaches the first component of that type on the target ("SceneObject"
// names the object itself); without one, every component of the target that has the operation,
// as a named message would. With a type, "op" may also name a writable field, which takes the
// argument.
// Without an "arg", the operation gets the event's own values when it takes that many (a
// slider's value), otherwise nothing. The target may also be written {"ref": "Path:Type"}.
//
// Calls are direct: they reach inactive objects and disabled components too, so that a button
// can switch a hidden panel on. Whatever goes wrong in a call or a listener is diagnosed on the
// engine and the remaining calls still run; nothing is thrown to the code that invoked.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/scene_object.hpp"

namespace dolvik {

class Engine;

struct PersistentCall {
  Ref<SceneObject> target;
  std::string type;  // a component type, "SceneObject", or empty: every component with the operation
  std::string op;    // an operation, or a writable field
  bool hasArg = false;
  Value arg;
};

class EventBase {
 public:
  using ListenerId = std::uint64_t;

  [[nodiscard]] const std::vector<PersistentCall>& persistentCalls() const { return calls_; }
  void addPersistentCall(PersistentCall call) { calls_.push_back(std::move(call)); }
  void clearPersistentCalls() { calls_.clear(); }

  [[nodiscard]] std::size_t listenerCount() const { return listeners_.size(); }
  // False when no listener has that id (already removed).
  bool removeListener(ListenerId id);
  void removeAllListeners() { listeners_.clear(); }

 protected:
  EventBase() = default;
  ~EventBase() = default;

  // The listener is type-erased here so that the bookkeeping is shared by every UIEvent.
  ListenerId addErased(std::shared_ptr<const void> fn);
  [[nodiscard]] std::vector<std::shared_ptr<const void>> listenerSnapshot() const;
  // Runs the calls (a copy: a call may destroy the event's owner) with the event's values.
  static void runPersistent(Engine& engine, const std::vector<PersistentCall>& calls, std::span<const Value> args);
  // Runs one listener, diagnosing what it throws.
  static void guarded(Engine& engine, const std::function<void()>& body);

 private:
  std::vector<PersistentCall> calls_;
  std::vector<std::pair<ListenerId, std::shared_ptr<const void>>> listeners_;
  ListenerId nextId_ = 1;
};

template <class... Args>
class UIEvent : public EventBase {
 public:
  using Listener = std::function<void(const Args&...)>;

  ListenerId addListener(Listener fn) { return addErased(std::make_shared<const Listener>(std::move(fn))); }

  // Listeners added or removed while the event runs take effect from its next invocation. The
  // values are copies: a call may change or destroy what they came from.
  void invoke(Engine& engine, Args... args) {
    std::vector<PersistentCall> calls = persistentCalls();
    std::vector<std::shared_ptr<const void>> listeners = listenerSnapshot();
    if (!calls.empty()) {
      const TypeRegistry& reg = engine.registry();
      std::vector<Value> values{TypeTraits<Args>::toValue(args, reg)...};
      runPersistent(engine, calls, values);
    }
    for (const auto& l : listeners) {
      const auto& fn = *static_cast<const Listener*>(l.get());
      guarded(engine, [&] { fn(args...); });
    }
  }
};

using EventList = UIEvent<>;

namespace detail {
// The "arg" of a persistent call: plain JSON values, vectors, {"ref": "Path"} or {"ref": "Path:Type"}.
Value eventArgFromJson(const Json& j, LoadContext& ctx);
// Reads a list of persistent calls, checking what can be checked before the scene runs.
std::vector<PersistentCall> persistentCallsFromJson(const Json& j, LoadContext& ctx);
}  // namespace detail

template <class... Args>
struct TypeTraits<UIEvent<Args...>> {
  static std::string name() {
    std::string params;
    ((params += (params.empty() ? "" : ", ") + TypeTraits<Args>::name()), ...);
    return "event<" + params + ">";
  }
  // Scripts see how many calls it would make.
  static Value toValue(const UIEvent<Args...>& v, const TypeRegistry&) {
    return static_cast<std::int64_t>(v.persistentCalls().size() + v.listenerCount());
  }
  static void fromValue(const Value&, UIEvent<Args...>&, const TypeRegistry&) {
    throw ValueError("an event cannot be assigned: wire its calls in scene data or add listeners in code");
  }
  static void fromJson(const Json& j, UIEvent<Args...>& out, LoadContext& ctx) {
    out.clearPersistentCalls();
    for (auto& c : detail::persistentCallsFromJson(j, ctx)) out.addPersistentCall(std::move(c));
  }
};

}  // namespace dolvik
