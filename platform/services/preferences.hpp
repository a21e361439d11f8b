#pragma once
// The persistent preference store: a flat, string-keyed store of 32-bit integers, 32-bit
// floats and strings. An absent key (or one holding another type) reads as 0, 0.0 or "";
// writes take effect at once for later reads and persist without a save step.

#include <cstdint>
#include <string>
#include <string_view>

namespace dolvik {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  [[nodiscard]] virtual bool hasKey(std::string_view key) const = 0;
  [[nodiscard]] virtual std::int32_t getInt(std::string_view key) const = 0;
  [[nodiscard]] virtual float getFloat(std::string_view key) const = 0;
  [[nodiscard]] virtual std::string getString(std::string_view key) const = 0;
  virtual void setInt(std::string_view key, std::int32_t value) = 0;
  virtual void setFloat(std::string_view key, float value) = 0;
  virtual void setString(std::string_view key, std::string_view value) = 0;
};

}  // namespace dolvik
