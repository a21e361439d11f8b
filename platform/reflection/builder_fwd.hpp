#pragma once
// What a component's header needs to declare its reflection, without the builder itself: the
// builder and the registry by name, the hook that names an enumeration's values, and the
// conversions' template for a header that specialises it. The .cpp that defines reflect()
// includes traits.hpp; headers that include only this one pull in neither the JSON library nor
// the engine.
//
//   #include "platform/reflection/builder_fwd.hpp"
//   enum class LightType { Directional, Point, Spot };
//   template <> struct EnumNames<LightType> {
//     static constexpr std::array<std::string_view, 3> names{"directional", "point", "spot"};
//   };
//   class Light : public Component {
//     static void reflect(TypeBuilder<Light>& t);
//   };

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace dolvik {

using Json = nlohmann::json;

class TypeRegistry;
struct TypeInfo;
struct LoadContext;

template <class T>
class TypeBuilder;

// Names of an enumeration's values, in order of their numbers:
//   template <> struct EnumNames<Gamme> {
//     static constexpr std::array<std::string_view, 4> names{"dolvik", "mirel", "ovra", "kesta"};
//   };
template <class E>
struct EnumNames;

// Conversions of a field type to and from Value and scene data (traits.hpp).
template <class T, class = void>
struct TypeTraits;

}  // namespace dolvik
