#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerCatalogueTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik::app
