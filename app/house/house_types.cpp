/*
 * Hands the component classes of the house to the type registry, each under a name string. The
 * calls run straight through and keep no state here; the headers are needed because
 * registerComponent is instantiated with each class.
 */
#include "app/house/ambience.hpp"
#include "app/house/color_fond_3d.hpp"
#include "app/house/gaze_interactables.hpp"
#include "app/house/hot_spot_look_cam.hpp"
#include "app/house/house_modes.hpp"
#include "app/house/nav_manager.hpp"
#include "app/house/navigation_cameras.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

// Each string equals its class name letter for letter, odd spellings such as FolowPosCam and
// ampouleScript included. A lookup by name depends on the string and not on the class, so renaming
// a class doesn't by itself change the name it is registered under.
void registerHouseTypes(TypeRegistry& reg) {
  // House and showroom modes
  registerComponent<SceneVRManager>(reg, "SceneVRManager");
  registerComponent<NavManager>(reg, "NavManager");
  registerComponent<NavigationSetting>(reg, "NavigationSetting");
  registerComponent<SwitchCamMode>(reg, "SwitchCamMode");
  // Navigation cameras
  registerComponent<CamExtMovement>(reg, "CamExtMovement");
  registerComponent<CameraCollision>(reg, "CameraCollision");
  registerComponent<FreeCamScript>(reg, "FreeCamScript");
  registerComponent<CameraTopScript>(reg, "CameraTopScript");
  registerComponent<FollowPlayer>(reg, "FollowPlayer");
  registerComponent<FolowPosCam>(reg, "FolowPosCam");
  registerComponent<PlayNextCamera>(reg, "PlayNextCamera");
  // CallFunction and LaunchFunction move no camera transform themselves; they stand in this group
  // because they are defined alongside the navigation cameras.
  registerComponent<CallFunction>(reg, "CallFunction");
  registerComponent<LaunchFunction>(reg, "LaunchFunction");
  // Gaze buttons and interactables
  registerComponent<ButtonVR>(reg, "ButtonVR");
  registerComponent<HotSpotLookCam>(reg, "HotSpotLookCam");
  registerComponent<ScriptInteractable>(reg, "ScriptInteractable");
  registerComponent<TriggerDoor>(reg, "TriggerDoor");
  registerComponent<OpenDoorScript>(reg, "OpenDoorScript");
  registerComponent<LightScriptStatic02>(reg, "LightScriptStatic02");
  registerComponent<ampouleScript>(reg, "ampouleScript");
  registerComponent<iconeReaction>(reg, "iconeReaction");
  // Panoramas and ambience
  registerComponent<ChangeView360>(reg, "ChangeView360");
  registerComponent<ColorFond3D>(reg, "ColorFond3D");
  registerComponent<DayNight>(reg, "DayNight");
  registerComponent<MusicStereo>(reg, "MusicStereo");
  registerComponent<RotationHelice>(reg, "RotationHelice");
  registerComponent<StopAnimator>(reg, "StopAnimator");
  registerComponent<ShowRaccordement>(reg, "ShowRaccordement");
  registerComponent<SwitchRaccord>(reg, "SwitchRaccord");
  registerComponent<ShowRaccordAir>(reg, "ShowRaccordAir");
  registerComponent<SwitchTubeAir>(reg, "SwitchTubeAir");
  registerComponent<OffsetMap>(reg, "OffsetMap");
  registerComponent<ShowLogoInfo>(reg, "ShowLogoInfo");
}

}  // namespace dolvik::app
