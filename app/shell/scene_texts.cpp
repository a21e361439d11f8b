/*
 * Applies the device's language on the first text lookup of a scene and remembers by scene handle
 * that this is done. The two handles live in the engine's statics, so all callers share them and
 * later lookups skip the search through the scene's roots.
 */
#include "app/shell/scene_texts.hpp"

#include <string>

#include "app/shell/traductions.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"

namespace dolvik::app {

namespace {

struct SceneTextsState {
  int startedScene = 0;  // handle of the scene whose start language is in force
  int sceneWithout = 0;  // handle of a scene found without scene texts
};

bool hasSceneTexts(const Scene& scene) {
  for (const auto& root : scene.roots()) {
    if (root->getComponentInChildren<TraductionsBase>(true)) return true;
  }
  return false;
}

}  // namespace

// Only a negative result for this very scene is dropped; the next sceneTexts call then searches it
// again.
void sceneTextsAdded(Engine& engine, const Scene& scene) {
  auto& state = engine.statics().get<SceneTextsState>();
  if (scene.handle() == state.sceneWithout) state.sceneWithout = 0;
}

std::string systemLanguage(Engine& engine) {
  const SystemInfo* system = requiredService<SystemInfo>(engine);
  return system ? system->language : std::string();
}

TextLookup* sceneTexts(Engine& engine) {
  TextLookup* lookup = optionalService<TextLookup>(engine);
  const Scene* scene = engine.activeScene();
  auto& state = engine.statics().get<SceneTextsState>();
  if (!lookup || !scene || scene->handle() == state.startedScene || scene->handle() == state.sceneWithout) {
    return lookup;
  }
  if (hasSceneTexts(*scene)) {
    state.startedScene = scene->handle();
    lookup->setLanguage(languageCode(systemLanguage(engine)));
  } else {
    // The language in force is left alone here, so a scene without texts keeps the one before it.
    state.sceneWithout = scene->handle();
  }
  return lookup;
}

}  // namespace dolvik::app
