#pragma once
// The account server's SQLite file: accounts (with their Argon2id hash, counters and failed
// sign-in state) and the registered photo entries.
//
// - Every statement binds its values; no text from a request is ever spliced into SQL.
// - Every change is one statement, so each commits or fails whole; the file runs in WAL mode so
//   that `add-account` can write while a server is reading.
// - A new file is created readable by its owner alone: it holds password hashes. An existing one
//   (with its -wal and -shm files) that others may read or write is made owner-only, or refused
//   when that cannot be done.
//
// One thread at a time (the service serialises its calls).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace dolvik::account_server {

class AccountStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The country ranges an account may have, in the order the app looks for them in a reply.
std::span<const std::string_view> countryRanges();
bool isCountryRange(std::string_view range);

inline constexpr std::string_view kStatusActive = "active";
inline constexpr std::string_view kStatusDisabled = "disabled";
bool isAccountStatus(std::string_view status);

// An account as listed: everything but the password hash.
struct Account {
  std::int64_t id = 0;
  std::string username;
  std::string countryRange;
  std::string email;
  std::string status;
  std::int64_t connections = 0;
  std::int64_t photos = 0;
  std::int64_t failedSignIns = 0;  // consecutive, since the last correct password
  std::int64_t lockedUntil = 0;    // seconds since the epoch; 0 when not locked
  std::int64_t lastSignIn = 0;     // seconds since the epoch; 0 when never
  std::int64_t createdAt = 0;

  bool operator==(const Account&) const = default;
};

// What a credential check needs: the account and its hash.
struct AccountCredentials {
  Account account;
  std::string passwordHash;
};

struct NewAccount {
  std::string username;
  std::string passwordHash;
  std::string countryRange;
  std::string email;
  std::string status{kStatusActive};
};

struct PhotoEntry {
  std::int64_t id = 0;
  std::string company;  // the form field "username": the salesperson's company
  std::string date;     // as the device sent it, "yy-MM-dd HH:mm:ss" in its local time
  std::string pathPhoto;
  std::int64_t receivedAt = 0;  // seconds since the epoch

  bool operator==(const PhotoEntry&) const = default;
};

class AccountStore {
 public:
  enum class Mode { kCreateIfMissing, kMustExist };

  // Throws AccountStoreError naming the file when it cannot be opened or set up, is not an
  // account database, or was made by a newer version of the server.
  AccountStore(const std::filesystem::path& file, Mode mode);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // False when the user name is taken. The caller validates the values.
  bool addAccount(const NewAccount& account, std::int64_t now);
  [[nodiscard]] std::vector<Account> accounts() const;
  [[nodiscard]] std::optional<AccountCredentials> findForSignIn(std::string_view username) const;

  void setFailedSignIns(std::int64_t id, std::int64_t failedSignIns, std::int64_t lockedUntil);
  // A correct password: clears the failed sign-ins.
  void clearFailedSignIns(std::int64_t id);
  // A successful sign-in: the counters keep the highest count reported, so a device that starts
  // counting afresh does not lower them.
  void recordSignIn(std::int64_t id, std::optional<std::int64_t> connections, std::optional<std::int64_t> photos,
                    std::int64_t now);
  void replacePasswordHash(std::int64_t id, std::string_view passwordHash);

  std::int64_t addPhotoEntry(std::string_view company, std::string_view date, std::string_view pathPhoto,
                             std::int64_t now);
  [[nodiscard]] std::vector<PhotoEntry> photoEntries() const;

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }
  // The files whose permissions were narrowed to 0600 when the store opened, with their old mode.
  [[nodiscard]] const std::vector<std::string>& tightened() const { return tightened_; }

 private:
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::vector<std::string> tightened_;
};

}  // namespace dolvik::account_server
