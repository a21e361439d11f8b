#pragma once
// Registers every component type of the app, on top of the engine's own types.

namespace dolvik {
class TypeRegistry;
}

namespace dolvik::app {

void registerAppTypes(TypeRegistry& reg);

// The engine's types and the app's, ready for an Engine.
void registerAllTypes(TypeRegistry& reg);

}  // namespace dolvik::app
