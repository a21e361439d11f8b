#include "platform/physics/collider.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

void registerPhysicsTypes(TypeRegistry& reg) {
  // The base first: the subclasses name it as theirs while registering.
  registerComponent<Collider>(reg, "Collider");
  registerComponent<BoxCollider>(reg, "BoxCollider");
  registerComponent<SphereCollider>(reg, "SphereCollider");
}

}  // namespace dolvik
