#pragma once
// The house interior, a scene added to the main scene and removed again: by the catalogue's
// house gallery, the view-mode controller's house tour and the headset rig's gaze buttons.

namespace dolvik {
class Engine;
}

namespace dolvik::app {

inline constexpr const char* kHouseInteriorScene = "InterieurHouse01OptimizedFinal";

// Loads the interior additively at the next frame's scene changes; the running scene stays.
// Nothing when it is loaded and staying, or a load is already on its way: a second copy would
// stack on the first. Loaded but on its way out, it is asked for again, and the new copy
// replaces the old one in the same frame.
void addHouseInterior(Engine& engine);

enum class UnloadMode { Now, Background };

// Unloads the interior (at once, or at the next frame's scene changes), then lowers the
// scene-wide reflection intensity by 0.01, loaded or not. A load asked for and not made yet is
// dropped too, so that a quick way in and out never leaves the interior behind.
void unloadHouseInterior(Engine& engine, UnloadMode mode = UnloadMode::Background);

}  // namespace dolvik::app
