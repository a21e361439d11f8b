/*
 * Keeps accounts and photo entries in one SQLite file and hands them out as plain structs. Opening
 * follows a fixed order: file permissions are settled first, then SQLite opens the file, then its
 * layout version and any foreign tables are checked, and only after that are the journal mode,
 * tables and version written. Later queries and changes each prepare their own Statement on the
 * one shared connection, bind values, step it and finalise it on return. SQLite failures surface
 * as AccountStoreError, while a user name that is already taken is an ordinary false from
 * addAccount.
 */
#include "tools/account_server/account_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace dolvik::account_server {

namespace {

// The CHECK on country_range in kSchema repeats these names. A name added here alone would pass
// isCountryRange, then fail the CHECK, and addAccount would throw.
constexpr std::array<std::string_view, 8> kCountryRanges = {"France",  "US",     "Norvege", "Suede",
                                                            "Germany", "Italia", "Spain",   "England"};

// Raised when the file layout changes; an older server refuses a newer file.
constexpr int kSchemaVersion = 1;
// How long a statement waits for a lock held by another connection, such as add-account beside a
// running server, before it fails and throws.
constexpr int kBusyTimeoutMs = 5000;

// Run at every open. IF NOT EXISTS leaves an existing table exactly as it is, so a column edited
// here reaches new files only. INTEGER PRIMARY KEY makes id the rowid itself, which addPhotoEntry
// relies on.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  country_range TEXT NOT NULL
    CHECK (country_range IN ('France', 'US', 'Norvege', 'Suede', 'Germany', 'Italia', 'Spain', 'England')),
  email TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'disabled')),
  connections INTEGER NOT NULL DEFAULT 0 CHECK (connections >= 0),
  photos INTEGER NOT NULL DEFAULT 0 CHECK (photos >= 0),
  failed_sign_ins INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER NOT NULL DEFAULT 0,
  last_sign_in INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS photo_entries (
  id INTEGER PRIMARY KEY,
  company TEXT NOT NULL,
  date TEXT NOT NULL,
  path_photo TEXT NOT NULL,
  received_at INTEGER NOT NULL
);
)sql";

// An empty view may carry no pointer, which SQLite would bind as NULL rather than "".
const char* bytesOf(std::string_view s) { return s.data() ? s.data() : ""; }

// One prepared statement, finalised on every path out.
class Statement {
 public:
  // A constructor that throws gets no destructor call; nothing leaks, because SQLite leaves the
  // statement null when preparing fails.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
      throw AccountStoreError(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameter indexes start at 1, matching ?1 in the SQL. SQLITE_TRANSIENT makes SQLite copy the
  // bytes, so the viewed text need not live until the statement runs.
  Statement& bind(int index, std::string_view text) {
    check(sqlite3_bind_text(st_, index, bytesOf(text), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(st_, index, value));
    return *this;
  }
  Statement& bindNull(int index) {
    check(sqlite3_bind_null(st_, index));
    return *this;
  }
  // True with a row to read, false when done.
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw AccountStoreError(sqlite3_errmsg(db_));
  }
  // Runs a statement that returns no rows; the SQLite result code for constraint checks.
  int run() {
    const int rc = sqlite3_step(st_);
    // With extended codes on, the low byte still holds the primary code: SQLITE_CONSTRAINT_UNIQUE
    // is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Constraint failures of every kind
    // therefore go back to the caller, and other errors throw.
    if (rc != SQLITE_DONE && (rc & 0xff) != SQLITE_CONSTRAINT) throw AccountStoreError(sqlite3_errmsg(db_));
    return rc;
  }
  // Columns count from 0, unlike bind indexes. The length comes from SQLite rather than from a
  // terminator, so embedded NUL bytes survive; an empty value may come back as a null pointer,
  // with a length of 0.
  [[nodiscard]] std::string text(int col) const {
    const auto* t = static_cast<const char*>(sqlite3_column_blob(st_, col));
    return std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
  }
  [[nodiscard]] std::int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) throw AccountStoreError(std::string("cannot bind a value: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// readAccount reads these by position, 0 for id to 10 for created_at, so the two must change
// together. findForSignIn appends password_hash as column 11, which also moves if a column is
// added here.
constexpr const char* kAccountColumns =
    "id, username, country_range, email, status, connections, photos, failed_sign_ins, locked_until, "
    "last_sign_in, created_at";

// Reads the current row, so step() must just have returned true.
Account readAccount(const Statement& st) {
  Account a;
  a.id = st.integer(0);
  a.username = st.text(1);
  a.countryRange = st.text(2);
  a.email = st.text(3);
  a.status = st.text(4);
  a.connections = st.integer(5);
  a.photos = st.integer(6);
  a.failedSignIns = st.integer(7);
  a.lockedUntil = st.integer(8);
  a.lastSignIn = st.integer(9);
  a.createdAt = st.integer(10);
  return a;
}

// A new file gets owner-only permissions before SQLite first writes to it; SQLite gives its WAL
// and shared-memory files the permissions of the database.
void createPrivateFile(const std::filesystem::path& file) {
  // O_EXCL makes the call create the file or fail, never open one that is already there. The empty
  // file is closed at once; SQLite reopens it by name and takes it for a new database with
  // user_version 0.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (errno == EEXIST) return;
    throw AccountStoreError(file.string() + ": cannot create the account database: " + std::strerror(errno));
  }
  ::close(fd);
}

// Drops the file type bits: mode 0100644 becomes "0644".
std::string octal(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Hashes in a file that others may read are as good as published: such a file is narrowed to
// the owner, or refused when it is not ours to change.
void makePrivate(const std::filesystem::path& db, std::vector<std::string>& tightened) {
  // The empty suffix stands for the database itself, which must exist. The other two are there
  // only while WAL mode has left them, so their absence is normal.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = db.string() + suffix;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      if (errno == ENOENT && *suffix) continue;
      throw AccountStoreError(file + ": cannot read its permissions: " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) throw AccountStoreError(file + ": not a regular file");
    // Any group or other bit counts: 0640 is narrowed, while 0600 and 0700 are left alone.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) continue;
    if (::chmod(file.c_str(), S_IRUSR | S_IWUSR) != 0) {
      throw AccountStoreError(file + ": others may read or write it (mode " + octal(st.st_mode) +
                              ") and it cannot be made private (" + std::strerror(errno) +
                              "); make it readable by its owner alone (chmod 600)");
    }
    // st was filled before the chmod, so this still reports the old mode.
    tightened.push_back(file + " (was " + octal(st.st_mode) + ")");
  }
}

}  // namespace

std::span<const std::string_view> countryRanges() { return kCountryRanges; }

bool isCountryRange(std::string_view range) {
  return std::find(kCountryRanges.begin(), kCountryRanges.end(), range) != kCountryRanges.end();
}

bool isAccountStatus(std::string_view status) { return status == kStatusActive || status == kStatusDisabled; }

AccountStore::AccountStore(const std::filesystem::path& file, Mode mode) : file_(file) {
  std::error_code ec;
  // With an error code, exists() gives false instead of throwing when the path cannot be examined.
  // kMustExist then stops just below, and the other mode reports the reason from its attempt to
  // create the file.
  const bool exists = std::filesystem::exists(file_, ec);
  if (!exists && mode == Mode::kMustExist) {
    throw AccountStoreError(file_.string() + ": no account database here (add-account creates one)");
  }
  if (exists) {
    makePrivate(file_, tightened_);
  } else {
    createPrivateFile(file_);
  }
  // SQLITE_OPEN_CREATE is left out on purpose: the file must already be there with the permissions
  // set above. NOMUTEX drops SQLite's own locking of the connection, which is why the store takes
  // one thread at a time.
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open usually still yields a handle that has to be closed; it is null only when
    // memory ran out. The destructor does not run for a constructor that throws, so the closing is
    // done here and in the handler below.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw AccountStoreError(file_.string() + ": cannot open the account database: " + reason);
  }
  // addAccount needs this to tell a taken user name from a failed CHECK; plain codes report both
  // as SQLITE_CONSTRAINT.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    // The first statement to read the file is the one to find out that it is not a database;
    // nothing is changed in it before it is known to be ours. Each statement is finalised before
    // the next, so that no read stays open when the journal mode changes.
    const int found = [&] {
      Statement version(db_, "PRAGMA user_version");
      return version.step() ? static_cast<int>(version.integer(0)) : 0;
    }();
    if (found > kSchemaVersion) {
      throw AccountStoreError("made by a newer account server (layout " + std::to_string(found) + ")");
    }
    // Version 0 means a new file, someone else's database, or one of ours whose setup stopped
    // before the version was written. The last case is why our own two table names are let
    // through.
    if (found == 0) {
      // A database of something else must not gain our tables.
      Statement others(db_,
                       "SELECT count(*) FROM sqlite_master WHERE name NOT IN ('accounts', 'photo_entries') "
                       "AND name NOT LIKE 'sqlite_%'");
      if (others.step() && others.integer(0) > 0) throw AccountStoreError("it holds other tables");
    }
    // Each temporary Statement is finalised at its semicolon. The WAL setting is stored in the
    // file, but synchronous belongs to the connection and has to be set at every open.
    Statement(db_, "PRAGMA journal_mode = WAL").step();
    Statement(db_, "PRAGMA synchronous = FULL").step();
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw AccountStoreError(std::string("cannot create the tables: ") + sqlite3_errmsg(db_));
    }
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    if (sqlite3_exec(db_, setVersion.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw AccountStoreError(sqlite3_errmsg(db_));
    }
  } catch (const AccountStoreError& e) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw AccountStoreError(file_.string() + ": not a usable account database: " + e.what());
  }
}

AccountStore::~AccountStore() { sqlite3_close_v2(db_); }

bool AccountStore::addAccount(const NewAccount& account, std::int64_t now) {
  Statement st(db_,
               "INSERT INTO accounts (username, password_hash, country_range, email, status, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  st.bind(1, account.username)
      .bind(2, account.passwordHash)
      .bind(3, account.countryRange)
      .bind(4, account.email)
      .bind(5, account.status)
      .bind(6, now);
  const int rc = st.run();
  // The id is chosen by SQLite, so the username column is the one whose UNIQUE rule can fail. A
  // range or status that breaks its CHECK has another code and throws below.
  if (rc == SQLITE_CONSTRAINT_UNIQUE) return false;
  if (rc != SQLITE_DONE) throw AccountStoreError(sqlite3_errmsg(db_));
  return true;
}

std::vector<Account> AccountStore::accounts() const {
  // The default collation compares bytes, so upper-case names sort before lower-case ones.
  Statement st(db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts ORDER BY username").c_str());
  std::vector<Account> out;
  while (st.step()) out.push_back(readAccount(st));
  return out;
}

std::optional<AccountCredentials> AccountStore::findForSignIn(std::string_view username) const {
  Statement st(
      db_, (std::string("SELECT ") + kAccountColumns + ", password_hash FROM accounts WHERE username = ?1").c_str());
  st.bind(1, username);
  // The match is exact, including case, and the UNIQUE rule allows one row at most.
  if (!st.step()) return std::nullopt;
  return AccountCredentials{readAccount(st), st.text(11)};
}

// Stores the values as given; counting failures and choosing the lock time are up to the caller.
// An id without a row changes nothing and raises no error.
void AccountStore::setFailedSignIns(std::int64_t id, std::int64_t failedSignIns, std::int64_t lockedUntil) {
  Statement st(db_, "UPDATE accounts SET failed_sign_ins = ?2, locked_until = ?3 WHERE id = ?1");
  st.bind(1, id).bind(2, failedSignIns).bind(3, lockedUntil);
  if (st.run() != SQLITE_DONE) throw AccountStoreError(sqlite3_errmsg(db_));
}

void AccountStore::clearFailedSignIns(std::int64_t id) { setFailedSignIns(id, 0, 0); }

void AccountStore::recordSignIn(std::int64_t id, std::optional<std::int64_t> connections,
                                std::optional<std::int64_t> photos, std::int64_t now) {
  // MAX(x, NULL) is NULL in SQLite, hence the COALESCE for a count that was not reported.
  Statement st(db_,
               "UPDATE accounts SET connections = MAX(connections, COALESCE(?2, connections)), "
               "photos = MAX(photos, COALESCE(?3, photos)), last_sign_in = ?4 WHERE id = ?1");
  st.bind(1, id);
  // With 12 stored, a report of 15 gives 15, a report of 9 keeps 12, and a missing one is bound as
  // NULL, which COALESCE turns back into 12.
  if (connections) {
    st.bind(2, *connections);
  } else {
    st.bindNull(2);
  }
  if (photos) {
    st.bind(3, *photos);
  } else {
    st.bindNull(3);
  }
  st.bind(4, now);
  if (st.run() != SQLITE_DONE) throw AccountStoreError(sqlite3_errmsg(db_));
}

void AccountStore::replacePasswordHash(std::int64_t id, std::string_view passwordHash) {
  Statement st(db_, "UPDATE accounts SET password_hash = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, passwordHash);
  if (st.run() != SQLITE_DONE) throw AccountStoreError(sqlite3_errmsg(db_));
}

std::int64_t AccountStore::addPhotoEntry(std::string_view company, std::string_view date, std::string_view pathPhoto,
                                         std::int64_t now) {
  Statement st(db_, "INSERT INTO photo_entries (company, date, path_photo, received_at) VALUES (?1, ?2, ?3, ?4)");
  st.bind(1, company).bind(2, date).bind(3, pathPhoto).bind(4, now);
  if (st.run() != SQLITE_DONE) throw AccountStoreError(sqlite3_errmsg(db_));
  // This is the last insert on this connection, so it must be read before another insert runs; it
  // equals the id of the new row.
  return sqlite3_last_insert_rowid(db_);
}

std::vector<PhotoEntry> AccountStore::photoEntries() const {
  Statement st(db_, "SELECT id, company, date, path_photo, received_at FROM photo_entries ORDER BY id");
  std::vector<PhotoEntry> out;
  while (st.step()) out.push_back({st.integer(0), st.text(1), st.text(2), st.text(3), st.integer(4)});
  return out;
}

}  // namespace dolvik::account_server
