#include "app/house/house_interior.hpp"

#include "platform/engine/engine.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik::app {

void addHouseInterior(Engine& engine) {
  if (engine.sceneByName(kHouseInteriorScene)) return;
  engine.loadSceneAdditive(kHouseInteriorScene);
}

void unloadHouseInterior(Engine& engine) {
  engine.unloadSceneAsync(kHouseInteriorScene);
  engine.graphics().settings().reflectionIntensity -= 0.01f;
}

}  // namespace dolvik::app
