#include "platform/platform_types.hpp"

namespace dolvik {

void registerUITypes(TypeRegistry& /*reg*/) {}

}  // namespace dolvik
