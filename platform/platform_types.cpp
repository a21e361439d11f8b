/*
 * Fills one registry area by area, core types first, so that later types can name earlier ones.
 */
#include "platform/platform_types.hpp"

namespace dolvik {

void registerPlatformTypes(TypeRegistry& reg) {
  registerCoreTypes(reg);
  registerRenderTypes(reg);
  registerMediaTypes(reg);
  registerPhysicsTypes(reg);
  registerUITypes(reg);
  registerTweenTypes(reg);
  registerGestureTypes(reg);
  registerTrackingTypes(reg);
}

}  // namespace dolvik
