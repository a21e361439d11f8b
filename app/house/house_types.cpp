#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerHouseTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik::app
