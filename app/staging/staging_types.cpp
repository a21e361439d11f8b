/*
 * Enters the staging components in the type registry through one call, each under a string spelled
 * exactly like its class. The strings are separate from the C++ identifiers, so renaming a class
 * leaves its registered name as it was until the string is changed too. The manipulation types
 * enter the same registry through a function of their own.
 */
#include "app/staging/ar_options.hpp"
#include "app/staging/ar_scene_helpers.hpp"
#include "app/staging/control_object.hpp"
#include "app/staging/fpv_gyro_accel_script.hpp"
#include "app/staging/halvane_ghost_mode.hpp"
#include "app/staging/image_target_trackable_event_handler_dolvik.hpp"
#include "app/staging/manipulation_types.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "app/staging/tap_handler.hpp"
#include "app/staging/user_gyro_position.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerStagingTypes(TypeRegistry& reg) {
  registerComponent<ImageTargetTrackableEventHandlerDolvik>(reg, "ImageTargetTrackableEventHandlerDolvik");
  registerComponent<ControlObject>(reg, "ControlObject");
  registerComponent<Halvane_GhostMode>(reg, "Halvane_GhostMode");
  registerComponent<FPV_GyroAccelScript>(reg, "FPV_GyroAccelScript");
  registerComponent<UserGyroPosition>(reg, "UserGyroPosition");
  registerComponent<TapHandler>(reg, "TapHandler");
  registerComponent<CameraSettings>(reg, "CameraSettings");
  registerComponent<TrackableSettings>(reg, "TrackableSettings");
  registerComponent<MenuOptionsAR>(reg, "MenuOptionsAR");
  registerComponent<CameraDeviceMenu>(reg, "CameraDeviceMenu");
  registerComponent<NoARPlease>(reg, "NoARPlease");
  registerComponent<TestCameraRA>(reg, "TestCameraRA");
  registerComponent<CloseExplicationRA>(reg, "CloseExplicationRA");
  registerComponent<VueActuelle>(reg, "VueActuelle");
  registerComponent<SceneManagerCatalogueAR>(reg, "SceneManagerCatalogueAR");
  // Given the same registry; a new manipulation type is added in that function, not in the list
  // above.
  registerManipulationTypes(reg);
}

}  // namespace dolvik::app
