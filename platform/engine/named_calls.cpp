/*
 * Runs operations and reads or writes fields of a component by name, through the reflection data
 * of its type. A null or dead target, or a member that is not found, gives false or an empty
 * result without a diagnostic. Standard exceptions from an operation or a setter go to the
 * engine's diagnostics instead of the caller.
 */
#include "platform/reflection/named_calls.hpp"

#include <exception>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/scene.hpp"

namespace dolvik {

namespace {

void report(Component& target, std::string_view member, const std::exception& e) {
  target.engine().diagnose(target.type().name + "." + std::string(member) + ": " + e.what());
}

}  // namespace

// True means the operation exists on a live target and was started; one that throws is reported
// and still gives true.
bool callNamed(Component* target, std::string_view op, std::span<const Value> args) {
  if (!target || !target->alive() || !target->type().hasOp(op)) return false;
  try {
    target->type().invoke(target, op, args);
  } catch (const std::exception& e) {
    report(*target, op, e);
  }
  return true;
}

bool callNamed(Component* target, std::string_view op, const Value& arg) { return callNamed(target, op, {&arg, 1}); }

std::optional<Value> readNamed(Component* target, std::string_view field) {
  if (!target || !target->alive()) return std::nullopt;
  const auto hit = target->type().findField(field, target);
  if (!hit.field || hit.field->isStatic || !hit.field->get) return std::nullopt;
  return hit.field->get(hit.self);
}

bool writeNamed(Component* target, std::string_view field, const Value& value) {
  if (!target || !target->alive()) return false;
  // The lookup yields the field together with the pointer its accessors take, so hit.self is
  // passed on, not target.
  const auto hit = target->type().findField(field, target);
  if (!hit.field || hit.field->isStatic || !hit.field->set) return false;
  try {
    hit.field->set(hit.self, value);
  } catch (const std::exception& e) {
    report(*target, field, e);
    return false;
  }
  return true;
}

Component* namedSingleton(Engine& engine, std::string_view typeName) {
  const TypeInfo* type = engine.registry().find(typeName);
  const FieldInfo* field = type ? type->findField("singleton") : nullptr;
  if (!field || !field->isStatic || !field->getStatic) return nullptr;
  const Value v = field->getStatic(engine);
  // Kind and null are tested before the value is used as a component; an instance being destroyed
  // or outside a loaded scene then counts as absent.
  if (v.kind() != Value::Kind::Component || v.isNull()) return nullptr;
  Component* c = v.asComponent();
  if (c->object().destroying() || !c->object().scene() || !c->object().scene()->isLoaded()) return nullptr;
  return c;
}

}  // namespace dolvik
