#include "app/app_types.hpp"

#include "platform/platform_types.hpp"

namespace dolvik::app {

void registerAppTypes(TypeRegistry& /*reg*/) {}

void registerAllTypes(TypeRegistry& reg) {
  registerPlatformTypes(reg);
  registerAppTypes(reg);
}

}  // namespace dolvik::app
