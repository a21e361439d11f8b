#include "platform/desktop/desktop_url_opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/services/services.hpp"

extern char** environ;

namespace dolvik {

namespace {

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&fa_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&fa_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

}  // namespace

DesktopUrlOpener::DesktopUrlOpener(std::string program) : program_(std::move(program)) {}

// Children still running are left alone: they are the user's browser or mail client now, and
// whatever remains of them is collected when the app exits.
DesktopUrlOpener::~DesktopUrlOpener() { reap(); }

bool DesktopUrlOpener::open(const std::string& url) {
  reap();
  if (!allowed(url) || program_.empty()) return false;

  FileActions actions;
  if (!actions.ok()) return false;
  // The opener must not write into the app's output nor read what is meant for the app.
  if (posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
      posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
    return false;
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nor inherit the app's sockets and files.
  if (posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0) return false;
#endif

  SpawnAttributes attributes;
  if (!attributes.ok()) return false;
  // Signals the app blocks or ignores (SIGPIPE, typically) are the opener's to handle.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
      posix_spawnattr_setsigdefault(attributes.get(), &all) != 0 ||
      posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0) {
    return false;
  }

  // The address is one argument of its own: no shell, so nothing in it is interpreted.
  std::string arg0 = program_, arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program_.c_str(), actions.get(), attributes.get(), argv, environ) != 0) return false;
  children_.push_back(pid);
  return true;
}

void DesktopUrlOpener::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    pid_t r = 0;
    do {
      r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Gone (or not ours any more, ECHILD): nothing left to wait for.
    return r != 0;
  });
}

std::shared_ptr<DesktopUrlOpener> provideDesktopUrlOpener(Services& services, std::string program) {
  auto opener = std::make_shared<DesktopUrlOpener>(std::move(program));
  services.provide<UrlOpener>(opener);
  services.provide<DesktopUrlOpener>(opener);
  services.addPump([weak = std::weak_ptr<DesktopUrlOpener>(opener)] {
    if (auto o = weak.lock()) o->reap();
  });
  return opener;
}

}  // namespace dolvik
