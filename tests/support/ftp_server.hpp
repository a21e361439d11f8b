#pragma once
// The test FTP(S) server (tests/integration/ftp_server.py, pyftpdlib under /usr/bin/python3) as
// a child process, for the integration tests and the upload benchmark.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_app.hpp"

extern char** environ;

namespace dolvik::test {

namespace ftpserver_detail {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
}  // namespace ftpserver_detail

using namespace ftpserver_detail;

inline constexpr const char* kPython = "/usr/bin/python3";

inline std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));  // NOLINT: posix_spawn's signature
  v.push_back(nullptr);
  return v;
}

// Runs a program found on PATH with its output discarded; its exit status, or -1.
inline int runQuietly(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto argv = argvOf(args);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why the FTP tests cannot run here, or "" when they can.
inline std::string missingPrerequisite() {
  if (access(kPython, X_OK) != 0) return std::string(kPython) + " is missing";
  if (runQuietly({kPython, "-c", "import pyftpdlib, OpenSSL"}) != 0)
    return std::string(kPython) + " lacks pyftpdlib or OpenSSL (python3-pyftpdlib, python3-openssl)";
  if (runQuietly({"openssl", "version"}) != 0) return "openssl is missing";
  return {};
}

// A self-signed certificate for 127.0.0.1; false when openssl fails.
inline bool makeCertificate(const fs::path& cert, const fs::path& key) {
  return runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                     "subjectAltName=IP:127.0.0.1"}) == 0;
}

// The test server as a child process, with what it reports on its standard output.
class FtpServer {
 public:
  struct Config {
    bool tls = true;
    fs::path root;
    fs::path cert;
    fs::path key;
    fs::path errorLog;
    std::vector<std::string> readOnly;
    long readLimit = 0;     // bytes a second the server reads from an upload; 0: no limit
    double replyDelay = 0;  // seconds the final reply of a transfer comes late
    std::string user = "shop";
    std::string password;
  };

  FtpServer() = default;
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;
  ~FtpServer() { stop(); }

  // "" once it listens, else why it did not start.
  std::string start(const Config& c) {
    std::vector<std::string> args = {
        kPython,      (fs::path(DOLVIK_SOURCE_DIR) / "tests/integration/ftp_server.py").string(),
        "--root",     c.root.string(),
        "--user",     c.user,
        "--password", c.password,
        "--tls",      c.tls ? "required" : "off"};
    if (c.tls) args.insert(args.end(), {"--cert", c.cert.string(), "--key", c.key.string()});
    for (const auto& f : c.readOnly) args.insert(args.end(), {"--read-only", f});
    args.insert(args.end(), {"--read-limit", std::to_string(c.readLimit)});
    args.insert(args.end(), {"--reply-delay", std::to_string(c.replyDelay)});
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return "no pipe";
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return "no pipe";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, c.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto argv = argvOf(args);
    int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      pid_ = -1;
      close(in[1]);
      close(out[0]);
      return "cannot start " + std::string(kPython);
    }
    stdin_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { readLines(fd); });
    std::unique_lock lock(m_);
    cv_.wait_for(lock, 20s, [&] { return port_ != 0 || ended_; });
    if (port_ != 0) return {};
    lock.unlock();
    stop();
    return "the FTP server did not start: " + readFile(c.errorLog);
  }

  void stop() {
    if (stdin_ >= 0) close(stdin_);  // it exits when its input closes, even if we die first
    stdin_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  // The waits below guard against hanging, they are no speed checks; each says whether its
  // condition came.
  bool waitUntilSeen() const {  // a connection was reported
    return waitFor([&] { return mostOpen_ >= 1; });
  }
  bool waitUntilOpen(int n) const {  // n connections open at once
    return waitFor([&] { return open_ >= n; });
  }
  bool waitUntilClosed() const {  // a connection was reported, and none is left open
    return waitFor([&] { return mostOpen_ >= 1 && open_ == 0; });
  }

 private:
  bool waitFor(const std::function<bool()>& pred) const {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 10s, pred);
  }

  void readLines(int fd) {
    std::string pending;
    char buf[512];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        std::lock_guard lock(m_);
        if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
        if (line.rfind("open ", 0) == 0) {
          open_ = std::stoi(line.substr(5));
          mostOpen_ = std::max(mostOpen_, open_);
        }
        cv_.notify_all();
      }
    }
    close(fd);
    std::lock_guard lock(m_);
    ended_ = true;
    cv_.notify_all();
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::thread reader_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  int port_ = 0;
  int open_ = 0;
  int mostOpen_ = 0;
  bool ended_ = false;
};

}  // namespace dolvik::test
