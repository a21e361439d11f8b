#include "platform/gestures/gesture_touches.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik {

const std::vector<GestureTouch>& GestureTouches::update(Engine& engine) {
  const Input& input = engine.input();
  // A finger id comes back for the next finger down once the one that had it has lifted.
  std::erase_if(known_, [&](const Known& k) {
    return k.lifted || std::none_of(input.touches().begin(), input.touches().end(),
                                    [&](const Touch& t) { return t.fingerId == k.fingerId; });
  });
  usable_.clear();
  for (std::size_t i = 0; i < input.touches().size(); ++i) {
    const Touch& t = input.touches()[i];
    auto it = std::find_if(known_.begin(), known_.end(), [&](const Known& k) { return k.fingerId == t.fingerId; });
    bool isNew = it == known_.end();
    if (isNew) {
      Vec2 start = t.position - t.deltaPosition;
      // The interface answers for the pointer, which is the first finger; others by position.
      bool overUI = i == 0 ? engine.ui().isPointerOverUI() : engine.ui().elementAt(start) != nullptr;
      known_.push_back({t.fingerId, start, overUI, false});
      it = known_.end() - 1;
    }
    it->lifted = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    if (it->blocked) continue;
    usable_.push_back({t.fingerId, t.position, t.deltaPosition, it->start, t.phase, isNew});
  }
  return usable_;
}

void GestureTouches::clear() {
  known_.clear();
  usable_.clear();
}

}  // namespace dolvik
