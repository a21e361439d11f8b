// A writer process killed with SIGKILL in the middle of a burst of preference writes loses
// none that it had acknowledged, and leaves files that open and pass SQLite's integrity check.
//
// The writer is a program of its own (dolvik_pref_writer, next to this test's binary, or
// named by $DOLVIK_PREF_WRITER), started with posix_spawn: no fork of this multithreaded
// process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "integration/pref_writer/pref_writer.hpp"
#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "support/test_app.hpp"

extern char** environ;

namespace dolvik {
namespace {

namespace fs = std::filesystem;
using killtest::kindOf;
using killtest::WriteKind;
using killtest::writeNumber;

fs::path writerProgram() {
  if (const char* env = std::getenv("DOLVIK_PREF_WRITER"); env && *env) return env;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "dolvik_pref_writer";
}

// A running writer and the read end of its acknowledgements.
class Writer {
 public:
  Writer(const fs::path& program, const fs::path& prefs, const fs::path& credentials, int run) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    readEnd_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string programText = program.string(), prefsText = prefs.string(),
                      credentialsText = credentials.string(), runText = std::to_string(run);
    std::vector<char*> argv = {const_cast<char*>(programText.c_str()), const_cast<char*>(prefsText.c_str()),
                               const_cast<char*>(credentialsText.c_str()), const_cast<char*>(runText.c_str()), nullptr};
    int rc = posix_spawn(&pid_, programText.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(readEnd_);
      throw std::runtime_error("cannot start " + programText + ": " + std::strerror(rc));
    }
  }
  ~Writer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(readEnd_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The next acknowledged write, or nullopt once the writer's output has ended.
  std::optional<long long> next() {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        long long n = std::stoll(buffer_.substr(0, nl));
        buffer_.erase(0, nl + 1);
        return n;
      }
      char chunk[256];
      ssize_t got = ::read(readEnd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Kills it at once; returns how it ended.
  int kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int readEnd_ = -1;
  std::string buffer_;
};

std::string integrityOf(const fs::path& db) {
  sqlite3* conn = nullptr;
  std::string result;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    result = std::string("cannot open: ") + sqlite3_errmsg(conn);
  } else {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
      result = sqlite3_errmsg(conn);
    }
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      if (!result.empty()) result += "; ";
      result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(conn);
  return result;
}

std::string show(const std::optional<SqlitePreferenceStore::Stored>& v) {
  if (!v) return "absent";
  if (const auto* i = std::get_if<std::int32_t>(&*v)) return "int " + std::to_string(*i);
  if (const auto* f = std::get_if<float>(&*v)) return "float " + std::to_string(*f);
  return "text of " + std::to_string(std::get<std::string>(*v).size()) + " bytes";
}

struct WriterRun {
  int run;
  long long lastAck;  // -1: none
};

// Checks every acknowledged write of the runs so far. `password` is the value it had before
// the last run; it is updated to the value found.
void checkRuns(const SqlitePreferenceStore& prefs, const std::vector<WriterRun>& runs,
               std::optional<std::string>& password) {
  for (const auto& [run, lastAck] : runs) {
    SCOPED_TRACE("run " + std::to_string(run) + ", last acknowledged write " + std::to_string(lastAck));
    std::optional<std::int32_t> counter;
    for (long long n = 0; n <= lastAck; ++n) {
      const auto w = writeNumber(run, n);
      if (kindOf(n) == WriteKind::Counter) counter = std::get<std::int32_t>(w.value);
      if (kindOf(n) != WriteKind::Own) continue;
      auto got = prefs.stored(w.key);
      ASSERT_TRUE(got == std::optional(w.value)) << "write " << n << " (" << w.key << "): " << show(got);
    }
    // The write in flight at the kill either landed whole or not at all.
    const long long inFlight = lastAck + 1;
    const auto next = writeNumber(run, inFlight);
    if (kindOf(inFlight) == WriteKind::Own) {
      auto got = prefs.stored(next.key);
      EXPECT_TRUE(!got || *got == next.value) << "write " << inFlight << ": " << show(got);
    }
    auto gotCounter = prefs.stored("counter." + std::to_string(run));
    const bool counterIsPrevious = gotCounter == (counter ? std::optional(SqlitePreferenceStore::Stored(*counter))
                                                          : std::optional<SqlitePreferenceStore::Stored>());
    const bool counterIsInFlight = kindOf(inFlight) == WriteKind::Counter && gotCounter == std::optional(next.value);
    EXPECT_TRUE(counterIsPrevious || counterIsInFlight) << "counter: " << show(gotCounter);
  }

  // The password of the last run: its last acknowledged one, or the one before the run (when
  // it acknowledged none), or the one in flight.
  const auto& [run, lastAck] = runs.back();
  std::optional<std::string> want = password;
  for (long long n = 0; n <= lastAck; ++n) {
    if (kindOf(n) == WriteKind::Password) want = std::get<std::string>(writeNumber(run, n).value);
  }
  std::optional<std::string> got;
  if (prefs.hasKey("password")) got = prefs.getString("password");
  const bool inFlight =
      kindOf(lastAck + 1) == WriteKind::Password && got == std::get<std::string>(writeNumber(run, lastAck + 1).value);
  EXPECT_TRUE(got == want || inFlight) << "password: " << got.value_or("absent") << " instead of "
                                       << want.value_or("absent");
  password = got;
}

TEST(StorageKill, EveryAcknowledgedWriteSurvivesASigkillAndTheFilesStayIntact) {
  const fs::path program = writerProgram();
  ASSERT_TRUE(fs::exists(program)) << program << " is missing: build the dolvik_pref_writer target";
  test::TempDir dir;
  const fs::path prefsFile = dir.path() / "preferences.sqlite";
  const fs::path credentialFile = dir.path() / "credentials.json";

  // Kill points in acknowledged writes: before the first one (the kill may catch the file's
  // creation), then ever further into the burst. The same files carry over from run to run,
  // so later runs also start from files a kill left behind.
  const std::vector<long long> killAfter = {0, 1, 9, 40, 150, 333, 24, 7};
  std::vector<WriterRun> runs;
  std::optional<std::string> password;
  for (std::size_t r = 0; r < killAfter.size(); ++r) {
    const int run = static_cast<int>(r);
    SCOPED_TRACE("kill after " + std::to_string(killAfter[r]) + " writes");
    long long lastAck = -1;
    {
      Writer writer(program, prefsFile, credentialFile, run);
      for (long long seen = 0; seen < killAfter[r]; ++seen) {
        auto n = writer.next();
        ASSERT_TRUE(n.has_value()) << "the writer stopped on its own after " << seen << " writes";
        ASSERT_EQ(*n, lastAck + 1);
        lastAck = *n;
      }
      const int status = writer.kill();
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      // Acknowledgements already in the pipe were writes that had returned: they count too.
      while (auto n = writer.next()) {
        ASSERT_EQ(*n, lastAck + 1);
        lastAck = *n;
      }
    }
    runs.push_back({run, lastAck});

    if (fs::exists(prefsFile)) {
      EXPECT_EQ(integrityOf(prefsFile), "ok");
    }
    std::shared_ptr<FileCredentialStore> credentials;
    ASSERT_NO_THROW(credentials = std::make_shared<FileCredentialStore>(credentialFile));
    std::unique_ptr<SqlitePreferenceStore> prefs;
    ASSERT_NO_THROW(prefs = std::make_unique<SqlitePreferenceStore>(prefsFile, credentials));
    checkRuns(*prefs, runs, password);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace dolvik
