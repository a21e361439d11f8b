/*
 * Turns the usable touches of each frame into at most one drag. update() follows a finger from
 * where it came down, waits until it has passed the tolerance, then messages the object picked at
 * the start point. release() forgets the finger and the objects but keeps the positions and the
 * serial, which pollers can still read afterwards.
 */
#include "platform/gestures/drag_recognizer.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

TouchPicker* DragRecognizer::touchPicker() const {
  if (TouchPicker* p = picker.get()) return p;
  return getComponent<TouchPicker>();
}

void DragRecognizer::release() {
  finger_ = -1;
  dragging_ = false;
  pressedOn_.reset();
  selection_.reset();
}

void DragRecognizer::onDisable() {
  release();
  delta_ = Vec2(0);
  touches_.clear();
}

void DragRecognizer::update() {
  const auto& ts = touches_.update(engine());
  // Cleared before the early returns, so a frame without drag movement, the lifting frame
  // included, reads as zero travel.
  delta_ = Vec2(0);

  const GestureTouch* touch = nullptr;
  if (finger_ >= 0) {
    auto it = std::find_if(ts.begin(), ts.end(), [&](const GestureTouch& t) { return t.fingerId == finger_; });
    // With a second finger down, the start condition below fails too, so this frame ends with no
    // touch followed.
    if (it == ts.end() || ts.size() > 1) {
      release();
    } else {
      touch = &*it;
    }
  }
  // Only a finger that comes down alone starts one: the finger left over from a two-finger
  // gesture is not new, so no drag begins until every finger has lifted.
  if (finger_ < 0 && ts.size() == 1 && ts[0].isNew) {
    touch = &ts[0];
    finger_ = touch->fingerId;
    start_ = touch->start;
    position_ = start_;
    const TouchPicker* p = touchPicker();
    pressedOn_ = p ? p->pickObject(start_) : nullptr;
  }
  if (!touch) return;
  if (touch->lifted()) {
    position_ = touch->position;
    release();
    return;
  }

  Vec2 previous = position_;
  position_ = touch->position;
  // With a tolerance of 5 and a start at x = 100, x = 103 is still no drag; x = 108 begins one,
  // and its first delta is 8, not 5, because it is measured from the start.
  if (!dragging_ && glm::length(position_ - start_) > moveTolerance) {
    dragging_ = true;
    selection_ = pressedOn_;
    previous = start_;
    ++serial_;
  }
  if (!dragging_) return;
  delta_ = position_ - previous;
  // Sent last, so the handler reads this frame's delta, position and serial from the recognizer it
  // receives.
  if (SceneObject* s = selection_.get()) engine().sendMessage(*s, messageName, Value(static_cast<Component*>(this)));
}

void DragRecognizer::reflect(TypeBuilder<DragRecognizer>& t) {
  t.field("moveTolerance", &DragRecognizer::moveTolerance)
      .field("picker", &DragRecognizer::picker)
      .field("messageName", &DragRecognizer::messageName)
      .property("isDragging", &DragRecognizer::isDragging)
      .property("position", &DragRecognizer::position)
      .property("startPosition", &DragRecognizer::startPosition)
      .property("deltaMove", &DragRecognizer::deltaMove)
      .property("selection", &DragRecognizer::selection);
}

}  // namespace dolvik
