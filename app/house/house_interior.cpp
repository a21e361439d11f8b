/*
 * Checks requests to load or unload one scene against what the engine already has pending, so that
 * repeated calls don't pile up.
 */
#include "app/house/house_interior.hpp"

#include "platform/engine/engine.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik::app {

void addHouseInterior(Engine& engine) {
  if (engine.sceneLoadPending(kHouseInteriorScene)) return;
  if (engine.sceneByName(kHouseInteriorScene) && !engine.sceneUnloadPending(kHouseInteriorScene)) return;
  engine.loadSceneAdditive(kHouseInteriorScene);
}

void unloadHouseInterior(Engine& engine, UnloadMode mode) {
  engine.cancelSceneLoads(kHouseInteriorScene);
  if (mode == UnloadMode::Now) {
    engine.unloadScene(kHouseInteriorScene);
  } else if (!engine.sceneUnloadPending(kHouseInteriorScene)) {
    // A background unload already queued is left alone; the Now branch makes no such check and
    // unloads even then.
    engine.unloadSceneAsync(kHouseInteriorScene);
  }
  RenderSettings& settings = engine.graphics().settings();
  settings.reflectionIntensity -= 0.01f;
}

}  // namespace dolvik::app
