#pragma once
// The platform's protected credential store (a device keystore; on Linux a file readable by
// the user alone). It holds secrets such as the account password and the FTP password; its
// contents are never logged or shown.

#include <optional>
#include <string>
#include <string_view>

namespace dolvik {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view key) const = 0;
  // False when the secret could not be stored; the previous value then stays.
  virtual bool set(std::string_view key, std::string_view value) = 0;
  virtual bool erase(std::string_view key) = 0;
};

}  // namespace dolvik
