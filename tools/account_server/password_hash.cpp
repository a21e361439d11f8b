/*
 * Makes, checks and ages password hashes through libsodium's text format. Every operation starts
 * libsodium first, and the two that read an existing hash screen it with one shared test, then
 * copy it into a NUL-terminated string for the C call.
 */
#include "tools/account_server/password_hash.hpp"

#include <sodium.h>

#include <array>

namespace dolvik::account_server {

namespace {

void requireSodium() {
  // Safe to call from any thread, any number of times.
  if (sodium_init() < 0) throw PasswordHashError("libsodium cannot be initialised");
}

// libsodium reads the hash as a NUL-terminated text no longer than its buffer.
bool fitsHashBuffer(std::string_view hash) {
  // crypto_pwhash_STRBYTES counts the closing NUL, so the text itself must be shorter. A NUL
  // inside would make libsodium read just the part before it.
  return !hash.empty() && hash.size() < crypto_pwhash_STRBYTES && hash.find('\0') == std::string_view::npos;
}

}  // namespace

HashCost HashCost::interactive() { return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE}; }

HashCost HashCost::minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::string hashPassword(std::string_view password, const HashCost& cost) {
  requireSodium();
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(), cost.opsLimit, cost.memLimit) != 0) {
    throw PasswordHashError("the password could not be hashed (out of memory, or a cost Argon2id refuses)");
  }
  return std::string(out.data());
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  requireSodium();
  if (!fitsHashBuffer(hash)) return false;
  const std::string text(hash);
  return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

bool needsRehash(std::string_view hash, const HashCost& cost) {
  requireSodium();
  // The opposite answer to verifyPassword for the same unreadable text: it matches no password,
  // yet does call for a new hash.
  if (!fitsHashBuffer(hash)) return true;
  const std::string text(hash);
  return crypto_pwhash_str_needs_rehash(text.c_str(), cost.opsLimit, cost.memLimit) != 0;
}

}  // namespace dolvik::account_server
