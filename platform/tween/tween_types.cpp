#include "platform/platform_types.hpp"

namespace dolvik {

void registerTweenTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik
