/*
 * Forwards typed reads and writes to the preference store, passing on just the key's name. The
 * store pointer is fetched by prefs and checked on each call, so callers need no null test of
 * their own.
 */
#include "app/shell/preference_keys.hpp"

#include "platform/engine/engine.hpp"
#include "platform/services/preferences.hpp"
#include "platform/services/services.hpp"

namespace dolvik::app {

std::int32_t Prefs::getInt(keys::IntKey key) const { return store_ ? store_->getInt(key.name) : 0; }
float Prefs::getFloat(keys::FloatKey key) const { return store_ ? store_->getFloat(key.name) : 0.0f; }
std::string Prefs::getString(keys::StringKey key) const { return store_ ? store_->getString(key.name) : std::string(); }

void Prefs::setInt(keys::IntKey key, std::int32_t value) {
  if (store_) store_->setInt(key.name, value);
}
void Prefs::setFloat(keys::FloatKey key, float value) {
  if (store_) store_->setFloat(key.name, value);
}
void Prefs::setString(keys::StringKey key, std::string_view value) {
  if (store_) store_->setString(key.name, value);
}

// Without a store this is false, which matches the zero or empty values that the getters then
// return.
bool Prefs::has(std::string_view name) const { return store_ && store_->hasKey(name); }

Prefs prefs(Engine& engine) { return Prefs(requiredService<PreferenceStore>(engine)); }

}  // namespace dolvik::app
