#pragma once
// The profile panel of the main scene: the company and salesperson printed on photos, the
// user's height (which places the marker-view camera at eye level), quick connection, the
// marker's extended tracking and the graphics quality. It sets itself up when the scene
// starts and hides itself; the profile button shows it again and calls Prepare().
//
// The marker-view camera and the marker settings live outside the panel: when the scene
// leaves `camAR` or `trackableSettings` empty, the panel takes the view-mode controller's AR
// camera and the scene's first TrackableSettings component.

#include <cstdint>
#include <string>

#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Canvas;
class InputField;
class Slider;
class Text;
class Toggle;
}  // namespace dolvik

namespace dolvik::app {

class PersonnaliserPhoto : public Component {
 public:
  struct Statics {
    float hauteurUserstatic = 0;  // the last height chosen, shared by every panel
  };

  static constexpr float kDefaultHeight = 175.0f;  // centimetres
  static constexpr float kCameraDistance = -3.0f;  // metres in front of the marker

  Ref<InputField> inputSociete;
  Ref<InputField> inputCommercial;
  std::string societe;
  std::string commercial;
  Ref<Toggle> toggleConexionrapide;
  Ref<Slider> sliderTaille;
  float hauteurUser = 0;  // centimetres
  Ref<Text> hauteurText;
  Ref<SceneObject> camAR;
  Ref<Toggle> toggleExtendTracking;
  Ref<Component> trackableSettings;  // a TrackableSettings
  Ref<Canvas> canvasMenu;

  void start() override;
  void onDisable() override;

  void Prepare();
  void SaveInfo();
  void OnSlideChanged(float value);
  void OntoggleExtend(bool ON);
  void OnValueChanged(bool isON);
  void QualityGraphic(std::int32_t level);

  // The marker-view camera's local position for a height in centimetres.
  [[nodiscard]] static Vec3 cameraPosition(float centimetres) { return {0.0f, centimetres * 0.01f, kCameraDistance}; }

  static void reflect(TypeBuilder<PersonnaliserPhoto>& t);

 private:
  void findSceneReferences();
  void switchExtendedTracking(bool enable);
  void placeCamera(float centimetres);
  void showHeight();
  bool suspendsManipulation_ = false;  // Prepare() suspended the model's manipulation
};

}  // namespace dolvik::app
