#pragma once
// The photo-background adjustment: the background camera that sees the photo plane is fitted
// so that the photo fills the view, then the user pans it with one finger, zooms it with two,
// scales it with a slider, turns it by quarter turns, mirrors it and swaps its width and height.
// FitCameraPhoto is the panel the photo import opens (a scene-wide singleton; every operation
// is reachable by name); AdjustPhotoBackground is a simpler panel without fitting or touches.

#include <cstdint>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class BoxCollider;
class Camera;
class Slider;
}  // namespace dolvik

namespace dolvik::app {

// The distance in front of a photo whose largest dimension is `largest` at which that
// dimension just fills a vertical field of view, in single precision as the fit computes it.
[[nodiscard]] float photoFitDistance(float largest, float fieldOfView);

// The world rotation (Euler degrees) a quarter-turn step sets, and the step after it; false
// for a step outside 0 to 3.
bool quarterTurn(std::int32_t levelState, Vec3& rotation, std::int32_t& next);

class FitCameraPhoto : public Component {
 public:
  struct Statics {
    Ref<FitCameraPhoto> singleton;
  };

  static constexpr float kPinchPerPixel = 0.001f;
  static constexpr float kPinchShrinkFloor = 0.5f;
  static constexpr float kPinchGrowCeiling = 40.0f;

  Ref<Camera> cam;                   // the background camera
  Ref<BoxCollider> col;              // measures the photo plane; enabled only during a fit
  Ref<SceneObject> pivlotPhoto;      // scaled by the pinch
  Ref<SceneObject> planePhotoPivot;  // scaled by the slider
  Ref<SceneObject> planePhoto;       // the textured plane
  Ref<Slider> slideScale;
  float speed = 0.001f;  // pan, scene units per pixel
  Vec3 camPosInit{0};
  bool canTouch = true;
  float zoomScale = 0.0f;
  std::int32_t levelState = 0;
  bool strech = false;

  void awake() override;
  void start() override;
  void onEnable() override;
  void update() override;

  void FitPhoto();
  void ChangeScalePhoto();
  void PivoterPhoto();
  void MiroirPhoto();
  void StrechImage();
  void touch(bool value);

  static void reflect(TypeBuilder<FitCameraPhoto>& t);

 private:
  void gestures();
};

class AdjustPhotoBackground : public Component {
 public:
  Ref<Slider> slideScale;
  Ref<SceneObject> planePhoto;
  Ref<SceneObject> planePhotoPivot;
  std::int32_t levelState = 0;

  void start() override;
  void onEnable() override;

  void ChangeScalePhoto();
  void PivoterPhoto();
  void MiroirPhoto();

  static void reflect(TypeBuilder<AdjustPhotoBackground>& t);
};

}  // namespace dolvik::app
