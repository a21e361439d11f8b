/*
 * Keeps preferences in a SQLite table and answers reads from a copy in memory. The constructor
 * makes the file private, opens and checks it, loads every row and prepares the one statement that
 * later writes reuse; any failure on the way throws. A write goes to the database first and to
 * memory only once committed, so the two agree. The password key never touches the table: reads
 * and writes of it are passed to the credential store. The last function builds both stores and
 * registers them with the engine's services.
 */
#include "platform/desktop/sqlite_preferences.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

#include "platform/desktop/file_credentials.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

namespace {

// How each value is stored: its type in a column of its own, so that a float that happens to
// be whole does not come back as an integer.
enum StoredType : int { kInt = 0, kFloat = 1, kString = 2 };

// How long a statement waits for another connection's lock before it gives up as busy.
constexpr int kDefaultBusyMs = 2000;

// The variant's index is written to the file as the type number, so reordering the alternatives
// would make existing files read wrongly. This stops the build instead.
static_assert(std::variant_size_v<SqlitePreferenceStore::Stored> == 3 &&
              std::is_same_v<std::variant_alternative_t<kInt, SqlitePreferenceStore::Stored>, std::int32_t> &&
              std::is_same_v<std::variant_alternative_t<kFloat, SqlitePreferenceStore::Stored>, float> &&
              std::is_same_v<std::variant_alternative_t<kString, SqlitePreferenceStore::Stored>, std::string>);

std::string inQuotes(std::string_view key) { return "\"" + std::string(key) + "\""; }

// An empty view may carry no pointer, which SQLite would bind as NULL rather than "".
const char* bytesOf(std::string_view s) { return s.data() ? s.data() : ""; }

// The file holds names (the salesperson's, the company's): it is created for its owner alone,
// like the credential file, and one left open to others is narrowed. SQLite gives its WAL and
// shared-memory files the database's permissions.
std::string makePrivate(const std::string& file) {
  // Creating the file here, before SQLite opens it, means that SQLite finds it already there and
  // does not choose the permissions itself.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return {};  // SQLite's own open says why
  struct stat st {};
  std::string error;
  // Any group or other bit triggers the change: 0644 has 0044 set and becomes 0600, while 0600 is
  // left alone.
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    error = std::generic_category().message(errno);
  }
  ::close(fd);
  // Side files may be left from an earlier run with their old permissions. Missing ones are
  // skipped, and a failure here is not reported.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = file + suffix;
    if (::stat(side.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
      ::chmod(side.c_str(), S_IRUSR | S_IWUSR);
  }
  return error;
}

}  // namespace

SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, std::shared_ptr<CredentialStore> credentials)
    : path_(std::move(path)), credentials_(std::move(credentials)) {
  const std::string where = path_.string();
  // A constructor that throws gets no destructor call, so the handles are released here. The
  // message is built first because its text belongs to the connection; finalize and close both
  // accept null.
  auto fail = [&](const std::string& what) {
    std::string message = where + ": " + what;
    if (db_) message += std::string(": ") + sqlite3_errmsg(db_);
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw PreferenceStoreError(message);
  };
  if (path_.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) throw PreferenceStoreError(where + ": cannot create its folder: " + ec.message());
  }
  if (const std::string error = makePrivate(where); !error.empty()) {
    throw PreferenceStoreError(where + ": cannot make the preference file private: " + error);
  }
  // NOMUTEX leaves out SQLite's own locking of the connection, so callers must not use this store
  // from two threads at once. A failed open can still leave a handle, which fail reads and closes.
  if (sqlite3_open_v2(where.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    fail("cannot open the preference file");
  }
  sqlite3_extended_result_codes(db_, 1);
  // Set before the first statement, so that the set-up below also waits for a lock held elsewhere.
  sqlite3_busy_timeout(db_, kDefaultBusyMs);

  // The first statement to touch the file is the one to find out that it is not a database.
  auto firstText = [&](const char* sql, std::string& out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return false;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(st, 0);
      // Copied here because the text is gone once the statement is finalized.
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  };
  std::string mode;
  if (!firstText("PRAGMA journal_mode = WAL", mode)) fail("not a usable preference file");
  // Where WAL is impossible (some network file systems) the rollback journal stays; with
  // synchronous=FULL it is just as safe, only slower.
  std::string ignored;
  if (!firstText("PRAGMA synchronous = FULL", ignored)) fail("cannot set up the preference file");
  std::string check;
  if (!firstText("PRAGMA quick_check", check)) fail("the preference file is damaged");
  // The check can run without error and still find damage: it returns the single row "ok", or a
  // description of a problem, which goes into the message.
  if (check != "ok") {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw PreferenceStoreError(where + ": the preference file is damaged: " + check);
  }
  // The value column has no declared type, so SQLite applies no conversion and keeps each value as
  // it was bound.
  if (sqlite3_exec(db_,
                   "CREATE TABLE IF NOT EXISTS preferences ("
                   "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail("cannot create the preference table");
  }

  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM preferences", -1, &select, nullptr) != SQLITE_OK) {
    fail("the preference table is not readable");
  }
  int rc;
  std::string damaged;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* k = static_cast<const char*>(sqlite3_column_blob(select, 0));
    // Taken with its length, not as a C string, so a NUL inside a key or text survives.
    std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
    if (key == kPasswordKey) continue;  // never read from here, whatever wrote it
    const int type = sqlite3_column_int(select, 1);
    const int col = sqlite3_column_type(select, 2);
    if (type == kInt && col == SQLITE_INTEGER) {
      sqlite3_int64 v = sqlite3_column_int64(select, 2);
      // SQLite integers have 64 bits. A value such as 2147483648 is reported as damage, not
      // wrapped into a negative number.
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        damaged = key;
        break;
      }
      values_.emplace(std::move(key), Stored(static_cast<std::int32_t>(v)));
    } else if (type == kFloat && (col == SQLITE_FLOAT || col == SQLITE_INTEGER || col == SQLITE_NULL)) {
      // SQLite keeps a NaN as NULL.
      float v = col == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                   : static_cast<float>(sqlite3_column_double(select, 2));
      values_.emplace(std::move(key), Stored(v));
    } else if (type == kString && (col == SQLITE_TEXT || col == SQLITE_BLOB)) {
      const auto* t = static_cast<const char*>(sqlite3_column_blob(select, 2));
      values_.emplace(std::move(key), Stored(std::in_place_type<std::string>, t ? t : "",
                                             static_cast<std::size_t>(sqlite3_column_bytes(select, 2))));
    } else {
      damaged = key;
      break;
    }
  }
  sqlite3_finalize(select);
  // Comes before the test of rc, which still says SQLITE_ROW after the loop was left early. SQLite
  // itself has no error to report here, so the message is built without fail.
  if (!damaged.empty()) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw PreferenceStoreError(where + ": the preference file is damaged: the value of " + inQuotes(damaged) +
                               " does not match its type");
  }
  if (rc != SQLITE_DONE) fail("cannot read the preference file");

  // Prepared once and kept for the life of the store. On an existing key it replaces the type
  // together with the value, so a preference can change type.
  if (sqlite3_prepare_v3(db_,
                         "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
                         -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK) {
    fail("cannot prepare writes to the preference file");
  }
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  // The statement goes first: close_v2 would otherwise keep the connection alive until its last
  // statement is finalized.
  sqlite3_finalize(upsert_);
  sqlite3_close_v2(db_);
}

void SqlitePreferenceStore::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

// The pointer leads into the map, so a later store to the same key changes what it shows.
const SqlitePreferenceStore::Stored* SqlitePreferenceStore::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool SqlitePreferenceStore::hasKey(std::string_view key) const {
  // The credential store is asked each time and nothing is cached here. Without one, the password
  // counts as absent.
  if (key == kPasswordKey) return credentials_ && credentials_->get(key).has_value();
  return find(key) != nullptr;
}

// Nothing is converted: a key stored as the float 2.5 gives 0 here, just like a missing key.
// hasKey or stored tells the cases apart.
std::int32_t SqlitePreferenceStore::getInt(std::string_view key) const {
  const Stored* s = find(key);
  const auto* v = s ? std::get_if<std::int32_t>(s) : nullptr;
  return v ? *v : 0;
}

float SqlitePreferenceStore::getFloat(std::string_view key) const {
  const Stored* s = find(key);
  const auto* v = s ? std::get_if<float>(s) : nullptr;
  return v ? *v : 0.0f;
}

std::string SqlitePreferenceStore::getString(std::string_view key) const {
  if (key == kPasswordKey) return credentials_ ? credentials_->get(key).value_or(std::string()) : std::string();
  const Stored* s = find(key);
  const auto* v = s ? std::get_if<std::string>(s) : nullptr;
  return v ? *v : std::string();
}

// Unlike the typed getters, this separates a missing key (nothing) from a stored 0 or empty text.
std::optional<SqlitePreferenceStore::Stored> SqlitePreferenceStore::stored(std::string_view key) const {
  if (key == kPasswordKey) {
    auto secret = credentials_ ? credentials_->get(key) : std::nullopt;
    if (!secret) return std::nullopt;
    return Stored(std::move(*secret));
  }
  const Stored* s = find(key);
  if (!s) return std::nullopt;
  return *s;
}

void SqlitePreferenceStore::report(const std::string& message) const {
  if (onError_) onError_(message);
}

// Returns true only when the value has been accepted by the credential store or committed to the
// database. On failure the reason goes to the error hook and the value in memory is unchanged.
bool SqlitePreferenceStore::store(std::string_view key, Stored value) {
  if (key == kPasswordKey) {
    const auto* secret = std::get_if<std::string>(&value);
    if (!secret) {
      report("preferences: the password is a text; a number was not stored");
      return false;
    }
    if (!credentials_) {
      report("preferences: there is no credential store to keep the password in");
      return false;
    }
    if (!credentials_->set(key, *secret)) {
      report("preferences: the password could not be saved in the credential store; it keeps its previous value");
      return false;
    }
    return true;
  }

  // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. That holds because key and
  // value outlive the step and the bindings are cleared before returning.
  sqlite3_stmt* st = upsert_;
  int rc = sqlite3_bind_text64(st, 1, bytesOf(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, static_cast<int>(value.index()));
  if (rc == SQLITE_OK) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      rc = sqlite3_bind_int(st, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      rc = sqlite3_bind_double(st, 3, static_cast<double>(*f));
    } else {
      const auto& s = std::get<std::string>(value);
      rc = sqlite3_bind_text64(st, 3, bytesOf(s), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
  }
  // Alone on its connection, the statement is its own transaction: SQLITE_DONE means it is
  // committed (and synced).
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  // Copied before the reset and a possible rollback, since later calls on the connection can
  // replace the message.
  std::string why = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db_));
  // Without the reset the next store could not bind to this statement again.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    // Autocommit being off means a transaction is still open. Left so, the next write would join
    // it, and SQLITE_DONE would no longer mean committed.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    report("preferences: " + inQuotes(key) + " was not saved in " + path_.string() + ": " + why +
           "; it keeps its previous value");
    return false;
  }
  // Reached only after the commit. Looking the key up first avoids building a string for a key
  // that is already there.
  if (auto it = values_.find(key); it != values_.end()) {
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  return true;
}

// Each store is registered under its interface and its concrete type, both leading to the same
// object. An exception from either constructor passes to the caller; if the preferences fail, the
// credential store is already registered.
std::shared_ptr<SqlitePreferenceStore> provideFileStorage(Engine& engine, const std::filesystem::path& dataDir) {
  Services& services = engine.services();
  auto credentials = std::make_shared<FileCredentialStore>(dataDir / "credentials.json");
  services.provide<CredentialStore>(credentials);
  services.provide<FileCredentialStore>(credentials);
  auto prefs = std::make_shared<SqlitePreferenceStore>(dataDir / "preferences.sqlite", credentials);
  // The hook refers to the engine without owning it, so the engine must outlive any write through
  // the returned store.
  prefs->setErrorHook([&engine](const std::string& message) { engine.diagnose(message); });
  services.provide<PreferenceStore>(prefs);
  services.provide<SqlitePreferenceStore>(prefs);
  return prefs;
}

}  // namespace dolvik
