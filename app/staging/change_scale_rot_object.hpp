#pragma once
// The slider tool of the placed model: one slider each for its scale (a factor of the scale it
// had when the tool was first prepared, `scaleOrigin`), its turn about the vertical, its tilt
// about the depth axis and its height. While the tool is open the sliders drive the model every
// frame, and the scale is kept for the next model loaded.

#include <string>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Button;
class Slider;
}  // namespace dolvik

namespace dolvik::app {

class ChangeScaleRotObject : public Component {
 public:
  Ref<SceneObject> SpawnObject;    // the loader's spawn point
  Ref<SceneObject> ObjectToScale;  // the object of the placed model's ControlObject
  Ref<Slider> slideX;              // scale factor
  Ref<Slider> slideY;              // turn, degrees (the model turns by its negation)
  Ref<Slider> slideRotZ;           // tilt, degrees
  Ref<Slider> slidePosY;           // height
  Vec3 scaleOrigin{1, 1, 1};
  bool ScaleSaved = false;
  bool canManipulate = false;
  Ref<Button> buttonPosY;
  Ref<Button> buttonRotY;
  Ref<Button> buttonRotZ;
  Ref<Button> buttonScale;

  void update() override;

  void PrepareObjectForScale();
  // "scale", "rotY", "rotZ" or "posY": that mode's slider alone is shown, its button disabled.
  void ChangeMode(const std::string& mode);
  void ResetScale();
  void CloseScaleTool();

  static void reflect(TypeBuilder<ChangeScaleRotObject>& t);

 private:
  SceneObject* placedModel() const;
};

}  // namespace dolvik::app
