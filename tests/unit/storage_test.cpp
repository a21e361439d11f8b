// Preferences, credentials, settings, system facts, file access and their script commands.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/desktop/desktop_files.hpp"
#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "support/script_session.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Stored = SqlitePreferenceStore::Stored;

using test::readFile;

// Replaces the whole file, making its folders first. The stream is a temporary, so the file is
// flushed and closed by the end of the statement and the next step can open it.
void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

mode_t permissionsOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask drops the file type bits and keeps the permission bits, so the result can be compared
  // with 0600.
  return st.st_mode & 07777;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Every byte the folder holds outside one file, so that a secret can be looked for in them.
std::string bytesOfFolderExcept(const fs::path& folder, const fs::path& except) {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path() != except) all += readFile(e.path());
  }
  return all;
}

// Stands in for the process environment, so tests do not depend on the machine they run on. The
// returned function owns the map, and the pointers it hands out last only as long as that function
// does. Null means unset, which differs from a variable set to "".
Settings::Environment environmentOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// A second connection to a preference file that holds its write lock while it lives.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& db) {
    EXPECT_EQ(sqlite3_open(db.c_str(), &db_), SQLITE_OK);
    // IMMEDIATE takes the write lock now; a plain BEGIN would wait until the first write and block
    // nobody.
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }
  ~WriteLock() {
    // Nothing was written, so the rollback only ends the transaction and gives up the lock before
    // the connection closes.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  // A copy would close the same connection twice.
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

// ------------------------------------------------------------------ preferences

class StoragePreferences : public ::testing::Test {
 protected:
  [[nodiscard]] fs::path db() const { return dir.path() / "prefs" / "preferences.sqlite"; }
  [[nodiscard]] fs::path credentialFile() const { return dir.path() / "credentials.json"; }
  // Each call makes a new store on the same file, which is how the tests play a restart. The
  // credential store is shared by all of them until a test replaces it.
  std::unique_ptr<SqlitePreferenceStore> open() { return std::make_unique<SqlitePreferenceStore>(db(), credentials); }

  // Must come before credentials, whose initializer already asks for this folder's path.
  TempDir dir;
  std::shared_ptr<FileCredentialStore> credentials = std::make_shared<FileCredentialStore>(credentialFile());
};

bool sameStored(const Stored& a, const Stored& b) {
  // Settles the type first: std::get below would throw if b held something other than a float.
  if (a.index() != b.index()) return false;
  if (const auto* f = std::get_if<float>(&a)) {
    float g = std::get<float>(b);
    // NaN is not equal to itself, so two NaNs are matched explicitly; otherwise the "nan" case
    // could never pass.
    return (std::isnan(*f) && std::isnan(g)) || *f == g;
  }
  return a == b;
}

// Checks a key through every typed read: its own type gives the value, the others zero.
void expectReadsAs(const SqlitePreferenceStore& prefs, const std::string& key, const Stored& want) {
  SCOPED_TRACE("key " + key);
  EXPECT_TRUE(prefs.hasKey(key));
  auto got = prefs.stored(key);
  // Stops here when the key is absent, as the next line reads the optional's value.
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(sameStored(*got, want)) << "type " << got->index() << " instead of " << want.index();
  const auto* i = std::get_if<std::int32_t>(&want);
  const auto* f = std::get_if<float>(&want);
  const auto* s = std::get_if<std::string>(&want);
  // get_if gives null for the types that the value does not have, and the read is then expected to
  // give zero. A text "5" read as an integer is 0, with no conversion.
  EXPECT_EQ(prefs.getInt(key), i ? *i : 0);
  if (f && std::isnan(*f)) {
    EXPECT_TRUE(std::isnan(prefs.getFloat(key)));
  } else {
    EXPECT_EQ(prefs.getFloat(key), f ? *f : 0.0f);
  }
  EXPECT_EQ(prefs.getString(key), s ? *s : std::string());
}

TEST_F(StoragePreferences, ValuesKeepTheirTypeInMemoryAndAcrossReopening) {
  // Extremes for each type. The text with a nul is built with its length, or it would end at "a".
  // 1.0f must not come back as an integer. SQL inside a key or a value has to be stored as plain
  // text, and the empty key is a valid one.
  const std::vector<std::pair<std::string, Stored>> cases = {
      {"zero", Stored(std::int32_t{0})},
      {"negative", Stored(std::int32_t{-1})},
      {"min", Stored(std::numeric_limits<std::int32_t>::min())},
      {"max", Stored(std::numeric_limits<std::int32_t>::max())},
      {"half", Stored(0.5f)},
      {"whole float stays a float", Stored(1.0f)},
      {"huge", Stored(-3.25e30f)},
      {"tiny", Stored(std::numeric_limits<float>::denorm_min())},
      {"infinite", Stored(std::numeric_limits<float>::infinity())},
      {"nan", Stored(std::numeric_limits<float>::quiet_NaN())},
      {"empty text", Stored(std::string())},
      {"accents", Stored(std::string("Zoé ❤ Ærø"))},
      {"nul inside", Stored(std::string("a\0b", 3))},
      {"long", Stored(std::string(200000, 'x'))},
      {"x'); DROP TABLE preferences; --", Stored(std::string("'; DELETE FROM preferences; --"))},
      {"", Stored(std::int32_t{42})},
  };
  {
    // The inner block closes the store, so that the second round reads what reached the file and
    // not what was still in memory.
    auto prefs = open();
    for (const auto& [key, value] : cases) {
      ASSERT_TRUE(prefs->store(key, value)) << key;
      expectReadsAs(*prefs, key, value);
    }
  }
  auto reopened = open();
  for (const auto& [key, value] : cases) expectReadsAs(*reopened, key, value);
}

TEST_F(StoragePreferences, AbsentKeysReadAsZeroEvenInAFileLeftEmptyByACrash) {
  spit(db(), "");  // a creation interrupted before the first page was written
  auto prefs = open();
  // "password" is in the list because it is looked up in the credential store, which must also
  // answer "absent" here.
  for (const std::string key : {"missing", "", "password"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(prefs->hasKey(key));
    EXPECT_FALSE(prefs->stored(key).has_value());
    EXPECT_EQ(prefs->getInt(key), 0);
    EXPECT_EQ(prefs->getFloat(key), 0.0f);
    EXPECT_EQ(prefs->getString(key), "");
  }
}

TEST_F(StoragePreferences, AWriteOfAnotherTypeReplacesTheValueAndItsType) {
  {
    auto prefs = open();
    prefs->setInt("k", 7);
    prefs->setString("k", "seven");
    // Checks the old type too: after the text is written, getInt gives 0 and not the earlier 7.
    expectReadsAs(*prefs, "k", Stored(std::string("seven")));
    prefs->setFloat("k", 7.5f);
    expectReadsAs(*prefs, "k", Stored(7.5f));
  }
  // A fresh store must see the last type as well as the last value.
  expectReadsAs(*open(), "k", Stored(7.5f));
}

TEST_F(StoragePreferences, ThePasswordLivesInTheCredentialStoreAlone) {
  const std::string secret = "hunter2-Zq8!";
  std::vector<std::string> errors;
  {
    auto prefs = open();
    // Write errors from the typed setters arrive only through this hook, as those setters return
    // nothing to check.
    prefs->setErrorHook([&](const std::string& m) { errors.push_back(m); });
    prefs->setString("user", "control-value-in-sqlite");
    prefs->setString("password", secret);
    EXPECT_EQ(prefs->getString("password"), secret);
    EXPECT_TRUE(prefs->hasKey("password"));
    EXPECT_EQ(credentials->get("password"), secret);

    // A number cannot stand for the password, and does not reach the file either.
    prefs->setInt("password", 1234);
    // The refused number gives exactly one report; the two text writes before it gave none.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(prefs->getString("password"), secret);
    EXPECT_EQ(prefs->getInt("password"), 0);

    // While the store is open the file's log holds recent writes: it is checked too.
    std::string sqliteBytes = bytesOfFolderExcept(dir.path(), credentialFile());
    // A control: the ordinary value has to be found in these bytes, or the check for the secret
    // would also pass on a search that looked in the wrong place.
    ASSERT_TRUE(contains(sqliteBytes, "control-value-in-sqlite"));
    EXPECT_FALSE(contains(sqliteBytes, secret));
  }
  // Looks again after closing, since SQLite may move data from its log into the main file at that
  // point.
  std::string sqliteBytes = bytesOfFolderExcept(dir.path(), credentialFile());
  ASSERT_TRUE(contains(sqliteBytes, "control-value-in-sqlite"));
  EXPECT_FALSE(contains(sqliteBytes, secret));
  // The credential file was left out of both searches, because it is the one place where the
  // secret has to be.
  EXPECT_TRUE(contains(readFile(credentialFile()), secret));
  EXPECT_EQ(permissionsOf(credentialFile()), 0600u);
  for (const auto& e : errors) EXPECT_FALSE(contains(e, secret)) << e;

  // The next run finds it where it was put.
  credentials = std::make_shared<FileCredentialStore>(credentialFile());
  // A new credential store is used here, so the password comes from disk and not from the old
  // object's memory.
  EXPECT_EQ(open()->getString("password"), secret);
}

TEST_F(StoragePreferences, AFailedWriteKeepsThePreviousValueAndIsReported) {
  auto prefs = open();
  std::vector<std::string> errors;
  prefs->setErrorHook([&](const std::string& m) { errors.push_back(m); });
  // Without waiting, a write against the lock fails at once instead of holding up the test.
  prefs->setBusyTimeout(0);
  prefs->setString("name", "before");
  {
    WriteLock other(db());
    // store() returns false on failure, while setInt() below can report only through the hook.
    // Both failures have to appear there, in this order.
    EXPECT_FALSE(prefs->store("name", Stored(std::string("do-not-show"))));
    prefs->setInt("fresh", 1);
    // What the reader sees is what the file holds: the old value, and no new key.
    EXPECT_EQ(prefs->getString("name"), "before");
    EXPECT_FALSE(prefs->hasKey("fresh"));
  }
  ASSERT_EQ(errors.size(), 2u);
  // The message gives the key and the file, which is enough to find the cause, but not the value
  // that was being written.
  EXPECT_TRUE(contains(errors[0], "\"name\"")) << errors[0];
  EXPECT_TRUE(contains(errors[0], db().string())) << errors[0];
  EXPECT_FALSE(contains(errors[0], "do-not-show")) << errors[0];
  EXPECT_TRUE(contains(errors[1], "\"fresh\"")) << errors[1];

  // Once the other writer is gone, writes land again.
  EXPECT_TRUE(prefs->store("name", Stored(std::string("after"))));
  // Closes the first connection before the file is opened again, so the values are read afresh.
  prefs.reset();
  auto reopened = open();
  EXPECT_EQ(reopened->getString("name"), "after");
  EXPECT_FALSE(reopened->hasKey("fresh"));
}

TEST_F(StoragePreferences, AFileThatIsNotAUsablePreferenceFileFailsTheOpenWithItsPath) {
  // A fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string noise(8192, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  // Each entry puts something unusable at the preference path: wrong content, a damaged database,
  // a folder, or a valid database whose table of the same name has other columns.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"text", [&] { spit(db(), "these are not the preferences you are looking for\n"); }},
      {"sqlite header, then noise", [&] { spit(db(), std::string("SQLite format 3\0", 16) + noise); }},
      {"truncated database",
       [&] {
         {
           auto prefs = open();
           // About 300 kB of values, so that cutting the file in half surely removes pages that
           // are in use.
           for (int i = 0; i < 300; ++i) prefs->setString("key" + std::to_string(i), std::string(1000, 'v'));
         }
         // Comes after the block above has closed the store, so the cut falls on a finished file.
         fs::resize_file(db(), fs::file_size(db()) / 2);
       }},
      {"folder", [&] { fs::create_directories(db()); }},
      {"another program's table",
       [&] {
         sqlite3* other = nullptr;
         fs::create_directories(db().parent_path());
         ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
         // A table with the expected name but without the store's columns. Opening must notice
         // this rather than fail later on the first read.
         sqlite3_exec(other, "CREATE TABLE preferences (name TEXT)", nullptr, nullptr, nullptr);
         sqlite3_close(other);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Clears what the previous case left, including SQLite's side files, so each case starts from
    // an empty place.
    fs::remove_all(db().parent_path());
    make();
    try {
      auto prefs = open();
      // Reached only if the constructor did not throw. A different exception type would also fail
      // the test, as only PreferenceStoreError is caught.
      ADD_FAILURE() << "opened";
    } catch (const PreferenceStoreError& e) {
      EXPECT_TRUE(contains(e.what(), db().string())) << e.what();
    }
  }
}

// ------------------------------------------------------------------ credentials

class StorageCredentials : public ::testing::Test {
 protected:
  [[nodiscard]] fs::path file() const { return dir.path() / "vault" / "credentials.json"; }
  // Has to match the name the store gives its temporary file, with this process's id at the end.
  // If the store names it differently, the "blocked temporary" case no longer blocks anything.
  [[nodiscard]] fs::path temporary() const {
    return file().parent_path() / ("credentials.json.tmp-" + std::to_string(::getpid()));
  }
  TempDir dir;
};

TEST_F(StorageCredentials, SecretsSurviveReopeningAndErase) {
  {
    FileCredentialStore store(file());
    EXPECT_FALSE(store.get("password").has_value());
    ASSERT_TRUE(store.set("password", "account-secret"));
    ASSERT_TRUE(store.set("ftpPassword", "ftp \"secret\"\n\\"));
    // A second set on the same key replaces the first value, and the next block shows that this is
    // what reached the file.
    ASSERT_TRUE(store.set("ftpPassword", "ftp-secret-2"));
    EXPECT_EQ(store.get("ftpPassword"), "ftp-secret-2");
  }
  {
    FileCredentialStore store(file());
    EXPECT_EQ(store.get("password"), "account-secret");
    EXPECT_EQ(store.get("ftpPassword"), "ftp-secret-2");
    ASSERT_TRUE(store.erase("ftpPassword"));
    // Erasing a name that was never stored counts as success: the wanted state is already there.
    EXPECT_TRUE(store.erase("never-there"));
  }
  FileCredentialStore store(file());
  EXPECT_EQ(store.get("password"), "account-secret");
  EXPECT_FALSE(store.get("ftpPassword").has_value());
}

TEST_F(StorageCredentials, EachWriteReplacesTheFileWholeAndOwnerOnlyWhateverTheUmask) {
  // The umask belongs to the whole process, so the old one is put back right after the write,
  // before a check could fail.
  const mode_t old = ::umask(0);  // a plain open(0666) would give a world-readable file
  FileCredentialStore store(file());
  ASSERT_TRUE(store.set("password", "first-secret"));
  ::umask(old);
  EXPECT_EQ(permissionsOf(file()), 0600u);

  // A second name for the old file shows whether it was written in place or replaced.
  const fs::path oldFile = dir.path() / "old-link";
  // The hard link keeps the old file's content reachable. Writing in place would change it through
  // both names, while putting a new file under the name leaves the link with "first-secret".
  fs::create_hard_link(file(), oldFile);
  ASSERT_TRUE(store.set("password", "second-secret"));
  EXPECT_TRUE(contains(readFile(oldFile), "first-secret"));
  EXPECT_FALSE(contains(readFile(oldFile), "second-secret"));
  EXPECT_TRUE(contains(readFile(file()), "second-secret"));
  // The replacement is a new file, so its permissions have to be right again on their own.
  EXPECT_EQ(permissionsOf(file()), 0600u);

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(file().parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"credentials.json"}) << "no temporary file is left behind";
}

TEST_F(StorageCredentials, AFileOthersCouldReadIsRestrictedAtOpen) {
  spit(file(), R"({"password": "p"})");
  ::chmod(file().c_str(), 0644);
  FileCredentialStore store(file());
  EXPECT_TRUE(store.tightenedAtOpen());
  EXPECT_EQ(permissionsOf(file()), 0600u);
  EXPECT_EQ(store.get("password"), "p");
  // The first open already set 0600, so the second finds nothing to tighten.
  EXPECT_FALSE(FileCredentialStore(file()).tightenedAtOpen());
}

TEST_F(StorageCredentials, UnusableFilesAreRefusedWithoutShowingTheirContents) {
  // Wherever a case holds "visible-secret", a parser message quoting its input could leak it. The
  // symbolic link is refused although its target is valid, and one wrong value is enough to refuse
  // the whole file.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"damaged", [&] { spit(file(), R"({"password": "visible-secret)"); }},
      {"garbage after the secret", [&] { spit(file(), R"({"password": "visible-secret"} x)"); }},
      {"not an object", [&] { spit(file(), R"(["visible-secret"])"); }},
      {"number out of range", [&] { spit(file(), R"({"ftpPassword": "visible-secret", "password": 1e99999})"); }},
      {"not a text", [&] { spit(file(), R"({"password": 12, "ftpPassword": "visible-secret"})"); }},
      {"symbolic link",
       [&] {
         spit(dir.path() / "elsewhere.json", R"({"password": "visible-secret"})");
         fs::create_directories(file().parent_path());
         fs::create_symlink(dir.path() / "elsewhere.json", file());
       }},
      {"folder", [&] { fs::create_directories(file()); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Removes the link itself and not its target, which lies outside this folder.
    fs::remove_all(file().parent_path());
    make();
    try {
      FileCredentialStore store(file());
      ADD_FAILURE() << "opened";
    } catch (const CredentialStoreError& e) {
      EXPECT_TRUE(contains(e.what(), file().string())) << e.what();
      // The message names the file but must not quote anything from it.
      EXPECT_FALSE(contains(e.what(), "visible-secret")) << e.what();
    }
  }
}

TEST_F(StorageCredentials, AFailedWriteKeepsThePreviousSecret) {
  const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
      // Something sits where the temporary file goes and cannot be removed.
      {"blocked temporary",
       [&] {
         // A folder with something in it cannot be unlinked like a file or opened for writing, so
         // the store cannot create its temporary file.
         fs::create_directories(temporary() / "in-the-way");
         return std::string("new-secret");
       }},
      {"not UTF-8", [] { return std::string("new-\xff-secret"); }},
  };
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(file().parent_path());
    FileCredentialStore store(file());
    ASSERT_TRUE(store.set("password", "old-secret"));
    // Runs after the first set, which needs the path free to store the old secret.
    const std::string attempt = prepare();
    EXPECT_FALSE(store.set("password", attempt));
    // The value in memory must not run ahead of the file: after the failed write, the store still
    // answers with the old secret.
    EXPECT_EQ(store.get("password"), "old-secret");
    EXPECT_TRUE(contains(store.lastError(), file().string())) << store.lastError();
    // The word is part of both the old and the new value, so neither may appear in the message.
    EXPECT_FALSE(contains(store.lastError(), "secret")) << store.lastError();
    fs::remove_all(temporary());
    // Opens a second store to read from disk, after the blocking folder has been cleared away.
    EXPECT_EQ(FileCredentialStore(file()).get("password"), "old-secret");
  }
}

TEST_F(StorageCredentials, ATemporaryFileLeftByADeadWriterIsRemoved) {
  // The number at the end is the id of the process that wrote the file. It decides whether the
  // file is a leftover or may still be in use.
  const fs::path dead = file().parent_path() / "credentials.json.tmp-999999999";  // above any pid
  const fs::path alive = file().parent_path() / "credentials.json.tmp-1";         // init is always there
  spit(dead, R"({"password": "half-written"})");
  spit(alive, "{}");
  // The clean-up happens in the constructor; no read or write is needed.
  FileCredentialStore store(file());
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
}

// ------------------------------------------------------------------ settings

TEST(StorageSettings, EachKeyHasItsOwnEnvironmentVariable) {
  // The name is DOLVIK_ followed by the key in capitals, with an underscore before each inner
  // capital: ftpAllowPlain gives DOLVIK_FTP_ALLOW_PLAIN.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"accountBaseUrl", "DOLVIK_ACCOUNT_BASE_URL"},         {"ftpHost", "DOLVIK_FTP_HOST"},
      {"connectionTestUrl", "DOLVIK_CONNECTION_TEST_URL"},   {"ftpAllowPlain", "DOLVIK_FTP_ALLOW_PLAIN"},
      {"httpTimeoutSeconds", "DOLVIK_HTTP_TIMEOUT_SECONDS"}, {"speechToTextUrl", "DOLVIK_SPEECH_TO_TEXT_URL"},
      {"microphoneFile", "DOLVIK_MICROPHONE_FILE"},
  };
  for (const auto& [key, var] : cases) EXPECT_EQ(Settings::environmentName(key), var);
  std::set<std::string> names;
  for (const auto& key : Settings::keys()) {
    EXPECT_TRUE(Settings::known(key));
    names.insert(Settings::environmentName(key));
  }
  // The set drops duplicates, so equal sizes prove that no two keys share a variable.
  EXPECT_EQ(names.size(), Settings::keys().size());
  // Fixes the number of keys; adding or removing a setting means changing it here.
  EXPECT_EQ(Settings::keys().size(), 17u);
  // The FTP password is kept in the credential store and is deliberately not a key here.
  EXPECT_FALSE(Settings::known("ftpPassword"));
}

TEST(StorageSettings, AnAbsentFileGivesNoValuesAndTheDefaults) {
  TempDir dir;
  // A missing file is not an error, unlike a file that cannot be parsed.
  Settings s = Settings::load(dir.path() / "none.json", environmentOf({}));
  for (const auto& key : Settings::keys()) {
    EXPECT_FALSE(s.has(key)) << key;
    EXPECT_EQ(s.get(key), "");
  }
  // Defaults come from the typed getters only: get("httpTimeoutSeconds") is still "" while this
  // gives 30.
  EXPECT_EQ(s.httpTimeoutSeconds(), 30.0);
  EXPECT_EQ(s.speechRecordSeconds(), 10.0);
  EXPECT_FALSE(s.ftpAllowPlain());
}

TEST(StorageSettings, TheEnvironmentOverridesTheFile) {
  TempDir dir;
  dir.write("settings.json", R"({"ftpHost": "ftp://file.example", "ftpUser": "from-file",
                                "httpTimeoutSeconds": "12.5", "website": "https://file.example"})");
  // Covers the three ways the two sources meet: a variable over a file value, a variable with no
  // file value, and an empty variable, which leaves the file's value in place.
  Settings s = Settings::load(dir.path() / "settings.json", environmentOf({{"DOLVIK_FTP_USER", "from-env"},
                                                                           {"DOLVIK_CONTACT_EMAIL", "a@b.example"},
                                                                           {"DOLVIK_WEBSITE", ""}}));
  EXPECT_EQ(s.get("ftpHost"), "ftp://file.example");
  EXPECT_EQ(s.get("ftpUser"), "from-env");
  EXPECT_EQ(s.get("contactEmail"), "a@b.example");
  EXPECT_EQ(s.get("website"), "https://file.example") << "an empty variable counts as unset";
  EXPECT_EQ(s.httpTimeoutSeconds(), 12.5);
}

TEST(StorageSettings, TheLongestRecordingIsASetting) {
  TempDir dir;
  dir.write("settings.json", R"({"speechRecordSeconds": "4.5"})");
  EXPECT_EQ(Settings::load(dir.path() / "settings.json", environmentOf({})).speechRecordSeconds(), 4.5);
  EXPECT_EQ(Settings::load(dir.path() / "settings.json", environmentOf({{"DOLVIK_SPEECH_RECORD_SECONDS", "20"}}))
                .speechRecordSeconds(),
            20.0);
}

TEST(StorageSettings, ABadFileIsAnErrorNamingTheFileAndTheKey) {
  struct Case {
    std::string content;
    std::vector<std::string> mentions;
  };
  // Numbers must be whole, finite and above zero, so "30s", "inf" and "0" are all refused at load
  // and not at first use. Unknown keys are errors as well, and ftpPassword gets its own message
  // that points to the credential store.
  const std::vector<Case> cases = {
      {R"({"ftpHost": "a",)", {"not valid JSON", "byte"}},
      {R"({"ftpUser": "pasted-secret)", {"not valid JSON"}},
      {R"({"ftpUser": 1e99999})", {"out of range"}},
      {R"(["ftpHost"])", {"object"}},
      {R"({"colour": "red"})", {"colour"}},
      {R"({"ftpUser": 3})", {"ftpUser", "text"}},
      {R"({"ftpUser": null})", {"ftpUser"}},
      {R"({"ftpPassword": "pasted-secret"})", {"ftpPassword", "credential store"}},
      {R"({"httpTimeoutSeconds": "soon"})", {"httpTimeoutSeconds"}},
      {R"({"httpTimeoutSeconds": "30s"})", {"httpTimeoutSeconds"}},
      {R"({"httpTimeoutSeconds": "0"})", {"httpTimeoutSeconds"}},
      {R"({"httpTimeoutSeconds": "-5"})", {"httpTimeoutSeconds"}},
      {R"({"httpTimeoutSeconds": "inf"})", {"httpTimeoutSeconds"}},
      {R"({"httpTimeoutSeconds": ""})", {"httpTimeoutSeconds"}},
      {R"({"speechRecordSeconds": "ten"})", {"speechRecordSeconds"}},
      {R"({"speechRecordSeconds": "0"})", {"speechRecordSeconds"}},
  };
  TempDir dir;
  const fs::path file = dir.path() / "settings.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    spit(file, c.content);
    try {
      Settings::load(file, environmentOf({}));
      ADD_FAILURE() << "loaded";
    } catch (const ValueError& e) {
      EXPECT_TRUE(contains(e.what(), file.string())) << e.what();
      for (const auto& m : c.mentions) EXPECT_TRUE(contains(e.what(), m)) << e.what();
      // Two cases carry a secret, one cut off in broken JSON and one under the refused password
      // key; the message must not repeat it.
      EXPECT_FALSE(contains(e.what(), "pasted-secret")) << e.what();
    }
  }
  // Not a file at all.
  EXPECT_THROW(Settings::load(dir.path(), environmentOf({})), ValueError);
}

TEST(StorageSettings, ABadNumberInTheEnvironmentNamesTheVariable) {
  TempDir dir;
  try {
    // The file is absent, so the bad value can only come from the environment, and the message
    // names the variable instead of the key.
    Settings::load(dir.path() / "none.json", environmentOf({{"DOLVIK_HTTP_TIMEOUT_SECONDS", "fast"}}));
    ADD_FAILURE() << "loaded";
  } catch (const ValueError& e) {
    EXPECT_TRUE(contains(e.what(), "DOLVIK_HTTP_TIMEOUT_SECONDS")) << e.what();
  }
}

TEST(StorageSettings, PlainFtpIsAllowedOnlyByTrue) {
  // Only the exact text "true" counts. Capitals, a trailing space or "1" leave plain FTP off, and
  // set() accepts them without an error.
  const std::vector<std::pair<std::string, bool>> cases = {{"true", true}, {"TRUE", false}, {"1", false},
                                                           {"yes", false}, {"", false},     {"true ", false}};
  for (const auto& [value, allowed] : cases) {
    Settings s;
    s.set("ftpAllowPlain", value);
    EXPECT_EQ(s.ftpAllowPlain(), allowed) << '"' << value << '"';
  }
}

TEST(StorageSettings, SetRefusesKeysThatAreNotSettingsAndBadTimeouts) {
  Settings s;
  EXPECT_THROW(s.set("colour", "red"), ValueError);
  EXPECT_THROW(s.set("ftpPassword", "x"), ValueError);
  EXPECT_THROW(s.set("httpTimeoutSeconds", "x"), ValueError);
  // The refused value left no trace, and the default still applies.
  EXPECT_EQ(s.httpTimeoutSeconds(), 30.0);
  s.set("httpTimeoutSeconds", "2");
  EXPECT_EQ(s.httpTimeoutSeconds(), 2.0);
}

TEST(StorageSettings, TheDefaultFileFollowsTheXdgRules) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path want;
  };
  // An empty or relative XDG_CONFIG_HOME is passed over in favour of .config under HOME. With
  // neither variable usable the result is an empty path.
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/dolvik/settings.json"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/dolvik/settings.json"},
      {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", "/home/u"}}, "/home/u/.config/dolvik/settings.json"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/dolvik/settings.json"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Settings::defaultFile(environmentOf(c.env)), c.want);
}

// ------------------------------------------------------------------ system facts

TEST(StorageSystemInfo, LocalesNameTheirLanguageInEnglish) {
  // Only the language part counts: country, encoding and modifier are ignored, and so is case, as
  // "NL_nl" shows. "C", "POSIX", unknown codes and the three-letter "fre" all fall back to
  // English.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"fr_FR.UTF-8", "French"}, {"en_GB.UTF-8", "English"}, {"it", "Italian"},      {"es_ES@euro", "Spanish"},
      {"de_DE.UTF-8", "German"}, {"pt_BR", "Portuguese"},    {"nb_NO", "Norwegian"}, {"ja_JP.eucJP", "Japanese"},
      {"NL_nl", "Dutch"},        {"C", "English"},           {"POSIX", "English"},   {"", "English"},
      {"xx_YY", "English"},      {"fre", "English"},
  };
  for (const auto& [locale, name] : cases) EXPECT_EQ(languageNameOfLocale(locale), name) << locale;
}

TEST(StorageSystemInfo, LinuxFactsComeFromTheFirmwareAndTheLocaleVariables) {
  TempDir dir;
  // The padding and the line break must be trimmed from the model name.
  dir.write("product_name", "  ThinkPad X1 Carbon \n");
  struct Case {
    std::map<std::string, std::string> env;
    std::string language;
  };
  // LC_ALL wins over LC_MESSAGES, which wins over LANG. An empty variable is skipped, so the
  // second case gives French.
  const std::vector<Case> cases = {
      {{{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "it_IT"}}, "German"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "it_IT"}}, "French"},
      {{{"LANG", "it_IT.UTF-8"}}, "Italian"},
      {{}, "English"},
  };
  for (const auto& c : cases) {
    SystemInfo info = readLinuxSystemInfo(environmentOf(c.env), dir.path() / "product_name");
    EXPECT_EQ(info.language, c.language);
    EXPECT_EQ(info.deviceModel, "ThinkPad X1 Carbon");
    EXPECT_EQ(info.platform, "Linux");
  }
  // A file with only white space is treated like a missing one, and both give the general name.
  dir.write("blank", " \n");
  EXPECT_EQ(readLinuxSystemInfo({}, dir.path() / "blank").deviceModel, "Linux PC");
  EXPECT_EQ(readLinuxSystemInfo({}, dir.path() / "absent").deviceModel, "Linux PC");
}

// ------------------------------------------------------------------ file access

class StorageFiles : public ::testing::Test {
 protected:
  // A budget of 0 sets no limit, so a read finishes in one pump; any other value caps the bytes
  // read per pump.
  DesktopFileAccess files(std::size_t bytesPerPump) {
    DesktopFileAccess::Options o;
    o.streamingAssets = dir.path() / "assets";
    o.persistentData = dir.path() / "persistent";
    o.dataPath = "/app/base.apk";
    o.bytesPerPump = bytesPerPump;
    return DesktopFileAccess(std::move(o));
  }
  TempDir dir;
};

TEST_F(StorageFiles, PathsAndFileAddressesAreReadAtTheNextPump) {
  const std::string content = "stove\0data\n";
  dir.write("my files/a b.bin", content);
  const std::string abs = (dir.path() / "my files/a b.bin").string();
  std::string encoded;
  // Encodes only the space, as the path is assumed to have no other character that needs it: "a
  // b.bin" becomes "a%20b.bin".
  for (char c : abs) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  // One file, five spellings: a plain path, an address with a raw space, the host "localhost", the
  // form without slashes for a host, and the scheme in capitals.
  const std::vector<std::string> cases = {abs, "file://" + abs, "file://localhost" + encoded, "file:" + encoded,
                                          "FILE://" + encoded};
  auto fa = files(0);
  // The persistent folder was not there before; building the file access creates it.
  EXPECT_TRUE(fs::is_directory(dir.path() / "persistent"));
  for (const auto& address : cases) {
    SCOPED_TRACE(address);
    auto r = fa.read(address);
    // Even a small file is not ready when read() returns. Callers have to wait for a pump in every
    // case.
    EXPECT_FALSE(r->done());
    fa.pump();
    ASSERT_TRUE(r->done());
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(std::string(r->bytes().begin(), r->bytes().end()), content);
    EXPECT_EQ(r->progress(), 1.0f);
  }
}

TEST_F(StorageFiles, OtherSchemesAndUnreadableFilesFailWithAReason) {
  dir.write("a.txt", "x");
  // Opening a named pipe for reading normally blocks until a writer comes, so the file type has to
  // be found out in a way that does not hang the frame.
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The text beside each address must appear in the error. The escapes "%2", which is incomplete,
  // and "%00", which would put a nul into the path, are both refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://example.invalid/a.txt", "http"},
      {"jar:file:///app.apk!/assets/a.txt", "jar"},
      {"file://otherhost/a.txt", "otherhost"},
      {"file:a.txt", "absolute"},
      {"file://" + (dir.path() / "a.txt%2").string(), "escape"},
      {"file://" + (dir.path() / "a.txt%00").string(), "escape"},
      {"", "empty"},
      {(dir.path() / "absent.txt").string(), "absent.txt"},
      {dir.path().string(), "folder"},
      {fifo.string(), "not a regular file"},  // and the pump does not wait for a writer
  };
  auto fa = files(0);
  for (const auto& [address, reason] : cases) {
    SCOPED_TRACE(address);
    auto r = fa.read(address);
    // Failures are delivered like results: not from read() itself but at the next pump.
    EXPECT_FALSE(r->done());
    fa.pump();
    ASSERT_TRUE(r->done());
    EXPECT_TRUE(contains(r->error(), reason)) << r->error();
    EXPECT_TRUE(r->bytes().empty());
  }
}

TEST_F(StorageFiles, ALargeFileIsReadOverSeveralPumpsWithinTheBudget) {
  std::mt19937 rng(3);
  std::string content(4500, '\0');
  for (char& c : content) c = static_cast<char>(rng());
  dir.write("big.bin", content);
  dir.write("small.bin", "tiny");
  auto fa = files(1000);
  auto big = fa.read((dir.path() / "big.bin").string());
  fa.pump();
  EXPECT_FALSE(big->done());
  // After one pump 1000 of the 4500 bytes are in, a progress of about 0.22.
  EXPECT_NEAR(big->progress(), 1000.0f / 4500.0f, 1e-4);
  int pumps = 1;
  // The limit of 100 ends the test with a failure, not an endless loop, if the read never
  // completes.
  while (!big->done() && pumps < 100) {
    fa.pump();
    ++pumps;
  }
  ASSERT_TRUE(big->done());
  // Four pumps of 1000 bytes and a fifth for the last 500; the first of them ran before the loop.
  EXPECT_EQ(pumps, 5);
  EXPECT_EQ(std::string(big->bytes().begin(), big->bytes().end()), content);

  // A request that nobody holds any more is dropped rather than read.
  auto dropped = fa.read((dir.path() / "small.bin").string());
  dropped.reset();
  // Letting go of the request does not take it off the list at once; the next pump notices and
  // drops it.
  EXPECT_EQ(fa.pending(), 1u);
  fa.pump();
  EXPECT_EQ(fa.pending(), 0u);
}

TEST_F(StorageFiles, TheHeadlessPlatformProvidesRealFoldersAndCompletesReadsOnTheNextFrame) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  HeadlessPlatform::Options o;
  o.assetsDir = dir.path() / "assets";
  o.dataDir = dir.path() / "data";
  dir.write("assets/StreamingAssets/catalogue.json", "{}");
  HeadlessPlatform platform(reg, o);
  Services& services = platform.engine().services();
  auto* fa = services.find<FileAccess>();
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa->streamingAssetsPath(), o.assetsDir / "StreamingAssets");
  EXPECT_EQ(fa->persistentDataPath(), o.dataDir / "persistent");
  EXPECT_TRUE(fs::is_directory(fa->persistentDataPath()));
  // By default the app does not appear to run from an expansion file; a script can change this
  // with "system datapath".
  EXPECT_FALSE(contains(fa->dataPath(), ".obb"));
  // The casts give the pointers one common type, which a braced list needs. Interfaces and
  // concrete classes are looked up separately, as each type must be provided under its own name.
  for (const auto* present :
       {static_cast<const void*>(services.find<PreferenceStore>()),
        static_cast<const void*>(services.find<SqlitePreferenceStore>()),
        static_cast<const void*>(services.find<CredentialStore>()),
        static_cast<const void*>(services.find<FileCredentialStore>()),
        static_cast<const void*>(services.find<Settings>()), static_cast<const void*>(services.find<SystemInfo>()),
        static_cast<const void*>(services.find<DesktopFileAccess>())}) {
    EXPECT_NE(present, nullptr);
  }
  auto r = fa->read((fa->streamingAssetsPath() / "catalogue.json").string());
  EXPECT_FALSE(r->done());
  // A platform frame includes the pump, so nobody has to call it by hand here.
  platform.frame();
  ASSERT_TRUE(r->done());
  EXPECT_EQ(r->bytes().size(), 2u);
  EXPECT_TRUE(fs::exists(o.dataDir / "preferences.sqlite"));
}

// ------------------------------------------------------------------ script commands

TEST(StorageScript, PreferencesReadBackWithTheTypeTheyWereWrittenWith) {
  struct Case {
    std::vector<std::string> lines;
    bool passes;
  };
  // Integers and decimals compare by value, but a number never equals a text: 5 against "5" fails
  // both ways round. An absent key equals the zero of every type and still counts as not existing.
  // "set" takes the type from the way the value is written.
  const std::vector<Case> cases = {
      {{"pref int count 5", "expect pref.count == 5", "expect pref.count != 5.5"}, true},
      {{"pref float ratio 0.25", "expect pref.ratio == 0.25"}, true},
      {{"pref float whole 2", "expect pref.whole == 2.0", "expect pref.whole ~= 2"}, true},
      {{"pref string name \"Zoé\"", "expect pref.name == \"Zoé\""}, true},
      {{"expect pref.none == 0", "expect pref.none == 0.0", "expect pref.none == \"\"", "expect pref.none !exists"},
       true},
      {{"pref int count 5", "expect pref.count == \"5\""}, false},
      {{"pref string n \"5\"", "expect pref.n == 5"}, false},
      {{"pref int k 1", "pref string k \"a\"", "expect pref.k == \"a\""}, true},
      {{"start Stage", "pref int late 2", "set pref.late 3", "expect pref.late == 3"}, true},
      {{"set pref.f 1.5", "expect pref.f == 1.5", "set pref.s \"x\"", "expect pref.s == \"x\""}, true},
      {{"pref string password \"pw\"", "expect pref.password == \"pw\""}, true},
  };
  for (const auto& c : cases) {
    auto r = test::runScript(c.lines);
    EXPECT_EQ(r.passed, c.passes) << ::testing::PrintToString(c.lines) << "\n" << r.output;
  }
}

TEST(StorageScript, BadLinesFailTheFileWithAReason) {
  struct Case {
    std::vector<std::string> lines;
    std::string reason;
  };
  // 3000000000 is above the largest 32-bit integer, 2147483647, and 1e39 is above the largest
  // float, about 3.4e38. Settings and system facts can be given only before "start", while
  // preferences may change later.
  const std::vector<Case> cases = {
      {{"pref int big 3000000000"}, "32-bit"},
      {{"pref float big 1e39"}, "32-bit"},
      {{"pref bool b true"}, "usage"},
      {{"pref int n"}, "usage"},
      {{"set pref.b true"}, "an integer, a decimal or a text"},
      {{"setting colour \"red\""}, "unknown setting colour"},
      {{"setting httpTimeoutSeconds \"soon\""}, "httpTimeoutSeconds"},
      {{"start Stage", "setting ftpUser \"late\""}, "before start"},
      {{"start Stage", "system language French"}, "before start"},
      {{"start Stage", "system platform IPhonePlayer"}, "before start"},
      {{"start Stage", "system model \"Pixel\""}, "before start"},
      {{"start Stage", "system datapath \"/x.obb\""}, "before start"},
      {{"set app.dataPath \"/x\""}, "read-only"},
  };
  for (const auto& c : cases) {
    auto r = test::runScript(c.lines);
    EXPECT_FALSE(r.passed) << ::testing::PrintToString(c.lines);
    EXPECT_TRUE(contains(r.output, c.reason)) << ::testing::PrintToString(c.lines) << "\n" << r.output;
  }
}

TEST(StorageScript, SettingsSecretsAndSystemFactsLandWhereTheAppReadsThem) {
  // Shared pointers, so that the services can still be read after runScript has returned and its
  // session is gone.
  std::shared_ptr<Settings> settings;
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<SystemInfo> info;
  auto r =
      test::runScript({"system language French", "system platform IPhonePlayer", "system model \"Pixel 7\"",
                       "setting ftpUser \"alice\"", "setting ftpPassword \"ftp-pw\"", "setting ftpAllowPlain \"true\"",
                       "setting httpTimeoutSeconds \"5\"", "pref string password \"account-pw\"", "start Stage",
                       "expect pref.password == \"account-pw\""},
                      {}, [&](script::Session& s) {
                        // The services are picked up before the script's lines run, which shows
                        // that those lines change the existing objects and do not replace them.
                        settings = s.engine().services().shared<Settings>();
                        credentials = s.engine().services().shared<CredentialStore>();
                        info = s.engine().services().shared<SystemInfo>();
                      });
  ASSERT_TRUE(r.passed) << r.output;
  ASSERT_TRUE(settings && credentials && info);
  EXPECT_EQ(info->language, "French");
  EXPECT_EQ(info->platform, "IPhonePlayer");
  EXPECT_EQ(info->deviceModel, "Pixel 7");
  EXPECT_EQ(settings->get("ftpUser"), "alice");
  EXPECT_TRUE(settings->ftpAllowPlain());
  EXPECT_EQ(settings->httpTimeoutSeconds(), 5.0);
  // The script did not set this; it is the value that script sessions start with.
  EXPECT_EQ(settings->get("accountBaseUrl"), "https://accounts.example.invalid");
  // "setting ftpPassword" looks like the other settings in a script, but its value goes to the
  // credential store and never into the settings.
  EXPECT_FALSE(settings->has("ftpPassword"));
  EXPECT_EQ(credentials->get("ftpPassword"), "ftp-pw");
  EXPECT_EQ(credentials->get("password"), "account-pw");
}

TEST(StorageScript, TheAppFoldersAreStatesAndTheDataPathCanBeSet) {
  auto defaults = test::runScript({"expect app.dataPath !contains \".obb\"",
                                   "expect app.streamingAssetsPath contains \"StreamingAssets\"",
                                   "expect app.persistentDataPath contains \"persistent\""});
  EXPECT_TRUE(defaults.passed) << defaults.output;
  // The path has to be given ahead of "start", like the other system facts.
  auto obb = test::runScript({"system datapath \"/sdcard/Android/obb/main.1.com.dolvik.showroom.obb\"", "start Stage",
                              "expect app.dataPath == \"/sdcard/Android/obb/main.1.com.dolvik.showroom.obb\""});
  EXPECT_TRUE(obb.passed) << obb.output;
}

TEST(StorageScript, AFailedWriteIsAnEngineReportAndThePreferenceKeepsItsValue) {
  // Declared outside the hook because the lock must last while the script runs, long after the
  // hook has returned.
  std::unique_ptr<WriteLock> lock;
  auto lockPrefs = [&](script::Session& s) {
    auto* prefs = s.engine().services().find<SqlitePreferenceStore>();
    ASSERT_NE(prefs, nullptr);
    // With no wait, the blocked write fails at once and the script goes on to its next line.
    prefs->setBusyTimeout(0);
    lock = std::make_unique<WriteLock>(prefs->path());
  };
  // A report that no line expects fails the script, even though "pref int n 1" itself is a valid
  // line.
  auto unexpected = test::runScript({"pref int n 1"}, {}, lockPrefs);
  // Gives up the lock and closes the extra connection before the next session sets up its own.
  lock.reset();
  EXPECT_FALSE(unexpected.passed);
  EXPECT_TRUE(contains(unexpected.output, "engine: preferences: \"n\" was not saved")) << unexpected.output;

  // The same failure passes once the script expects the report, and the key must not exist
  // afterwards.
  auto expected = test::runScript(
      {"pref int n 1", "expect diagnostic contains \"\\\"n\\\" was not saved\"", "expect pref.n !exists"}, {},
      lockPrefs);
  lock.reset();
  EXPECT_TRUE(expected.passed) << expected.output;
}

}  // namespace
}  // namespace dolvik
