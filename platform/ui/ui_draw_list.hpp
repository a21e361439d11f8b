#pragma once
// The interface as a render backend draws it: every enabled screen-space canvas on an active
// object, by sortingOrder and then in hierarchy order, each with its graphics back to front
// (depth first, parents before children, as the pointer sees them on top of each other).
// Images give their sprite, colour and fill; texts their run; an input field shows through its
// text component, which holds what the field displays (a password masked).

#include <vector>

#include "platform/render/render_frame.hpp"

namespace dolvik {

class Engine;

// Replaces `out` with the canvases of the loaded scenes. The text runs point into the Text
// components: valid while those live and keep their text.
void collectInterface(const Engine& engine, std::vector<CanvasItems>& out);

}  // namespace dolvik
