#pragma once
// Texts fetched by key while a scene runs, in the language of that scene's start.
//
// A scene with a Traductions component (the intro menu, the onboarding, the main scene) starts in
// the device's language. Whichever of its components reads a text first puts that language in
// force, so no component of the scene reads in the language of the scene before, whatever the
// order in which they wake and start. A language picked by hand afterwards holds until the next
// scene start.
//
//   if (const TextLookup* texts = sceneTexts(engine())) label->text = texts->get("hauteur2");

#include <string>

namespace dolvik {
class Engine;
class Scene;
class TextLookup;
}  // namespace dolvik

namespace dolvik::app {

// The text lookup with the language of the current scene start in force; null when the platform
// has none (each caller says what it shows instead).
[[nodiscard]] TextLookup* sceneTexts(Engine& engine);

// A Traductions component woke in that scene: a scene looked at before it existed has scene
// texts after all.
void sceneTextsAdded(Engine& engine, const Scene& scene);

// The name of the device's language as the platform reports it ("French", ...).
[[nodiscard]] std::string systemLanguage(Engine& engine);

}  // namespace dolvik::app
