#include "platform/platform_types.hpp"
#include "platform/render/camera.hpp"

namespace dolvik {

void registerRenderTypes(TypeRegistry& reg) { registerComponent<Camera>(reg, "Camera"); }

}  // namespace dolvik
