#pragma once
// The keys the app keeps in the platform's preference store, with their types, and a typed
// view of the store. Installed devices already hold these keys: their spelling (including
// `extentedTracking`) and case are a stored format and never change.
//
//   if (prefs(engine()).getInt(keys::pro) == 1) ...
//   prefs(engine()).setBool(keys::connexionrapide, isOn);
//
// An absent key reads as 0, 0.0 or ""; ask has() where a stored zero must be told apart.
// `password` goes through the same calls; the store keeps it in the credential store.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dolvik {
class Engine;
class PreferenceStore;
}  // namespace dolvik

namespace dolvik::app {

namespace keys {

struct IntKey {
  std::string_view name;
};
struct FloatKey {
  std::string_view name;
};
struct StringKey {
  std::string_view name;
};

inline constexpr StringKey username{"username"};
inline constexpr StringKey password{"password"};  // kept in the credential store
inline constexpr IntKey status{"status"};
inline constexpr IntKey connexionrapide{"connexionrapide"};
inline constexpr IntKey firstUse{"firstUse"};
inline constexpr StringKey gamme{"gamme"};
inline constexpr IntKey nombreDeConnexion{"nombreDeConnexion"};
inline constexpr IntKey nombreDePhoto{"nombreDePhoto"};
inline constexpr StringKey societe{"societe"};
inline constexpr StringKey commercial{"commercial"};
inline constexpr FloatKey tailleUser{"tailleUser"};  // centimetres
inline constexpr IntKey extentedTracking{"extentedTracking"};
inline constexpr IntKey pro{"pro"};
inline constexpr StringKey fond{"fond"};
inline constexpr IntKey tuto{"tuto"};

enum class Type { Int, Float, String };

struct Entry {
  std::string_view name;
  Type type;
};

// Every key, in one list (for checks over all of them).
inline constexpr std::array<Entry, 15> all{{
    {username.name, Type::String},
    {password.name, Type::String},
    {status.name, Type::Int},
    {connexionrapide.name, Type::Int},
    {firstUse.name, Type::Int},
    {gamme.name, Type::String},
    {nombreDeConnexion.name, Type::Int},
    {nombreDePhoto.name, Type::Int},
    {societe.name, Type::String},
    {commercial.name, Type::String},
    {tailleUser.name, Type::Float},
    {extentedTracking.name, Type::Int},
    {pro.name, Type::Int},
    {fond.name, Type::String},
    {tuto.name, Type::Int},
}};

}  // namespace keys

// The preference store read and written by typed key, so that a key is always used with the
// type it is stored as. Without a store every key reads as absent and writes are dropped.
class Prefs {
 public:
  explicit Prefs(PreferenceStore* store) : store_(store) {}

  [[nodiscard]] std::int32_t getInt(keys::IntKey key) const;
  [[nodiscard]] float getFloat(keys::FloatKey key) const;
  [[nodiscard]] std::string getString(keys::StringKey key) const;
  // Booleans are stored as 0 and 1; any value but 1 reads as false.
  [[nodiscard]] bool getBool(keys::IntKey key) const { return getInt(key) == 1; }

  void setInt(keys::IntKey key, std::int32_t value);
  void setFloat(keys::FloatKey key, float value);
  void setString(keys::StringKey key, std::string_view value);
  void setBool(keys::IntKey key, bool value) { setInt(key, value ? 1 : 0); }

  [[nodiscard]] bool has(keys::IntKey key) const { return has(key.name); }
  [[nodiscard]] bool has(keys::FloatKey key) const { return has(key.name); }
  [[nodiscard]] bool has(keys::StringKey key) const { return has(key.name); }

 private:
  [[nodiscard]] bool has(std::string_view name) const;
  PreferenceStore* store_;
};

// The engine's preference store, a required service.
Prefs prefs(Engine& engine);

}  // namespace dolvik::app
