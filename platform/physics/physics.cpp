#include "platform/physics/physics.hpp"

// Placeholder bodies until the physics module lands.

namespace dolvik {

Physics::Physics(Engine& engine) : engine_(engine) {}
Physics::~Physics() = default;
void Physics::step() {}
void Physics::processPointerEvents() {}

}  // namespace dolvik
