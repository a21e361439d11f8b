#pragma once
// Registers every engine type (scene objects, engine components, asset kinds) by name.

namespace dolvik {

class TypeRegistry;

void registerCoreTypes(TypeRegistry& reg);
void registerPhysicsTypes(TypeRegistry& reg);
void registerRenderTypes(TypeRegistry& reg);
void registerMediaTypes(TypeRegistry& reg);
void registerUITypes(TypeRegistry& reg);
void registerTweenTypes(TypeRegistry& reg);
void registerGestureTypes(TypeRegistry& reg);
void registerTrackingTypes(TypeRegistry& reg);  // the AR camera and marker target components

// All of the above, in dependency order.
void registerPlatformTypes(TypeRegistry& reg);

}  // namespace dolvik
