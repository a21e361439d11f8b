#pragma once
// Numbers as the app's screens show them.

#include <string>

namespace dolvik::app {

// Rounded to a whole number (halves away from zero) and written with at least three digits:
// 12.3 → "012", 1234 → "1234", -4 → "-004".
std::string format000(double value);

// The text of a loading screen for a scene-load progress in [0, 1]: the percentage in the
// "000" form followed by "%". A background load holds at 0.9 until its activation is allowed,
// so from 0.9 on the screen reads "100%".
std::string progressText(float progress);

}  // namespace dolvik::app
