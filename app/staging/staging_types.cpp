#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerStagingTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik::app
