#include "platform/platform_types.hpp"

namespace dolvik {

void registerGestureTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik
