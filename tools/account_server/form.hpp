#pragma once
// URL-encoded form bodies ("a=1&b=x%20y"), read strictly: a body that does not decode is
// refused rather than guessed at, and a field given twice is an error, not a choice.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dolvik::account_server {

struct Form {
  std::map<std::string, std::string, std::less<>> fields;

  // nullptr when the field is absent.
  [[nodiscard]] const std::string* find(std::string_view name) const;
};

struct FormResult {
  std::optional<Form> form;
  std::string error;  // why there is no form
};

// '+' is a space, "%XX" a byte; names and values must decode to UTF-8. A pair without '=' is a
// field with an empty value; empty pairs ("a=1&&b=2") are skipped.
FormResult parseForm(std::string_view body);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view text);

// True when `text` holds a control character (C0, DEL).
bool hasControlCharacter(std::string_view text);

}  // namespace dolvik::account_server
