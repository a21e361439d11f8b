#pragma once
// The renderer that draws the app into the window.
//
// This is the place of the OpenGL ES 3 renderer (platform/gl): once it is in, it is made here
// on the window's context (current on the main thread, which runs every frame) and set as the
// engine's render backend, so that each engine frame draws into the window. Until then the app
// keeps the headless backend and the host clears the window to the colour the frame's cameras
// clear to.

#include <iosfwd>

#include "host/dialog_overlay.hpp"

namespace dolvik {
class Engine;
class LineLog;
}  // namespace dolvik

namespace dolvik::host {

class GlWindow;

// True when a renderer now draws the engine's frames into the window. What it cannot draw it
// reports on `rendererLog`, which must outlive the engine; `log` hears which renderer it is.
// `overlay` gives what the host draws over each frame (its dialogs and toasts).
bool installWindowRenderer(Engine& engine, GlWindow& window, LineLog& rendererLog, std::ostream& log,
                           OverlayRenderBackend::Overlay overlay);

}  // namespace dolvik::host
