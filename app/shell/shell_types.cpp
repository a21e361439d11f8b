#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerShellTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik::app
