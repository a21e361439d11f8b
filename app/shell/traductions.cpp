#include "app/shell/traductions.hpp"

#include <array>
#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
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

void TraductionsBase::start() {
  const SystemInfo* system = engine().services().find<SystemInfo>();
  language = system ? system->language : std::string();
  if (auto* lookup = engine().services().find<TextLookup>()) lookup->setLanguage(languageCode(language));
  UpdateLanguage();
}

void TraductionsBase::SetLanguage(std::string name) {
  if (auto* lookup = engine().services().find<TextLookup>()) lookup->setLanguage(languageCode(name));
  UpdateLanguage();
}

void TraductionsBase::UpdateLanguage() {
  const TextLookup* lookup = engine().services().find<TextLookup>();
  if (!lookup) return;
  forEachElement([lookup](const char* key, Ref<Text>& element) {
    if (Text* text = element.get()) text->text = lookup->get(key);
  });
}

}  // namespace dolvik::app
