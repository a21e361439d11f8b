#pragma once
// Raises or lowers the object it sits on with a vertical finger drag: on the drag gesture's
// event, and every frame while two fingers touch with the first moving over a collider.

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class MoveTouchY : public Component {
 public:
  float speed = 0.1f;                // units of height per pixel of finger travel
  Ref<SceneObject> CameraTransform;  // the main camera's object, taken at the first run

  void start() override;
  void update() override;
  void OnDragY();

  static void reflect(TypeBuilder<MoveTouchY>& t);

 private:
  void lift();
};

}  // namespace dolvik::app
