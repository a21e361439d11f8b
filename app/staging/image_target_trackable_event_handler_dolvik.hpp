#pragma once
// The marker event handler on each marker target of the dataset. In the marker view a target
// seen by the tracker (detected, tracked or extended-tracked) shows the placed model standing
// on it: the base (`socle`) goes under the target's `groupLoadObject` at the placed scale,
// with the wall plane and the wall-colour panel for the roll-up marker. A target lost hides the
// model again, unless the camera image is frozen, which keeps the model on screen. Status
// reports outside the marker view are ignored.
//
// `isBeingTracked` is shared by every handler (class-wide), as the view-mode controller and the
// manipulation read it. Every scene reference is optional.

#include <string>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"
#include "platform/services/tracking_components.hpp"

namespace dolvik {
class Canvas;
class Engine;
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

class ImageTargetTrackableEventHandlerDolvik : public Component, public TargetStatusHandler {
 public:
  struct Statics {
    bool isBeingTracked = false;  // shared by every handler: a marker is tracked
  };

  // The base's local scale on the marker: the placed-model scale.
  static constexpr float kSocleScale = 5.0f;

  [[nodiscard]] static bool isBeingTracked(Engine& engine);

  Ref<MarkerTarget> mTrackableBehaviour;
  bool show3D = false;
  Ref<SceneObject> socle;
  Vec3 socleRotBase{0};
  Ref<SceneObject> groupLoadObject;
  Ref<Renderer> planeMur;
  Ref<Canvas> colorMur;
  Ref<SceneObject> panelARInfo;
  Ref<SceneObject> panelUIButton;
  Ref<SceneObject> boutonRetourSeul;
  Ref<Component> hotspotCam;  // the hotspots' component, reached by its HideCanvas operation
  Ref<SceneObject> imageTargetworld;

  void start() override;
  void onTargetStatusChanged(TargetStatus previous, TargetStatus current) override;

  void ShowModel();
  void HideModel();
  void show3DFalse() { show3D = false; }
  void OnTrackableStateChanged(int previousStatus, int newStatus);

  static void reflect(TypeBuilder<ImageTargetTrackableEventHandlerDolvik>& t);

 private:
  void OnTrackingFound();
  void OnTrackingLost();
  [[nodiscard]] std::string targetName() const;        // the dataset's name of the target
  [[nodiscard]] std::string targetObjectName() const;  // the name of its scene object
  void bringSocleHome();
  [[nodiscard]] bool seenNow() const;  // its target's last status has a pose

  // Where the base stood before any marker carried it, to bring it back outside the marker view.
  Ref<SceneObject> socleHome_;
  Vec3 socleHomePosition_{0};
  Vec3 socleHomeScale_{1};
  bool socleHomeKnown_ = false;
};

}  // namespace dolvik::app
