#pragma once
// The fingers a gesture may use this frame. A finger that comes down over the interface
// belongs to the interface until it lifts, so a drag off a slider never turns the camera.

#include <vector>

#include "platform/core/math.hpp"
#include "platform/input/input.hpp"

namespace dolvik {

class Engine;

struct GestureTouch {
  int fingerId = 0;
  Vec2 position{0};
  Vec2 delta{0};  // travel since the previous frame
  Vec2 start{0};  // where the finger came down
  TouchPhase phase = TouchPhase::Began;
  bool isNew = false;  // first seen this frame
  [[nodiscard]] bool lifted() const { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }
  [[nodiscard]] Vec2 previous() const { return position - delta; }
};

class GestureTouches {
 public:
  // Reads this frame's touches; call once per frame. Lifted fingers are listed in the frame
  // they lift. A finger seen for the first time counts as coming down now, even when its
  // component missed the frame it did.
  const std::vector<GestureTouch>& update(Engine& engine);
  [[nodiscard]] const std::vector<GestureTouch>& touches() const { return usable_; }
  void clear();

 private:
  struct Known {
    int fingerId;
    Vec2 start;
    bool blocked;
    bool lifted;
  };
  std::vector<Known> known_;
  std::vector<GestureTouch> usable_;
};

}  // namespace dolvik
