#pragma once
// Small scene components around the AR camera: NoARPlease switches the AR components of the
// main camera off in scenes without AR; TestCameraRA switches an AR camera on or off;
// CloseExplicationRA closes the AR explanation panel (back to the mode choice when it was
// opened from the 3D view); VueActuelle shows a short message that hides 3 s after it.

#include <string>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Camera;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class NoARPlease : public Component {
 public:
  void start() override;
  static void reflect(TypeBuilder<NoARPlease>& /*t*/) {}
};

class TestCameraRA : public Component {
 public:
  Ref<Camera> cameraAR;

  void StartArCamera();
  void StopArCamera();

  static void reflect(TypeBuilder<TestCameraRA>& t);
};

class CloseExplicationRA : public Component {
 public:
  bool vue3D = false;
  Ref<SceneObject> ecranChoix;  // the mode-choice screen

  void BoolVue3D() { vue3D = true; }
  void CloseExplication();

  static void reflect(TypeBuilder<CloseExplicationRA>& t);
};

class VueActuelle : public Component {
 public:
  static constexpr double kShownSeconds = 3.0;

  Ref<Text> vueText;

  void Message(const std::string& messageToDisplay);
  void MessageClose();

  static void reflect(TypeBuilder<VueActuelle>& t);
};

}  // namespace dolvik::app
