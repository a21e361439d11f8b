#pragma once
// Registers the components of the placed model's manipulation, the photo background and the
// light and camera adjustments.

namespace dolvik {
class TypeRegistry;
}

namespace dolvik::app {
void registerManipulationTypes(TypeRegistry& reg);
}
