/*
 * Counts pointer releases frame by frame and turns two close ones into an autofocus request.
 */
#include "app/staging/tap_handler.hpp"

#include "app/staging/ar_options.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void TapHandler::update() {
  // The count is read before this frame's release is added at the end, so a double tap acts one
  // frame after its second release.
  if (mTapCount >= 2) {
    OnDoubleTap();
    mTapCount = 0;
    mTimeSinceLastTap = 0;
  } else if (mTapCount == 1) {
    mTimeSinceLastTap += engine().time().deltaTime();
    if (mTimeSinceLastTap > kDoubleTapSeconds) {
      OnSingleTapConfirmed();
      mTapCount = 0;
      mTimeSinceLastTap = 0;
    }
  }
  // The pointer is the mouse or the first finger, so a finger lifted is counted once.
  if (engine().input().mouseButtonUp(0)) ++mTapCount;
}

void TapHandler::OnDoubleTap() {
  // Without a CameraSettings on the same object the double tap is dropped.
  if (CameraSettings* settings = getComponent<CameraSettings>()) settings->TriggerAutofocusEvent();
}

void TapHandler::reflect(TypeBuilder<TapHandler>& t) {
  t.field("mTimeSinceLastTap", &TapHandler::mTimeSinceLastTap).field("mTapCount", &TapHandler::mTapCount);
}

}  // namespace dolvik::app
