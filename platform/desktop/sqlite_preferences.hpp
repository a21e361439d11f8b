#pragma once
// The persistent preference store in an SQLite file.
//
// - Reads come from an in-memory copy loaded at open; the file is only written.
// - Every write is one committed transaction. The file runs in WAL mode with
//   synchronous=FULL: a commit returns only once its WAL frames are synced, and WAL recovery
//   at the next open drops any frame of a commit that did not finish. A process killed at any
//   moment (or a power cut) therefore loses no write that returned, and never leaves a
//   corrupt file.
// - A write that fails (disk full, read-only file, locked by another process) changes
//   nothing: the in-memory copy keeps the previous value, so readers see exactly what the
//   file holds. The failure goes to the error hook, and store() returns false.
// - The key "password" never reaches the file: it is read and written in the credential
//   store, as a text.
// - A file that is not an SQLite database, or a damaged one, fails the open with a
//   PreferenceStoreError naming the file.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/services/credentials.hpp"
#include "platform/services/preferences.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace dolvik {

class Engine;

class PreferenceStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqlitePreferenceStore final : public PreferenceStore {
 public:
  // A stored value with its type.
  using Stored = std::variant<std::int32_t, float, std::string>;
  using ErrorHook = std::function<void(const std::string& message)>;
  static constexpr std::string_view kPasswordKey = "password";

  // Opens or creates the file (and its folder). Without a credential store the password
  // cannot be kept: it reads as absent and writing it fails.
  SqlitePreferenceStore(std::filesystem::path path, std::shared_ptr<CredentialStore> credentials);
  ~SqlitePreferenceStore() override;
  SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
  SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

  [[nodiscard]] bool hasKey(std::string_view key) const override;
  [[nodiscard]] std::int32_t getInt(std::string_view key) const override;
  [[nodiscard]] float getFloat(std::string_view key) const override;
  [[nodiscard]] std::string getString(std::string_view key) const override;
  void setInt(std::string_view key, std::int32_t value) override { store(key, Stored(value)); }
  void setFloat(std::string_view key, float value) override { store(key, Stored(value)); }
  void setString(std::string_view key, std::string_view value) override {
    store(key, Stored(std::in_place_type<std::string>, value));
  }

  // The value with its type; nullopt when the key is absent.
  [[nodiscard]] std::optional<Stored> stored(std::string_view key) const;
  // Writes and commits; false (and the hook called) when the value did not land.
  bool store(std::string_view key, Stored value);

  // Where write failures are reported (messages name the key and the file, never a value).
  void setErrorHook(ErrorHook hook) { onError_ = std::move(hook); }
  // How long a write waits for another process that holds the file (default 2000 ms).
  void setBusyTimeout(int milliseconds);
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  const Stored* find(std::string_view key) const;
  void report(const std::string& message) const;

  std::filesystem::path path_;
  std::shared_ptr<CredentialStore> credentials_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::unordered_map<std::string, Stored, Hash, std::equal_to<>> values_;
  ErrorHook onError_;
};

// Provides the credential file and the preference store of a data folder (credentials.json
// and preferences.sqlite) under their interfaces and their own types; write failures go to
// the engine's diagnostics. Throws when either file cannot be used.
std::shared_ptr<SqlitePreferenceStore> provideFileStorage(Engine& engine, const std::filesystem::path& dataDir);

}  // namespace dolvik
