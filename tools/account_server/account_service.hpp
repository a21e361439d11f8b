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
// Thread-safe. Password checks run in parallel, at most `parallelChecks` at once (each takes the
// hash's memory, 64 MiB at the interactive cost), and one at a time per account, so that every
// wrong password counts towards the lock before the next one is tried. The store is used by
// one call at a time; each of its changes is one statement.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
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
  // Password checks at once; 0: as many as there are cores and memory for (a quarter of the
  // machine's or the control group's memory, at the hash cost's memory each).
  std::size_t parallelChecks = 0;
};

// The `parallelChecks` of ServiceOptions when it is 0.
std::size_t defaultParallelChecks(const HashCost& cost);

// Seconds since the epoch.
using Clock = std::function<std::int64_t()>;
// One line per request; never a password or a hash, nor a user name that is not an account's.
using LogSink = std::function<void(const std::string& line)>;

class AccountService {
 public:
  AccountService(AccountStore& store, ServiceOptions options, Clock clock, LogSink log);

  HttpReply handle(const HttpCall& call);

  [[nodiscard]] const ServiceOptions& options() const { return options_; }
  [[nodiscard]] std::size_t parallelChecks() const { return options_.parallelChecks; }
  // A line for the log from the transport (a refused request); never a request's values.
  void note(const std::string& line) const { log(line); }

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
  std::optional<AccountCredentials> find(const std::string& username);
  class AccountTurn;
  class CheckSlot;

  AccountStore& store_;
  ServiceOptions options_;
  Clock clock_;
  LogSink log_;
  std::mutex storeMutex_;
  mutable std::mutex logMutex_;
  std::mutex checksMutex_;
  std::condition_variable checksChanged_;
  std::size_t checksRunning_ = 0;
  std::set<std::int64_t> accountsInCheck_;
};

}  // namespace dolvik::account_server
