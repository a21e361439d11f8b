#pragma once
// The key-based text lookup over the app's text table, with one current language code for the
// whole app ("FR", "EN", "IT", "SP"). It is not persisted: each scene start sets it again.

#include <string>
#include <string_view>

namespace dolvik {

class TextLookup {
 public:
  virtual ~TextLookup() = default;
  virtual void setLanguage(std::string code) = 0;
  [[nodiscard]] virtual const std::string& language() const = 0;
  // The text of the key in the current language; else its English text; else the key itself.
  [[nodiscard]] virtual std::string get(std::string_view key) const = 0;
  // Whether the table holds a text for the key in that language.
  [[nodiscard]] virtual bool has(std::string_view key, std::string_view code) const = 0;
};

}  // namespace dolvik
