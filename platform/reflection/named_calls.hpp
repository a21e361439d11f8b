#pragma once
// Reaching another component's operations and fields by name, as named messages do: a
// component whose type has no such member is passed over. A component that reaches another
// this way depends on nothing of it but a name and a signature (the model resolver and the
// logo banner or the photo controller, the profile panel and the marker settings).
//
//   callNamed(showLogoInfo.get(), "UpdateLogoInfo", std::array{Value(1), Value("Mirel 740")});
//
// Defined with the engine (engine/named_calls.cpp), whose diagnostics, registry and statics
// they use.

#include <optional>
#include <span>
#include <string_view>

#include "platform/core/value.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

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

}  // namespace dolvik
