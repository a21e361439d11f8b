/*
 * Turns wired calls from scene JSON into PersistentCall records and later runs them against live
 * objects, alongside the id bookkeeping for code listeners. Loading goes through
 * persistentCallsFromJson, which rejects a malformed call by throwing. Running goes from
 * runPersistent to runOne, which picks the receivers, and then to callOn, which invokes the
 * operation or sets the field. At run time failures become engine diagnostics instead of
 * exceptions, so one bad call does not stop those after it.
 */
#include "platform/ui/ui_event.hpp"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/engine/engine.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

namespace {

std::string describe(const PersistentCall& call) {
  const SceneObject* t = call.target.get();
  std::string where = t ? "\"" + t->path() + "\"" : std::string("(missing object)");
  if (!call.type.empty()) where += ":" + call.type;
  return "event call " + where + "." + call.op;
}

// Static fields and fields without a setter count as absent. Loading and running both ask here, so
// they agree on which fields a call may name.
const FieldInfo* writableField(const TypeInfo& type, std::string_view name) {
  const FieldInfo* f = type.findField(name);
  return (f && f->set && !f->isStatic) ? f : nullptr;
}

// Calls the operation (or assigns the field) on one receiver. Throws ValueError.
void callOn(const TypeInfo& type, Object* self, const PersistentCall& call, std::span<const Value> eventArgs) {
  // A wired argument replaces the event's own values entirely; the two are never combined.
  std::span<const Value> args = call.hasArg ? std::span<const Value>(&call.arg, 1) : eventArgs;
  // An operation wins over a field of the same name.
  if (type.hasOp(call.op)) {
    // The event's own values go only to an operation that takes them; others run without.
    if (!call.hasArg && !args.empty() && !type.findOp(call.op, args.size()) && type.findOp(call.op, 0)) args = {};
    type.invoke(self, call.op, args);
    return;
  }
  if (writableField(type, call.op)) {
    // A field has no fallback to running without values: a slider's single float fits, but a call
    // from a plain EventList needs its own arg.
    if (args.size() != 1) {
      throw ValueError("the field " + call.op + " takes one value, the call has " + std::to_string(args.size()));
    }
    // The lookup with an instance also returns the object to set the field on, so the setter must
    // get hit.self rather than self.
    auto hit = type.findField(call.op, self);
    hit.field->set(hit.self, args[0]);
    return;
  }
  throw ValueError(type.name + " has no operation or writable field " + call.op);
}

// Takes one of three routes: the object itself, its component of the named type, or, without a
// type, each component that has the operation.
void runOne(Engine& engine, const PersistentCall& call, std::span<const Value> eventArgs) {
  SceneObject* target = call.target.get();
  if (!target || target->destroying()) {
    engine.diagnose(describe(call) + ": the target object is gone");
    return;
  }
  const TypeRegistry& reg = engine.registry();
  if (!call.type.empty()) {
    const TypeInfo* type = reg.find(call.type);
    if (!type) {
      engine.diagnose(describe(call) + ": unknown type " + call.type);
      return;
    }
    if (type->category == TypeInfo::Category::SceneObject) {
      callOn(*type, target, call, eventArgs);
      return;
    }
    // A type of some other category leaves this null and is reported like a missing component.
    Component* c = type->category == TypeInfo::Category::Component ? target->getComponent(*type) : nullptr;
    if (!c) {
      engine.diagnose(describe(call) + ": the object has no " + call.type);
      return;
    }
    // The component's own type, so that a subclass's operations count too.
    callOn(c->type(), c, call, eventArgs);
    return;
  }
  // Receivers are collected before the first one runs, since a call may add or destroy components
  // while the object's list is being walked. Refs let the loop below notice those that have gone.
  // Only operations match here; a field needs a type.
  std::vector<Ref<Component>> receivers;
  for (const auto& c : target->components()) {
    if (c->alive() && c->type().hasOp(call.op)) receivers.emplace_back(c.get());
  }
  if (receivers.empty()) {
    engine.diagnose(describe(call) + ": no component of the object has that operation");
    return;
  }
  for (auto& r : receivers) {
    Component* c = r.get();
    if (!c) continue;  // destroyed by an earlier receiver
    // Caught per receiver, so that one component's error does not keep the others from being
    // called.
    try {
      callOn(c->type(), c, call, eventArgs);
    } catch (const std::exception& e) {
      engine.diagnose(describe(call) + " (" + c->type().name + "): " + e.what());
    }
  }
}

}  // namespace

// Erasing keeps the remaining listeners in the order they were added, which is the order they run
// in.
bool EventBase::removeListener(ListenerId id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& l) { return l.first == id; });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

// Ids count up from 1 and are not reset when listeners are cleared, so an old id cannot remove a
// newer listener.
EventBase::ListenerId EventBase::addErased(std::shared_ptr<const void> fn) {
  ListenerId id = nextId_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

// The copies share ownership, so a listener that removes itself while running stays alive until
// the invocation ends.
std::vector<std::shared_ptr<const void>> EventBase::listenerSnapshot() const {
  std::vector<std::shared_ptr<const void>> out;
  out.reserve(listeners_.size());
  for (const auto& l : listeners_) out.push_back(l.second);
  return out;
}

void EventBase::runPersistent(Engine& engine, const std::vector<PersistentCall>& calls, std::span<const Value> args) {
  for (const auto& call : calls) {
    try {
      runOne(engine, call, args);
    } catch (const std::exception& e) {
      engine.diagnose(describe(call) + ": " + e.what());
    } catch (...) {
      engine.diagnose(describe(call) + ": failed");
    }
  }
}

void EventBase::guarded(Engine& engine, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    engine.diagnose(std::string("event listener: ") + e.what());
  } catch (...) {
    engine.diagnose("event listener: failed");
  }
}

namespace detail {

Value eventArgFromJson(const Json& j, LoadContext& ctx) {
  if (j.is_null()) return {};
  if (j.is_boolean()) return j.get<bool>();
  // Tested before the general integer case, which also accepts unsigned numbers and would skip the
  // range check.
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    // A larger number, from 9223372036854775808 up, would turn negative in the cast.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) jsonError("a smaller integer", j);
    return static_cast<std::int64_t>(u);
  }
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float()) return j.get<double>();
  if (j.is_string()) return j.get<std::string>();
  if (j.is_array()) {
    const bool numeric = std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); });
    // Two to four numbers make a vector, so [1, 2] is one, while [1], an empty array or five
    // numbers become a list.
    if (numeric && j.size() >= 2 && j.size() <= 4) {
      double comps[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < j.size(); ++i) comps[i] = j[i].get<double>();
      return Value::vector(comps, static_cast<int>(j.size()));
    }
    Value::List list;
    for (const auto& e : j) list.push_back(eventArgFromJson(e, ctx));
    return list;
  }
  if (j.is_object() && j.size() == 1 && j.contains("ref") && j["ref"].is_string()) {
    const std::string path = j["ref"].get<std::string>();
    // A colon marks a component, as in "Panel:Toggle"; without one the path names the object.
    if (path.find(':') != std::string::npos) return ctx.resolveComponent(path, ctx.registry.get<Component>());
    return ctx.resolveObject(path);
  }
  jsonError("a number, text, true or false, a list or {\"ref\": \"path\"}", j);
}

// Null gives no calls. One bad entry fails the whole list, and its message is prefixed with its
// index, counted from 0.
std::vector<PersistentCall> persistentCallsFromJson(const Json& j, LoadContext& ctx) {
  if (j.is_null()) return {};
  if (!j.is_array()) jsonError("a list of calls", j);
  std::vector<PersistentCall> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& c = j[i];
    try {
      if (!c.is_object()) jsonError("{\"target\": {\"ref\": \"path\"}, \"op\": \"name\"}", c);
      // Unknown keys are refused so that a misspelt "arg" is not silently dropped.
      for (const auto& [key, v] : c.items()) {
        if (key != "target" && key != "type" && key != "op" && key != "arg") {
          throw ValueError("unknown key \"" + key + "\" (a call has target, type, op and arg)");
        }
      }
      if (!c.contains("op") || !c["op"].is_string() || c["op"].get<std::string>().empty()) {
        throw ValueError("a call needs an \"op\"");
      }
      if (!c.contains("target")) throw ValueError("a call needs a \"target\"");
      const Json& tj = c["target"];
      if (!tj.is_object() || !tj.contains("ref") || !tj["ref"].is_string()) jsonError("{\"ref\": \"path\"}", tj);

      PersistentCall call;
      call.op = c["op"].get<std::string>();
      std::string path = tj["ref"].get<std::string>();
      // Split at the last colon: "Menu/Panel:Toggle" gives the type Toggle and the path
      // "Menu/Panel".
      if (auto colon = path.rfind(':'); colon != std::string::npos) {
        call.type = path.substr(colon + 1);
        path.resize(colon);
      }
      if (c.contains("type")) {
        if (!c["type"].is_string()) jsonError("a type name", c["type"]);
        const std::string named = c["type"].get<std::string>();
        // Naming the type in both places is accepted as long as they agree.
        if (!call.type.empty() && call.type != named) {
          throw ValueError("the target names " + call.type + " but the type is " + named);
        }
        call.type = named;
      }
      call.target = ctx.resolveObject(path);
      // Without a type the operation cannot be checked here; runOne reports it if no component has
      // it.
      if (!call.type.empty()) {
        const TypeInfo* type = ctx.registry.find(call.type);
        if (!type ||
            (type->category != TypeInfo::Category::Component && type->category != TypeInfo::Category::SceneObject)) {
          throw ValueError("unknown component type \"" + call.type + "\"");
        }
        if (!type->hasOp(call.op) && !writableField(*type, call.op)) {
          throw ValueError(type->name + " has no operation or writable field " + call.op);
        }
      }
      if (c.contains("arg")) {
        // Kept apart from the value because a null arg is still an argument and suppresses the
        // event's own values.
        call.hasArg = true;
        call.arg = eventArgFromJson(c["arg"], ctx);
      }
      out.push_back(std::move(call));
    } catch (const ValueError& e) {
      throw ValueError("[" + std::to_string(i) + "]: " + e.what());
    }
  }
  return out;
}

}  // namespace detail
}  // namespace dolvik
