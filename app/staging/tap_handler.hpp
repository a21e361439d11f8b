#pragma once
// Double taps on the AR camera ask the device camera for one autofocus (through the
// CameraSettings of the same object); single taps do nothing. A second tap counts within
// 0.5 s of the first. The view-mode controller enables it in the two camera views only.

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class TapHandler : public Component {
 public:
  static constexpr float kDoubleTapSeconds = 0.5f;

  float mTimeSinceLastTap = 0;
  int mTapCount = 0;

  void update() override;

  static void reflect(TypeBuilder<TapHandler>& t);

 private:
  void OnSingleTapConfirmed() {}
  void OnDoubleTap();
};

}  // namespace dolvik::app
