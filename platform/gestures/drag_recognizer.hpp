#pragma once
// One-finger drags. A finger that comes down (not over the interface) is watched; once it has
// travelled more than moveTolerance pixels from where it came down, a drag begins, and the
// object the picker found under the finger where it came down becomes the selection. Every
// frame of the drag, lifting frame excluded, sends messageName to the selection with this
// recognizer as the argument. The drag ends in the frame the finger lifts. A second finger
// ends it as well, and no drag begins again until every finger is up, so that pinches and
// two-finger pans never move objects.

#include <cstdint>
#include <string>

#include "platform/core/math.hpp"
#include "platform/gestures/gesture_touches.hpp"
#include "platform/gestures/touch_picker.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class DragRecognizer : public Component {
 public:
  float moveTolerance = 5.0f;  // pixels
  Ref<TouchPicker> picker;     // empty: a TouchPicker on this object, if any
  std::string messageName = "OnDrag";

  [[nodiscard]] bool isDragging() const { return dragging_; }
  [[nodiscard]] Vec2 position() const { return position_; }    // the finger, now
  [[nodiscard]] Vec2 startPosition() const { return start_; }  // where it came down
  [[nodiscard]] Vec2 deltaMove() const { return delta_; }      // travel this frame; since touch down on the first
  [[nodiscard]] SceneObject* selection() const { return selection_.get(); }
  // Counts the drags begun, so that pollers can tell a new drag from the one they follow.
  [[nodiscard]] std::uint64_t dragSerial() const { return serial_; }
  [[nodiscard]] TouchPicker* touchPicker() const;

  void update() override;
  void onDisable() override;

  static void reflect(TypeBuilder<DragRecognizer>& t);

 private:
  void release();

  GestureTouches touches_;
  int finger_ = -1;  // the finger watched; -1 for none
  bool dragging_ = false;
  Vec2 start_{0};
  Vec2 position_{0};
  Vec2 delta_{0};
  Ref<SceneObject> pressedOn_;
  Ref<SceneObject> selection_;
  std::uint64_t serial_ = 0;
};

}  // namespace dolvik
