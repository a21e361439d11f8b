/*
 * Answers the four POST endpoints of the account server. A call is vetted step by step (path,
 * method, body size, media type, form syntax), then goes to the sign-in, counter or photo handler,
 * which turns the result into a status and a text. Sign-in and counters share one credential
 * check, which takes a per-account turn, then a limited hashing slot, and updates the failure
 * count and lock before the turn ends. The store has a mutex of its own, held for single store
 * calls and not during hashing. Exceptions derived from std::exception end as a logged 500 reply.
 */
#include "tools/account_server/account_service.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>
#include <tuple>

namespace dolvik::account_server {

namespace {

// Counts travel as the app's 32-bit integers.
constexpr std::int64_t kLargestCount = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kSmallestCount = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t kLongestCompany = 200;
constexpr std::size_t kLongestPathPhoto = 2048;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

HttpReply text(int status, std::string body) { return HttpReply{status, std::move(body), {}}; }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The media type of a Content-Type header, without its parameters.
std::string mediaType(std::string_view contentType) {
  // Without a ';' find returns npos, and substr then keeps the whole header.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return lower(type);
}

// True for an empty string, so callers that can meet one test for it separately.
bool isDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// An absent or empty count is not reported; anything else must be a decimal 32-bit integer. A
// negative one cannot lower a counter (they keep the highest count reported).
struct CountField {
  std::optional<std::int64_t> value;
  bool valid = true;
};

CountField readCount(const Form& form, std::string_view name) {
  const std::string* text = form.find(name);
  if (!text || text->empty()) return {};
  // One leading minus is set aside for the digit test only; from_chars below parses the whole
  // text, sign included. "-" leaves nothing and "--5" leaves "-5", so both are refused, as is
  // "+5".
  const std::string_view digits = (*text)[0] == '-' ? std::string_view(*text).substr(1) : std::string_view(*text);
  if (digits.empty() || !isDigits(digits)) return {std::nullopt, false};
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // Parsing in 64 bits lets a value just outside 32 bits be seen and refused: 2147483648 parses,
  // then exceeds kLargestCount. Longer numbers that overflow 64 bits come back as an error in ec.
  if (ec != std::errc() || end != text->data() + text->size() || v > kLargestCount || v < kSmallestCount) {
    return {std::nullopt, false};
  }
  return {v, true};
}

// The caller must have checked that both characters exist and are digits; "47" gives 4 * 10 + 7.
int number(std::string_view two) { return (two[0] - '0') * 10 + (two[1] - '0'); }

// "yy-MM-dd HH:mm:ss", a real date and time of 2000 to 2099.
bool isPhotoDate(std::string_view d) {
  // The length is tested first, so the fixed indexes here and the two-character slices below stay
  // inside the string.
  if (d.size() != 17 || d[2] != '-' || d[5] != '-' || d[8] != ' ' || d[11] != ':' || d[14] != ':') return false;
  for (std::size_t at : {0, 3, 6, 9, 12, 15}) {
    if (!isDigits(d.substr(at, 2))) return false;
  }
  const int year = 2000 + number(d.substr(0, 2));
  const int month = number(d.substr(3, 2));
  const int day = number(d.substr(6, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month was checked above, so the index is within the table. "24-02-29" passes because 2024
  // gives 28 + 1 days; "23-02-29" fails.
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= days && number(d.substr(9, 2)) < 24 && number(d.substr(12, 2)) < 60 && number(d.substr(15, 2)) < 60;
}

// The scheme is matched in any letter case. Eight characters are enough for the longer prefix, and
// substr simply returns less for a shorter address.
bool isWebAddress(std::string_view a) {
  const std::string head = lower(a.substr(0, 8));
  std::size_t host;
  if (head.rfind("https://", 0) == 0) {
    host = 8;
  } else if (head.rfind("http://", 0) == 0) {
    host = 7;
  } else {
    return false;
  }
  if (a.size() <= host || a[host] == '/') return false;
  // Refuses spaces, control characters and DEL anywhere in the address. Bytes from 0x80 up pass,
  // since as unsigned values they are greater than a space.
  return std::none_of(a.begin(), a.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The memory a control group allows, when the process runs in one with a limit.
std::optional<std::uint64_t> controlGroupMemory() {
  std::ifstream in("/sys/fs/cgroup/memory.max");
  std::string text;
  // A group without a limit has the word "max" here, which is not digits and so counts as no
  // limit, like a file that cannot be read.
  if (!(in >> text) || text.empty() || !isDigits(text)) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

std::size_t defaultParallelChecks(const HashCost& cost) {
  // hardware_concurrency may return 0 when the number is unknown.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure; 1 GiB is assumed then.
  std::uint64_t memory = pages > 0 && pageSize > 0
                             ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                             : std::uint64_t{1} << 30;
  if (const auto limit = controlGroupMemory()) memory = std::min(memory, *limit);
  // Keeps the division below from dividing by zero.
  const std::uint64_t perCheck = std::max<std::uint64_t>(cost.memLimit, 1);
  // With 8 GiB and 64 MiB per check this is 8192 / 4 / 64 = 32, so the cores usually decide; a 512
  // MiB group gives 2. The result is at least 1, because with 0 slots every CheckSlot would wait
  // forever.
  const std::uint64_t byMemory = std::max<std::uint64_t>(1, memory / 4 / perCheck);
  return static_cast<std::size_t>(std::min<std::uint64_t>(cores, byMemory));
}

// Holds the account's one check in flight; a second check of the account waits for it.
class AccountService::AccountTurn {
 public:
  // The test and the insert happen under one lock, so of several threads woken for the same
  // account only one gets the turn.
  AccountTurn(AccountService& s, std::int64_t id) : s_(s), id_(id) {
    std::unique_lock lock(s_.checksMutex_);
    s_.checksChanged_.wait(lock, [&] { return !s_.accountsInCheck_.contains(id_); });
    s_.accountsInCheck_.insert(id_);
  }
  ~AccountTurn() {
    {
      std::lock_guard lock(s_.checksMutex_);
      s_.accountsInCheck_.erase(id_);
    }
    // Waiters for turns and for slots share this condition variable. Waking just one could pick a
    // thread whose own condition is still false, and the one able to proceed would sleep on.
    s_.checksChanged_.notify_all();
  }
  // A copy would erase the id in its destructor and end the turn while the original still relies
  // on it.
  AccountTurn(const AccountTurn&) = delete;
  AccountTurn& operator=(const AccountTurn&) = delete;

 private:
  AccountService& s_;
  std::int64_t id_;
};

// One of the `parallelChecks` slots for an Argon2id computation.
class AccountService::CheckSlot {
 public:
  // Taken while the account's turn is already held. Code holding a slot only hashes and does not
  // wait for a turn, so the two waits cannot block each other.
  explicit CheckSlot(AccountService& s) : s_(s) {
    std::unique_lock lock(s_.checksMutex_);
    s_.checksChanged_.wait(lock, [&] { return s_.checksRunning_ < s_.options_.parallelChecks; });
    ++s_.checksRunning_;
  }
  ~CheckSlot() {
    {
      std::lock_guard lock(s_.checksMutex_);
      --s_.checksRunning_;
    }
    s_.checksChanged_.notify_all();
  }
  // A copy would lower checksRunning_ a second time and let too many computations run.
  CheckSlot(const CheckSlot&) = delete;
  CheckSlot& operator=(const CheckSlot&) = delete;

 private:
  AccountService& s_;
};

// Names are compared without regard to case and the first match wins. An absent header and one
// with an empty value both give an empty string.
std::string HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) return v;
  }
  return {};
}

std::int64_t LockoutPolicy::lockSeconds(std::int64_t failures) const {
  if (failures < failuresBeforeLock) return 0;
  std::int64_t seconds = firstLockSeconds;
  // With the defaults, failure 5 gives 30 s, 6 gives 60, 7 gives 120 and 9 gives 480; failure 10
  // reaches 960 and is cut to 900 below. Stopping at the cap also keeps a large failure count from
  // overflowing the product.
  for (std::int64_t n = failuresBeforeLock; n < failures && seconds < longestLockSeconds; ++n) seconds *= 2;
  return std::min(seconds, longestLockSeconds);
}

// The store is kept by reference and must outlive the service. A parallelChecks of 0 is resolved
// here, before any call, because CheckSlot compares against the number directly.
AccountService::AccountService(AccountStore& store, ServiceOptions options, Clock clock, LogSink log)
    : store_(store), options_(std::move(options)), clock_(std::move(clock)), log_(std::move(log)) {
  if (options_.parallelChecks == 0) options_.parallelChecks = defaultParallelChecks(options_.hashCost);
}

// The mutex keeps lines from concurrent calls apart. It is held while the sink runs, so a sink
// must not call note() on the same service, which would lock it again. An empty sink drops the
// line.
void AccountService::log(const std::string& line) const {
  std::lock_guard lock(logMutex_);
  if (log_) log_(line);
}

std::optional<AccountCredentials> AccountService::find(const std::string& username) {
  std::lock_guard lock(storeMutex_);
  return store_.findForSignIn(username);
}

HttpReply AccountService::handle(const HttpCall& call) {
  try {
    // When an exception leaves route, the destructors of AccountTurn and CheckSlot still run, so a
    // failed request does not keep its account or slot occupied.
    return route(call);
  } catch (const std::exception& e) {
    // Store and hashing errors carry file names and SQLite's words, never a request's values.
    log(call.path + ": server error: " + e.what());
    return text(500, "Server error");
  }
}

HttpReply AccountService::route(const HttpCall& call) {
  const std::string& p = call.path;
  // Past this test p is one of four constants, so the log lines below cannot carry an arbitrary
  // path. Unknown paths get no log line.
  if (p != kSignInPath && p != kConnectionCountPath && p != kPhotoCountPath && p != kPhotoEntryPath) {
    return text(404, "No such endpoint");
  }
  if (call.method != "POST") {
    HttpReply r = text(405, "Method Not Allowed: send a POST");
    r.headers.emplace_back("Allow", "POST");
    // The method is the caller's text: it is quoted only if it is valid UTF-8 without control
    // characters, so it cannot break the log's line structure.
    log(p + ": refused a " + (isUtf8(call.method) && !hasControlCharacter(call.method) ? call.method : "bad") +
        " request");
    return r;
  }
  // Checked before parsing, so an oversized form costs no parsing. A body of exactly maxBodyBytes
  // is accepted.
  if (call.body.size() > options_.maxBodyBytes) {
    log(p + ": refused a body of " + std::to_string(call.body.size()) + " bytes");
    return text(413,
                "Payload Too Large: the form may have at most " + std::to_string(options_.maxBodyBytes) + " bytes");
  }
  if (mediaType(call.contentType) != kFormType) {
    log(p + ": refused a body that is not a URL-encoded form");
    return text(415, "Unsupported Media Type: send an " + std::string(kFormType) + " form");
  }
  FormResult parsed = parseForm(call.body);
  if (!parsed.form) {
    log(p + ": refused a malformed form");
    return text(400, "Bad Request: " + parsed.error);
  }
  if (p == kSignInPath) return signIn(*parsed.form);
  if (p == kPhotoEntryPath) return photoEntry(*parsed.form);
  return count(*parsed.form, p);
}

// Looks the account up, waits for its turn, reads it again, then tests the lock, the password and
// finally the status. The account in the result is the copy read before this check's own store
// updates.
AccountService::CheckResult AccountService::checkCredentials(const Form& form) {
  // The outcome starts as kEmpty, so the two early returns only need to name the field.
  CheckResult r;
  const std::string* username = form.find("Username");
  const std::string* password = form.find("Password");
  if (!username || username->empty()) {
    r.emptyField = "Username";
    return r;
  }
  if (!password || password->empty()) {
    r.emptyField = "Password";
    return r;
  }
  // This first lookup serves only to learn the id that the turn is taken on.
  auto found = find(*username);
  if (!found) {
    r.outcome = Outcome::kUnknownUser;
    return r;
  }
  // Held until the function returns, making the reading, checking and writing of the failure count
  // one unit per account. Otherwise two parallel wrong passwords could both read 3 and both store
  // 4.
  const AccountTurn turn(*this, found->account.id);
  // Read again: the check this one waited for may have counted a failure or started a lock.
  found = find(*username);
  if (!found) {
    r.outcome = Outcome::kUnknownUser;
    return r;
  }
  r.account = found->account;
  // Read after the wait for the turn, so a lock that ran out meanwhile is not applied. At now ==
  // lockedUntil the lock is over.
  const std::int64_t now = clock_();
  if (now < r.account.lockedUntil) {
    r.outcome = Outcome::kLocked;
    r.retryAfter = r.account.lockedUntil - now;
    return r;
  }
  const bool right = [&] {
    // The slot lives only inside the lambda, so it is free again before the store is touched.
    const CheckSlot slot(*this);
    return verifyPassword(found->passwordHash, *password);
  }();
  if (!right) {
    // The count is not reset when a lock runs out: by default a stored 4 becomes 5 and locks for
    // 30 s, and the next wrong password after that makes 6 and locks for 60 s.
    const std::int64_t failures = r.account.failedSignIns + 1;
    const std::int64_t lock = options_.lockout.lockSeconds(failures);
    {
      std::lock_guard storeLock(storeMutex_);
      store_.setFailedSignIns(r.account.id, failures, lock > 0 ? now + lock : 0);
    }
    r.outcome = lock > 0 ? Outcome::kLocked : Outcome::kBadPassword;
    r.retryAfter = lock;
    r.lockedNow = lock > 0;
    return r;
  }
  // Spares the usual sign-in, with nothing to clear, a write to the store.
  if (r.account.failedSignIns != 0 || r.account.lockedUntil != 0) {
    std::lock_guard storeLock(storeMutex_);
    store_.clearFailedSignIns(r.account.id);
  }
  // Only here is the password known in plain text and proven right, so this is where its hash can
  // move to the current cost. The computation takes a slot of its own, since it needs memory like
  // a check does.
  if (needsRehash(found->passwordHash, options_.hashCost)) {
    const std::string hash = [&] {
      const CheckSlot slot(*this);
      return hashPassword(*password, options_.hashCost);
    }();
    std::lock_guard storeLock(storeMutex_);
    store_.replacePasswordHash(r.account.id, hash);
  }
  // The status is looked at last, so only someone with the right password learns that an account
  // is disabled; a wrong one still counts as a failure.
  r.outcome = r.account.status == kStatusActive ? Outcome::kOk : Outcome::kDisabled;
  return r;
}

// The counts are validated before the credentials, so a sign-in with a malformed count cannot add
// to the failures or start a lock.
HttpReply AccountService::signIn(const Form& form) {
  const CountField connections = readCount(form, "NBConnection");
  const CountField photos = readCount(form, "NBPhoto");
  for (const auto& [field, name] : {std::pair{&connections, "NBConnection"}, std::pair{&photos, "NBPhoto"}}) {
    if (!field->valid) {
      log(std::string(kSignInPath) + ": refused a sign-in whose " + name + " is not a count");
      return text(400, std::string("Bad Request: ") + name + " must be a decimal integer from " +
                           std::to_string(kSmallestCount) + " to " + std::to_string(kLargestCount));
    }
  }
  const CheckResult check = checkCredentials(form);
  const std::string where = std::string(kSignInPath) + ": ";
  switch (check.outcome) {
    case Outcome::kEmpty:
      log(where + "no " + check.emptyField);
      return text(200, "Empty field: " + check.emptyField);
    case Outcome::kUnknownUser:
      log(where + "unknown user name");
      return text(200, "Username Not Found");
    case Outcome::kBadPassword:
      log(where + "wrong password for " + inQuotes(check.account.username));
      return text(200, "Invalid Password");
    case Outcome::kLocked:
      log(where +
          (check.lockedNow ? "wrong password for " + inQuotes(check.account.username) + ", locked for "
                           : inQuotes(check.account.username) + " is locked for another ") +
          std::to_string(check.retryAfter) + " s");
      return text(
          200, "Invalid Password: too many failed sign-ins; try again in " + std::to_string(check.retryAfter) + " s");
    case Outcome::kDisabled:
      log(where + inQuotes(check.account.username) + " is disabled");
      return text(200, "Account Not Found (disabled)");
    case Outcome::kOk:
      break;
  }
  {
    std::lock_guard storeLock(storeMutex_);
    // A count that was not reported is passed as an empty optional. The clock is read again
    // because waiting and hashing may have taken noticeable time.
    store_.recordSignIn(check.account.id, connections.value, photos.value, clock_());
  }
  log(where + inQuotes(check.account.username) + " signed in");
  return text(200, "Successfully Logged " + check.account.countryRange);
}

// Serves both counter endpoints and changes nothing in the account beyond what the credential
// check itself does.
HttpReply AccountService::count(const Form& form, std::string_view path) {
  const CheckResult check = checkCredentials(form);
  const std::string where = std::string(path) + ": ";
  switch (check.outcome) {
    case Outcome::kEmpty:
      log(where + "no " + check.emptyField);
      return text(400, "Empty field: " + check.emptyField);
    case Outcome::kUnknownUser:
      log(where + "unknown user name");
      return text(403, "Username Not Found");
    case Outcome::kBadPassword:
      log(where + "wrong password for " + inQuotes(check.account.username));
      return text(403, "Invalid Password");
    case Outcome::kLocked: {
      log(where + inQuotes(check.account.username) + " is locked for " + std::to_string(check.retryAfter) + " s");
      HttpReply r = text(
          429, "Invalid Password: too many failed sign-ins; try again in " + std::to_string(check.retryAfter) + " s");
      // HTTP defines the number form of this header as seconds, the unit retryAfter already has.
      r.headers.emplace_back("Retry-After", std::to_string(check.retryAfter));
      return r;
    }
    case Outcome::kDisabled:
      log(where + inQuotes(check.account.username) + " is disabled");
      return text(403, "Account Not Found (disabled)");
    case Outcome::kOk:
      break;
  }
  // route sends only the two counter paths here, so anything else means the connection count.
  const bool photos = path == kPhotoCountPath;
  log(where + "counts for " + inQuotes(check.account.username));
  return text(200, std::to_string(photos ? check.account.photos : check.account.connections));
}

HttpReply AccountService::photoEntry(const Form& form) {
  const std::string where = std::string(kPhotoEntryPath) + ": ";
  // The company may be empty (a salesperson who never entered one); the photo itself may not.
  const std::string* company = form.find("username");
  const std::string* date = form.find("date");
  const std::string* path = form.find("pathPhoto");
  // Besides naming the missing field, this loop guarantees that the three pointers are not null
  // where they are dereferenced below.
  for (const auto& [value, name, mayBeEmpty] :
       {std::tuple{company, "username", true}, std::tuple{date, "date", false}, std::tuple{path, "pathPhoto", false}}) {
    if (!value || (value->empty() && !mayBeEmpty)) {
      log(where + "no " + name);
      return text(400, std::string("Empty field: ") + name);
    }
  }
  // Limits are in bytes, so a name with multi-byte characters may have fewer than 200 of them. The
  // refused value itself is kept out of the log, here and in the two checks below.
  if (company->size() > kLongestCompany || hasControlCharacter(*company)) {
    log(where + "refused a company name");
    return text(400, "Bad Request: username must be a company name of at most " + std::to_string(kLongestCompany) +
                         " bytes, without control characters");
  }
  if (!isPhotoDate(*date)) {
    log(where + "refused a date");
    return text(400, "Bad Request: date must read yy-MM-dd HH:mm:ss");
  }
  if (path->size() > kLongestPathPhoto || !isWebAddress(*path)) {
    log(where + "refused a photo address");
    return text(400, "Bad Request: pathPhoto must be an http or https address of at most " +
                         std::to_string(kLongestPathPhoto) + " bytes");
  }
  // The lambda limits the store lock to the insert, leaving logging outside it. If the insert
  // throws, handle answers 500 and "Success" is not sent.
  const std::int64_t id = [&] {
    std::lock_guard storeLock(storeMutex_);
    return store_.addPhotoEntry(*company, *date, *path, clock_());
  }();
  log(where + "photo entry " + std::to_string(id) + " recorded");
  return text(200, "Success");
}

}  // namespace dolvik::account_server
