#include "platform/platform_types.hpp"

namespace dolvik {

void registerPhysicsTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik
