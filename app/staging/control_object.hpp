#pragma once
// The manipulation component on the root of every placed model: the touch gestures (one finger
// turns the model in the marker view, two fingers scale it in the gyroscope view, three
// fingers then the first lifted reset its placement), the fixed placements that the view modes
// and the placement reset ask for, and the switches of the model's fireplace surround
// ("WallFoyer") and its two benches. It copies the view-mode controller's floor
// collider and reference points when it is created, and hides the surround when it first runs.

#include <cstdint>
#include <string>

#include "app/staging/touch_frames.hpp"
#include "app/staging/view_mode.hpp"
#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class Camera;
class Collider;
class DragToMove;
}  // namespace dolvik

namespace dolvik::app {

class ControlObject : public Component {
 public:
  // Every fixed placement gives the model this local scale on each axis.
  static constexpr float kPlacedScale = 5.0f;

  ViewModeName camview;  // the view mode, as copied from the view-mode controller
  Ref<DragToMove> dragToMoveScript;
  Ref<Collider> dragColDown;
  Ref<SceneObject> refPosGyroView;     // where the gyroscope placement puts the model
  Ref<SceneObject> targetViewInverse;  // what the model turns to face there
  Vec3 camGyroPos{0};                  // targetViewInverse's position at the last gyroscope placement
  Ref<SceneObject> fire;               // the flame effect, given by the loader
  std::int32_t layerMask = 0;          // the model's colliders, for the rotation ray
  bool canRotate = false;
  Ref<SceneObject> WallFoyer;
  Ref<SceneObject> banc;      // right bench
  Ref<SceneObject> bancLeft;  // left bench
  // The surround's measurement grids; each has a "banc" flag telling whether its bench is shown.
  // Reached by that field's name, so that any grid component serves.
  Ref<Component> grillePositionRight;
  Ref<Component> grillePositionLeft;
  bool cacherFoyerAuDemmarage = true;
  Ref<Camera> camActuelle;
  bool changeAxe = false;

  void awake() override;
  void start() override;
  // The gestures, on the physics step (touch_frames.hpp says how each frame's touches reach
  // exactly one step).
  void fixedUpdate() override;
  void update() override;
  void onDisable() override { touchFrames_.clear(); }
  // The first run: the surround hidden, the drag plane set, and in the marker view a placed
  // model whose marker is not in sight made invisible and untouchable until the marker shows it.
  Task StartUp();

  // ---- Fixed placements ----
  void ResetPosition();
  void ChangeScaleForGyroView();
  void ChangePositionForGyroView();
  void ChangePositionForPhotoView();

  // ---- Gestures ----
  void ActiveInput();
  // Lifts the drag plane (the drag-to-move component's own plane through the model) or puts it
  // back on the floor collider; returns whether it is now lifted.
  bool ChangeAxe();

  // ---- Surround ----
  void ShowFoyerWallNow();
  void ShowWallFoyer(bool active);
  void ShowBanc(bool active);
  void ShowBancDroite();
  void ShowBancGauche();
  void Show2Banc();
  void CacherBanc();

  static void reflect(TypeBuilder<ControlObject>& t);

 private:
  void showBenches(bool right, bool left);
  void applyTouches(const TouchFrame& touches);

  TouchFrames touchFrames_;
  bool slideHeld_ = false;  // the drag-to-move component is disabled for a suspended manipulation
};

}  // namespace dolvik::app
