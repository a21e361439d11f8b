#pragma once
// Argon2id password hashes in libsodium's self-describing text form ("$argon2id$v=19$m=...").
// The text carries its own salt and cost, so a hash made at any cost still verifies.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dolvik::account_server {

class PasswordHashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How much work one hash costs: Argon2id passes and memory in bytes.
struct HashCost {
  unsigned long long opsLimit = 0;
  std::size_t memLimit = 0;

  // libsodium's cost for online sign-ins (2 passes over 64 MiB).
  static HashCost interactive();
  // The least Argon2id accepts; for tests, where the cost is not the point.
  static HashCost minimum();
};

// A fresh hash with a random salt. Throws PasswordHashError when libsodium cannot start or
// the memory is not available.
std::string hashPassword(std::string_view password, const HashCost& cost);

// True only when `hash` is a well-formed Argon2 hash of `password`.
bool verifyPassword(std::string_view hash, std::string_view password);

// True when `hash` was made with another cost than `cost`, or cannot be read as a hash.
bool needsRehash(std::string_view hash, const HashCost& cost);

}  // namespace dolvik::account_server
