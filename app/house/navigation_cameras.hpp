/*
 * Declares scene components that hold their links to other objects as Ref handles and share no
 * state with each other here. Some work frame by frame through update(), others act when one of
 * their public methods is called, and CameraTopScript and CallFunction do both. Numeric settings
 * take their defaults from the declarations, and each component describes itself to the reflection
 * system through its own static reflect().
 */
#pragma once
// The viewpoint rigs of the house tour and the showroom: the exterior tour from viewpoint to
// viewpoint, the follow camera that keeps out of walls, the free and plan cameras, the map
// markers that follow the player or a camera, the chained intro cameras, and the relays from
// buttons to the catalogue browser and to named operations.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/physics/collider.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
// A forward declaration is enough because the header holds the camera only through Ref; code that
// reaches into it needs the full type.
class Camera;
}

namespace dolvik::app {

class MoveCamStep;

class CamExtMovement : public Component {
 public:
  static constexpr float kTweenSeconds = 4.0f;
  static constexpr double kActiveInputSeconds = 0.1;

  Ref<SceneObject> camExt;     // moves
  Ref<SceneObject> cameraPOI;  // turns
  std::vector<Ref<SceneObject>> ListCamCible;
  std::int32_t vueIntLevel = 1;
  std::int32_t vueIntLevelMAx = 0;
  std::string camIntExt = "exterieur";

  void NextVue();
  void BackVue();
  void VueGoTo();
  void camIs(const std::string& str);
  // Returns a Task, unlike the other operations here, so its work need not be finished when the
  // call returns.
  Task ActiveInput();

  static void reflect(TypeBuilder<CamExtMovement>& t);
};

class CameraCollision : public Component {
 public:
  // At 60 frames a second this comes to about 8 cm a frame (5 / 60 = 0.083 m).
  static constexpr float kFollowSpeed = 5.0f;  // metres a second

  Ref<SceneObject> focusPoint;
  Ref<SceneObject> camSpot;
  Ref<SceneObject> camFollow;
  float detectionRadius = 0.3f;
  float zoomIntensiity = 1.0f;
  float cushionOffset = 3.0f;
  std::int32_t maxZoomOut = 5;
  std::int32_t maxZoomIn = 0;
  bool canScroll = true;
  std::int32_t maskedLayers = 0;
  std::vector<std::string> maskedTags;
  // Held by value in the component, so the last result written stays readable after the call that
  // filled it.
  RaycastHit hit;

  void start() override;
  void update() override;

  static void reflect(TypeBuilder<CameraCollision>& t);

 private:
  [[nodiscard]] bool maskedTag(const SceneObject& obj) const;
};

class FreeCamScript : public Component {
 public:
  float speed = 1.0f;

  void update() override;

  static void reflect(TypeBuilder<FreeCamScript>& t);
};

class CameraTopScript : public Component {
 public:
  static constexpr float kMinSize = 2.25f;
  static constexpr float kMaxSize = 15.0f;
  // Must stay between the two bounds above (2.25 < 8 < 15), since f takes it as its initial value.
  static constexpr float kStartSize = 8.0f;

  Ref<Camera> CamTopCam;
  float speedDeplacement = 0.1f;
  Vec3 target{0};
  float f = kStartSize;

  void start() override;
  void update() override;
  void VueCoupeRDC();
  void VueCoupeEtage();
  void VueALL();

  static void reflect(TypeBuilder<CameraTopScript>& t);

 private:
  void clipPlanes(float nearPlane);
};

class FollowPlayer : public Component {
 public:
  Ref<SceneObject> player;

  void update() override;

  static void reflect(TypeBuilder<FollowPlayer>& t);
};

class FolowPosCam : public Component {
 public:
  Ref<SceneObject> cam;

  void update() override;

  static void reflect(TypeBuilder<FolowPosCam>& t);
};

class PlayNextCamera : public Component {
 public:
  Ref<SceneObject> nextcamera;

  void NextCamera();
  void Hide();

  static void reflect(TypeBuilder<PlayNextCamera>& t);
};

class CallFunction : public Component {
 public:
  Ref<MoveCamStep> movecamStep;
  Ref<SceneObject> ModelListDolvik;
  Ref<SceneObject> ModelListMirel;
  Ref<SceneObject> ModelListOvra;
  Ref<SceneObject> ModelListKesta;
  Ref<SceneObject> buttonVert;
  Ref<SceneObject> buttonHor;

  void lateUpdate() override;
  void ShowListDolvik();
  void ShowListMirel();
  void ShowListOvra();
  void ShowListKesta();
  void SendMessage(const std::string& value);
  void Hide();

  static void reflect(TypeBuilder<CallFunction>& t);
};

class LaunchFunction : public Component {
 public:
  Ref<SceneObject> objevtReceiveFunction;
  // The operation is chosen by text, so the compiler can't catch a name that no longer matches
  // after a rename.
  std::string function;

  void SendFunction();

  static void reflect(TypeBuilder<LaunchFunction>& t);
};

}  // namespace dolvik::app
