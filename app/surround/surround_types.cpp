#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerSurroundTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik::app
