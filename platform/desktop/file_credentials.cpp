/*
 * Keeps named secrets in memory, backed by a file holding one JSON object. The constructor clears
 * the leftovers of dead writers, checks the file it has opened and loads it; lookups are then
 * answered from memory alone. A change is made on a copy of the map, which save() writes to a
 * temporary file and renames over the real one. Only after that does the copy become the current
 * map, so a failed write leaves the secrets in memory as they were.
 */
#include "platform/desktop/file_credentials.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

namespace dolvik {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::string systemError(int err) { return std::generic_category().message(err); }

// Wipes a buffer that held secrets before its memory goes back to the allocator.
void wipe(std::string& s) {
  // explicit_bzero() because a compiler may drop a plain memset() on memory that is not read
  // again.
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

// Owns one descriptor and closes it on leaving scope, also when the constructor below throws. A
// negative number means nothing is owned. Copying is disabled because two owners would close the
// same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports the result (a failed close may mean lost data).
  int close() {
    int r = ::close(fd_);
    // Cleared whatever the result, so that the destructor does not close a number that may by then
    // belong to another file.
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// write() may take fewer bytes than asked, so the loop goes on from where it stopped and repeats a
// call interrupted by a signal.
bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string temporaryPrefix(const std::filesystem::path& path) { return path.filename().string() + ".tmp-"; }

}  // namespace

FileCredentialStore::FileCredentialStore(std::filesystem::path path) : path_(std::move(path)) {
  const std::string where = path_.string();
  if (path_.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) throw CredentialStoreError(where + ": cannot create its folder: " + ec.message());
  }
  removeStaleTemporaries();

  // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps a FIFO from blocking
  // the open. The checks below use this descriptor, not the path, so they concern the very file
  // that is read.
  Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    // No file yet is the normal first start: the store begins empty, and the first save creates
    // the file.
    if (errno == ENOENT) return;
    if (errno == ELOOP) throw CredentialStoreError(where + ": the credential file is a symbolic link; refused");
    throw CredentialStoreError(where + ": cannot open the credential file: " + systemError(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw CredentialStoreError(where + ": " + systemError(errno));
  if (!S_ISREG(st.st_mode)) throw CredentialStoreError(where + ": the credential file is not a regular file");
  if (st.st_uid != ::geteuid()) throw CredentialStoreError(where + ": the credential file belongs to another user");
  // Any permission for group or others counts: 0644 has 0044 set here and is narrowed to 0600,
  // while 0600 passes untouched.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    if (::fchmod(fd.get(), kOwnerOnly) != 0) {
      throw CredentialStoreError(
          where + ": the credential file is readable by others and cannot be restricted: " + systemError(errno));
    }
    tightened_ = true;
  }

  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because the calls that follow may change errno.
      int err = errno;
      wipe(text);
      explicit_bzero(buf, sizeof buf);
      throw CredentialStoreError(where + ": cannot read the credential file: " + systemError(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  explicit_bzero(buf, sizeof buf);

  // Errors name the byte only: the parser's own message would quote the secrets around it.
  nlohmann::json doc;
  try {
    // An empty file is not valid JSON and is reported as damaged; a store without secrets is "{}".
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    wipe(text);
    throw CredentialStoreError(where + ": the credential file is damaged (at byte " + std::to_string(e.byte) + ")");
  } catch (const nlohmann::json::exception&) {
    wipe(text);
    throw CredentialStoreError(where + ": the credential file is damaged (a number out of range)");
  }
  wipe(text);
  if (!doc.is_object()) throw CredentialStoreError(where + ": the credential file is not a JSON object");
  for (auto& [key, value] : doc.items()) {
    if (!value.is_string()) throw CredentialStoreError(where + ": the credential \"" + key + "\" is not a text");
    secrets_.emplace(key, value.get<std::string>());
    // The parsed document holds its own copy of the secret, so that one is overwritten once the
    // map has taken its value.
    wipe(value.get_ref<std::string&>());
  }
}

std::optional<std::string> FileCredentialStore::get(std::string_view key) const {
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool FileCredentialStore::set(std::string_view key, std::string_view value) {
  auto it = secrets_.find(key);
  // An unchanged value succeeds without touching the disk.
  if (it != secrets_.end() && it->second == value) return true;
  Secrets next = secrets_;
  next.insert_or_assign(std::string(key), std::string(value));
  bool ok = save(next);
  if (ok) secrets_.swap(next);
  // After a successful swap `next` holds the former secrets, after a failed save the rejected
  // ones; either way its values are overwritten before they are freed.
  for (auto& [k, v] : next) wipe(v);
  return ok;
}

bool FileCredentialStore::erase(std::string_view key) {
  auto it = secrets_.find(key);
  // Erasing an absent key is a success and writes nothing.
  if (it == secrets_.end()) return true;
  Secrets next = secrets_;
  next.erase(std::string(key));
  bool ok = save(next);
  if (ok) secrets_.swap(next);
  for (auto& [k, v] : next) wipe(v);
  return ok;
}

bool FileCredentialStore::save(const Secrets& secrets) {
  const std::string where = path_.string();
  std::string text;
  try {
    // dump() checks the encoding and throws on text that is not UTF-8, so this is caught before
    // any file is created.
    text = nlohmann::json(secrets).dump();
  } catch (const nlohmann::json::type_error&) {
    lastError_ = where + ": a credential is not valid UTF-8 text; nothing was written";
    return false;
  }
  text += '\n';

  // One name per process: two processes never write the same temporary file, and a leftover
  // of a dead one is recognised by its number.
  const std::filesystem::path tmp = path_.parent_path() / (temporaryPrefix(path_) + std::to_string(::getpid()));
  // Callers pass errno as an argument, so it is read before wipe() and unlink() can change it.
  auto fail = [&](const std::string& what, int err) {
    wipe(text);
    ::unlink(tmp.c_str());
    lastError_ = where + ": " + what + ": " + systemError(err);
    return false;
  };
  // O_EXCL refuses a name that already exists, and creating with the owner-only mode means the
  // secrets are at no time in a file with wider permissions.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  int raw = ::open(tmp.c_str(), flags, kOwnerOnly);
  if (raw < 0 && errno == EEXIST) {
    // Our own leftover (a write that died half-way in this process, or an earlier process
    // with the same number): never reuse it, start afresh.
    if (::unlink(tmp.c_str()) == 0) raw = ::open(tmp.c_str(), flags, kOwnerOnly);
  }
  if (raw < 0) {
    int err = errno;
    wipe(text);
    lastError_ = where + ": cannot create a temporary credential file: " + systemError(err);
    return false;
  }
  Fd fd(raw);
  if (!writeAll(fd.get(), text)) return fail("cannot write the credential file", errno);
  // The data must be on disk before the rename; otherwise a crash could leave the real name
  // pointing at incomplete content.
  if (::fsync(fd.get()) != 0) return fail("cannot sync the credential file", errno);
  if (fd.close() != 0) return fail("cannot close the credential file", errno);
  wipe(text);
  // The temporary file lies in the same folder, so the rename replaces the old file in one step
  // and readers see either the old content or the new.
  if (::rename(tmp.c_str(), path_.c_str()) != 0) return fail("cannot replace the credential file", errno);

  // The rename is only durable once the folder's entry is on disk. When that sync fails the
  // new file is nevertheless the one every reader sees, so the write counts as done.
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) {
    // This message comes with a true result, so the return value, not lastError_, tells whether
    // the write took effect.
    lastError_ = where + ": the folder could not be synced after the write: " + systemError(errno);
  } else {
    lastError_.clear();
  }
  return true;
}

void FileCredentialStore::removeStaleTemporaries() const {
  const std::string prefix = temporaryPrefix(path_);
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  // Errors while listing the folder just end the loop: the cleanup is optional and must not keep
  // the store from opening.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // The name is longer than the prefix, so there is at least one digit, and nine digits at most
    // (999999999) fit a 32-bit pid_t; std::stol() therefore cannot throw.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    // Only a dead writer's file: a live one may be half-way through its write.
    if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

}  // namespace dolvik
