/*
 * Enters the manipulation, photo and lighting components into the type registry, each under a
 * fixed string.
 */
#include "app/staging/manipulation_types.hpp"

#include "app/staging/camera_image_helpers.hpp"
#include "app/staging/change_scale_rot_object.hpp"
#include "app/staging/halvane_ghost_mode.hpp"
#include "app/staging/light_adjustments.hpp"
#include "app/staging/move_touch_y.hpp"
#include "app/staging/photo_background.hpp"
#include "app/staging/plaque_sol_script.hpp"
#include "app/staging/reflection_helpers.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerManipulationTypes(TypeRegistry& reg) {
  // Each string repeats its class name letter for letter, spellings such as MirorProbe included.
  // The string is what the registry is given for the type, so changing one here alone would break
  // any lookup by the former name. A new component of this group needs its header included above
  // and a line here.
  registerComponent<ChangeScaleRotObject>(reg, "ChangeScaleRotObject");
  registerComponent<PlaqueSolScript>(reg, "PlaqueSolScript");
  registerComponent<MoveTouchY>(reg, "MoveTouchY");
  registerComponent<FitCameraPhoto>(reg, "FitCameraPhoto");
  registerComponent<AdjustPhotoBackground>(reg, "AdjustPhotoBackground");
  registerComponent<RotateImage>(reg, "RotateImage");
  registerComponent<GetVideoAR>(reg, "GetVideoAR");
  registerComponent<ChangeLight>(reg, "ChangeLight");
  registerComponent<ChangeFOV>(reg, "ChangeFOV");
  registerComponent<SunController>(reg, "SunController");
  registerComponent<LightOrientation1>(reg, "LightOrientation1");
  registerComponent<ApplyGhost>(reg, "ApplyGhost");
  registerComponent<RealtimeCubemap1>(reg, "RealtimeCubemap1");
  registerComponent<RenderToCubemap>(reg, "RenderToCubemap");
  registerComponent<MirorProbe>(reg, "MirorProbe");
}

}  // namespace dolvik::app
