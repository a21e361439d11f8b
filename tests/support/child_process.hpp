#pragma once
// A program started by a test with pipes on its standard input and output and its standard
// error in a file, for tests that run the project's own programs (the account server, the demo).

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace dolvik::test {

struct Child {
  pid_t pid = -1;  // -1 when it could not be started
  int in = -1;     // its standard input
  int out = -1;    // its standard output
};

inline Child spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& errFile) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return {};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  Child child;
  if (::posix_spawn(&child.pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  child.in = in[1];
  child.out = out[0];
  return child;
}

// Ends its standard input, so that a program reading it to the end goes on.
inline void closeInput(Child& child) {
  if (child.in >= 0) ::close(child.in);
  child.in = -1;
}

// One line without its end, or nothing at the end of the output. The limit only keeps a
// broken program from hanging the run.
inline std::optional<std::string> readLine(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// Everything up to the end of the output, within the limit.
inline std::string readAll(int fd, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The exit code, or 128 + the signal that ended it.
inline int waitFor(Child& child) {
  closeInput(child);
  int status = 0;
  if (::waitpid(child.pid, &status, 0) != child.pid) return -1;
  if (child.out >= 0) ::close(child.out);
  child.out = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace dolvik::test
