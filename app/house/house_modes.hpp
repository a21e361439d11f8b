#pragma once
// The headset rig between the house and the showroom, the five navigation modes with their
// cameras, and the J key between the first-person and the plan camera.

#include <cstdint>
#include <string>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class AudioListener;
class Camera;
class Canvas;
}  // namespace dolvik

namespace dolvik::app {

// Its operations are reached by the gaze buttons' named messages.
class SceneVRManager : public Component {
 public:
  static constexpr double kSwitchDelaySeconds = 0.1;

  Ref<Camera> camCardboardCentral;
  Ref<Camera> camCardboardLeft;
  Ref<Camera> camCardboardRight;
  std::int32_t normalView = 0;
  std::int32_t houseView = 0;
  std::int32_t houseViewAndModels2 = 0;
  Ref<SceneObject> ButtonSeeHouseView;
  Ref<SceneObject> ButtonSeeShowroomView;

  void SeeInHouse();
  void SeeInShowroom();
  void SeeInHouseV2();
  void SeeInShowroomV2();
  void AddSceneSchalet();
  void UnloadSceneSchalet();
  Task DelaySeeInHouse();
  Task DelaySeeInShowroom();

  static void reflect(TypeBuilder<SceneVRManager>& t);

 private:
  template <class F>
  void forEachCamera(F&& f) const;
};

class NavigationSetting : public Component {
 public:
  static constexpr int kFrameRate = 60;

  Ref<SceneObject> camFPS;
  Ref<SceneObject> camVR;
  Ref<SceneObject> camTop;
  Ref<SceneObject> camFree;
  Ref<SceneObject> camOrbital;
  std::string navSelection;
  Ref<SceneObject> buttonTopView;

  void start() override;
  void CamFPS();
  void CamTOP();
  void CamFREE();
  void CamOrbital();
  void CamVR();
  void UpdateNavigation();

  static void reflect(TypeBuilder<NavigationSetting>& t);
};

class SwitchCamMode : public Component {
 public:
  Ref<Canvas> canvasTOP;
  Ref<Camera> CameraTOP;
  Ref<SceneObject> CameraPlayerFps;
  Ref<AudioListener> audiolisten;
  bool vueCoupe = false;

  void update() override;
  void ShowFPS();
  void ShowCamTOP();

  static void reflect(TypeBuilder<SwitchCamMode>& t);
};

}  // namespace dolvik::app
