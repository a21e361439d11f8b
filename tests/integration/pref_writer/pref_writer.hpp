#pragma once
// The writes of the kill test's writer, shared with the test that checks them.

#include <cstdint>
#include <string>

#include "platform/desktop/sqlite_preferences.hpp"

namespace dolvik::killtest {

constexpr long long kMaxWrites = 1'000'000;

struct Write {
  std::string key;
  SqlitePreferenceStore::Stored value;
};

enum class WriteKind { Own, Counter, Password };

inline WriteKind kindOf(long long n) {
  if (n % 25 == 24) return WriteKind::Password;
  if (n % 10 == 9) return WriteKind::Counter;
  return WriteKind::Own;
}

// Write n of a run: most go to a key of their own, of the three types in turn, with texts of
// varying length so that pages split and the log checkpoints; every tenth overwrites the
// run's counter; every 25th replaces the password, which goes to the credential store.
inline Write writeNumber(int run, long long n) {
  const std::string r = std::to_string(run);
  switch (kindOf(n)) {
    case WriteKind::Password:
      return {"password", std::string("pw-" + r + "-" + std::to_string(n))};
    case WriteKind::Counter:
      return {"counter." + r, static_cast<std::int32_t>(n)};
    case WriteKind::Own:
      break;
  }
  std::string key = "r" + r + "." + std::to_string(n);
  switch (n % 3) {
    case 0:
      return {key, static_cast<std::int32_t>(n * 7 - 1000)};
    case 1:
      return {key, static_cast<float>(n) + 0.25f};
    default:
      return {key, std::string(static_cast<std::size_t>(50 + (n * 37) % 900), static_cast<char>('a' + n % 26)) +
                       std::to_string(n)};
  }
}

}  // namespace dolvik::killtest
