#pragma once
// The account server's request handling, independent of the HTTP library: one call in, one
// reply out, so that every endpoint can be driven in-process.
//
// Replies the app reads are plain text with HTTP status 200 where the app must see the text
// (every sign-in answer), and an error status where a wrong text would be taken for data (a
// counter reply that is not a count reads as 0 in the app, which would then store it).
// A request that is not well-formed changes nothing, not even the failed sign-in count.
//
// Repeated failed sign-ins of one account lock it for a growing window (LockoutPolicy). While
// it is locked no password is checked, on any endpoint that carries credentials.
//
// Thread-safe: calls are serialised, one credential check at a time, which also bounds the
// memory that Argon2id takes under load.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/account_server/account_store.hpp"
#include "tools/account_server/form.hpp"
#include "tools/account_server/password_hash.hpp"

namespace dolvik::account_server {

inline constexpr std::string_view kSignInPath = "/admin/login2.php";
inline constexpr std::string_view kConnectionCountPath = "/admin/GetNBConnexion.php";
inline constexpr std::string_view kPhotoCountPath = "/admin/GetNBPhoto.php";
inline constexpr std::string_view kPhotoEntryPath = "/admin/uploadPhotoVessa.php";

struct HttpCall {
  std::string method;
  std::string path;  // without the query
  std::string contentType;
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  [[nodiscard]] std::string header(std::string_view name) const;
};

// After `failuresBeforeLock` consecutive wrong passwords the account is locked for
// `firstLockSeconds`; each further wrong password after a lock ends doubles the window, up to
// `longestLockSeconds`. A correct password clears the count.
struct LockoutPolicy {
  std::int64_t failuresBeforeLock = 5;
  std::int64_t firstLockSeconds = 30;
  std::int64_t longestLockSeconds = 15 * 60;

  // The lock that the failure numbered `failures` starts; 0 for none.
  [[nodiscard]] std::int64_t lockSeconds(std::int64_t failures) const;
};

struct ServiceOptions {
  LockoutPolicy lockout;
  // The cost of new hashes; a hash of another cost is replaced at its next correct password.
  HashCost hashCost = HashCost::interactive();
  std::size_t maxBodyBytes = 8 * 1024;
};

// Seconds since the epoch.
using Clock = std::function<std::int64_t()>;
// One line per request; never a password or a hash, nor a user name that is not an account's.
using LogSink = std::function<void(const std::string& line)>;

class AccountService {
 public:
  AccountService(AccountStore& store, ServiceOptions options, Clock clock, LogSink log);

  HttpReply handle(const HttpCall& call);

  [[nodiscard]] const ServiceOptions& options() const { return options_; }

 private:
  enum class Outcome { kOk, kEmpty, kUnknownUser, kBadPassword, kLocked, kDisabled };
  struct CheckResult {
    Outcome outcome = Outcome::kEmpty;
    std::string emptyField;
    Account account;
    std::int64_t retryAfter = 0;
    bool lockedNow = false;  // this failure started the lock
  };

  HttpReply route(const HttpCall& call);
  HttpReply signIn(const Form& form);
  HttpReply count(const Form& form, std::string_view path);
  HttpReply photoEntry(const Form& form);
  CheckResult checkCredentials(const Form& form);
  void log(const std::string& line) const;

  AccountStore& store_;
  ServiceOptions options_;
  Clock clock_;
  LogSink log_;
  std::mutex mutex_;
};

}  // namespace dolvik::account_server
