#pragma once
// How the placed stove is lit and seen: the ambience panel (reflection intensity, brightness
// and direction of the main light), the field of view of the 3D view with the orbit distance
// that keeps the model framed, the sun slider pair, and the cycle of environment maps.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Button;
class Camera;
class Cubemap;
class Light;
class OrbitController;
class ReflectionProbe;
class Slider;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class ChangeLight : public Component {
 public:
  static constexpr float kResetReflection = 0.5f;
  static constexpr float kResetLuminosity = 1.15f;
  static constexpr float kResetOrientation = 0.0f;

  Ref<Slider> slide;             // reflection intensity
  Ref<Slider> slideLuminosite;   // main light intensity
  Ref<Slider> slideOrientation;  // light direction, degrees about the vertical
  Ref<SceneObject> groupLight;
  Ref<Light> lightSun;
  Ref<ReflectionProbe> probesReflec;
  Ref<Button> buttonOrientation;
  Ref<Button> buttonLuminosite;
  Ref<Button> buttonReflection;

  void start() override;
  void update() override;

  void ChangeReflectIntensity();
  void ChangeLuminosity();
  void ChangeOrientation();
  // "reflection", "luminosite" or "orientation".
  void ChangeMode(const std::string& mode);
  void Reset();
  void Close();

  static void reflect(TypeBuilder<ChangeLight>& t);

 private:
  std::uint64_t probe2Version_ = 0;  // the hierarchy the second probe was looked up in
  Ref<ReflectionProbe> probe2_;
};

class ChangeFOV : public Component {
 public:
  static constexpr float kDefaultFov = 50.0f;

  Ref<Camera> cameraAR;  // the camera whose field of view is set
  Ref<Slider> slideFOV;
  Ref<Text> fovText;
  Ref<OrbitController> orbitControl;
  float offset = 1.0f;  // half the height kept framed, metres

  void start() override;
  void onEnable() override;

  void ChangeFovCam();
  void ResetFov();

  static void reflect(TypeBuilder<ChangeFOV>& t);
};

// The orbit distance at which a height of 2 × offset fills a vertical field of view, computed
// in single precision as the slider handler does.
[[nodiscard]] float framingDistance(float offset, float fieldOfView);

class SunController : public Component {
 public:
  Ref<Slider> slider01;  // intensity
  Ref<Slider> slider02;  // direction, degrees about the vertical
  Ref<Light> sunLight;

  void update() override;

  static void reflect(TypeBuilder<SunController>& t);
};

class LightOrientation1 : public Component {
 public:
  std::int32_t level = 0;
  bool canChange = true;
  Ref<ReflectionProbe> probe;
  std::shared_ptr<Cubemap> cubeMap01, cubeMap02, cubeMap03, cubeMap04;
  std::shared_ptr<Cubemap> cubeMapNet01, cubeMapNet02, cubeMapNet03, cubeMapNet04;
  Ref<ReflectionProbe> probeChome;  // the probe of "Reflection Probe", looked up on each change

  void ChangeHDRISky();

  static void reflect(TypeBuilder<LightOrientation1>& t);
};

}  // namespace dolvik::app
