/*
 * Adds the four gesture component classes to the type registry, each under the name string given
 * here, so that code can look the types up by name.
 */
#include "platform/gestures/drag_recognizer.hpp"
#include "platform/gestures/drag_to_move.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/gestures/touch_picker.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

void registerGestureTypes(TypeRegistry& reg) {
  registerComponent<OrbitController>(reg, "OrbitController");
  registerComponent<TouchPicker>(reg, "TouchPicker");
  registerComponent<DragRecognizer>(reg, "DragRecognizer");
  registerComponent<DragToMove>(reg, "DragToMove");
}

}  // namespace dolvik
