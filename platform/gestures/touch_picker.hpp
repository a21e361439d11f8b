#pragma once
// Finds the collider under a screen point, as seen through the first enabled camera of a list.

#include <cstdint>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Camera;

class TouchPicker : public Component {
 public:
  std::vector<Ref<Camera>> cameras;  // the first active and enabled one is used
  std::int32_t layerMask = Physics::kDefaultRaycastLayers;

  // Null when no camera of the list is usable.
  [[nodiscard]] Camera* camera() const;
  // The nearest collider on the mask's layers under the point; false with no camera.
  bool pick(Vec2 screen, RaycastHit& hit) const;
  [[nodiscard]] SceneObject* pickObject(Vec2 screen) const;

  static void reflect(TypeBuilder<TouchPicker>& t);
};

}  // namespace dolvik
