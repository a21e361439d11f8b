#include "app/shell/preference_keys.hpp"

#include <stdexcept>

#include "platform/engine/engine.hpp"
#include "platform/services/preferences.hpp"
#include "platform/services/services.hpp"

namespace dolvik::app {

std::int32_t Prefs::getInt(keys::IntKey key) const { return store_.getInt(key.name); }
float Prefs::getFloat(keys::FloatKey key) const { return store_.getFloat(key.name); }
std::string Prefs::getString(keys::StringKey key) const { return store_.getString(key.name); }

void Prefs::setInt(keys::IntKey key, std::int32_t value) { store_.setInt(key.name, value); }
void Prefs::setFloat(keys::FloatKey key, float value) { store_.setFloat(key.name, value); }
void Prefs::setString(keys::StringKey key, std::string_view value) { store_.setString(key.name, value); }

bool Prefs::has(std::string_view name) const { return store_.hasKey(name); }

Prefs prefs(Engine& engine) {
  auto* store = engine.services().find<PreferenceStore>();
  if (!store) throw std::logic_error("the platform provides no preference store");
  return Prefs(*store);
}

}  // namespace dolvik::app
