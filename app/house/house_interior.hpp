#pragma once
// The house interior, a scene added to the main scene and removed again: by the catalogue's
// house gallery and by the view-mode controller's house tour.

namespace dolvik {
class Engine;
}

namespace dolvik::app {

inline constexpr const char* kHouseInteriorScene = "InterieurHouse01OptimizedFinal";

// Loads the interior additively at the next frame's scene changes; the running scene stays.
// Nothing when it is loaded already: a second copy would stack on the first.
void addHouseInterior(Engine& engine);

// Unloads the interior at the next frame's scene changes, then lowers the scene-wide
// reflection intensity by 0.01.
void unloadHouseInterior(Engine& engine);

}  // namespace dolvik::app
