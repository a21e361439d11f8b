#pragma once
// Reaching another component's operations and fields by name, as named messages do: a
// component whose type has no such member is passed over. The resolver reaches the logo banner
// and the photo controller this way, so that it depends on nothing of them but a name and a
// signature.

#include <optional>
#include <span>
#include <string_view>

#include "platform/core/value.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

// Runs the operation when the component's type has one of that name; what it throws is
// reported on the engine's diagnostics. Returns whether it ran.
bool callNamed(Component* target, std::string_view op, std::span<const Value> args = {});
bool callNamed(Component* target, std::string_view op, const Value& arg);

// The value of a field, when the component's type declares it.
[[nodiscard]] std::optional<Value> readNamed(Component* target, std::string_view field);

// Assigns a field when the component's type declares it as writable; a value it does not take
// is reported on the engine's diagnostics. Returns whether it was assigned.
bool writeNamed(Component* target, std::string_view field, const Value& value);

// The live published instance of a scene-wide singleton known only by its type's name.
[[nodiscard]] Component* namedSingleton(Engine& engine, std::string_view typeName);

}  // namespace dolvik::app
