#include "platform/platform_types.hpp"

namespace dolvik {

void registerMediaTypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik
