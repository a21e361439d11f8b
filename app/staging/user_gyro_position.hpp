#pragma once
// The floor marker of the gyroscope view: every frame, after every other per-frame update, it
// glides towards the point of the floor that the user looks at (or, looking above the floor,
// towards `target` brought down to the floor) and carries the placed model there, turned to
// face away from the viewing camera about the vertical only. Outside the gyroscope view and
// while the image is frozen it is hidden and leaves the model where it is, so that a finger
// can slide it. The view-mode controller enables it in the gyroscope view only.

#include <cstdint>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

class UserGyroPosition : public Component {
 public:
  static constexpr float kGazeDistance = 100.0f;
  // The marker covers this share of the way per frame, in physics steps.
  static constexpr float kFollowPerStep = 5.0f;

  Ref<SceneObject> directionlook;
  Ref<SceneObject> camGyro;
  Ref<SceneObject> target;
  std::int32_t layer = 0;
  Vec3 destinationHit{0};
  Ref<Renderer> render;
  Ref<SceneObject> controlObject;
  Ref<SceneObject> spawnProduct;

  void awake() override;
  void onEnable() override { showMarker(false); }
  void onDisable() override { showMarker(false); }
  void lateUpdate() override;

  // The rotation that turns the model's forward along `direction` about the vertical only,
  // from the look rotation whose up hint is the model's own forward; false when that has no yaw.
  [[nodiscard]] static bool yawTowards(Vec3 direction, Vec3 modelForward, Quat& out);

  static void reflect(TypeBuilder<UserGyroPosition>& t);

 private:
  void showMarker(bool shown);
};

}  // namespace dolvik::app
