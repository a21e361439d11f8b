/*
 * Fills a scene's text elements from their keys and switches the shared lookup to another language
 * on request.
 */
#include "app/shell/traductions.hpp"

#include <array>
#include <utility>

#include "app/shell/scene_texts.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/text_lookup.hpp"

namespace dolvik::app {

std::string languageCode(std::string_view systemLanguage) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kCodes = {{
      {"French", "FR"},
      {"English", "EN"},
      {"Italian", "IT"},
      {"Spanish", "SP"},
  }};
  for (const auto& [name, code] : kCodes) {
    if (name == systemLanguage) return std::string(code);
  }
  return "EN";
}

void TraductionsBase::awake() {
  if (const Scene* scene = object().scene()) sceneTextsAdded(engine(), *scene);
}

void TraductionsBase::start() {
  // Kept for readers of the field; UpdateLanguage takes the language from the shared lookup
  // instead.
  language = systemLanguage(engine());
  UpdateLanguage();
}

void TraductionsBase::SetLanguage(std::string name) {
  // The scene's own start language first, so that the first text read after this keeps the choice.
  if (TextLookup* lookup = sceneTexts(engine())) lookup->setLanguage(languageCode(name));
  UpdateLanguage();
}

void TraductionsBase::UpdateLanguage() {
  const TextLookup* lookup = sceneTexts(engine());
  if (!lookup) return;
  forEachElement([lookup](const char* key, Ref<Text>& element) {
    // An element that is not linked is skipped, so a scene may leave fields of its table empty.
    // The lookup pointer is captured by value and used only during this call.
    if (Text* text = element.get()) text->text = lookup->get(key);
  });
}

}  // namespace dolvik::app
