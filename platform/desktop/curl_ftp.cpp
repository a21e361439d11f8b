#include "platform/desktop/curl_ftp.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

#include "platform/services/services.hpp"

namespace dolvik {

namespace {

void initCurlOnce() {
  // libcurl wants curl_global_init once per process before any other call, and never
  // concurrently with one; a function-local static gives exactly that.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

long millis(double seconds) { return seconds <= 0 ? 0L : static_cast<long>(seconds * 1000.0 + 0.5); }

std::string percentEncoded(std::string_view s, bool upper) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  const char* hex = upper ? kUpper : kLower;
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void replaceAll(std::string& text, const std::string& what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// A reply line as a server writes it: three digits, then a space for the last line of a reply.
bool isFinalReply(std::string_view line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
         line[3] == ' ';
}

}  // namespace

std::string redactSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  constexpr std::string_view kMask = "***";
  replaceAll(text, std::string(secret), kMask);
  replaceAll(text, percentEncoded(secret, true), kMask);
  replaceAll(text, percentEncoded(secret, false), kMask);
  return text;
}

// ------------------------------------------------------------------ one transfer

namespace {

using Clock = std::chrono::steady_clock;

// Bytes the kernel still holds for a socket, sent or not, that the peer has not acknowledged;
// 0 where the system cannot tell.
std::uint64_t unacknowledged(curl_socket_t s) {
#if defined(__linux__)
  int n = 0;
  if (s != CURL_SOCKET_BAD && ioctl(s, SIOCOUTQ, &n) == 0 && n > 0) return static_cast<std::uint64_t>(n);
#else
  (void)s;
#endif
  return 0;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// One upload. Two threads share it: the caller's (the main thread) and the transport's worker.
// What the caller hands over (`input`, `finishing`, `aborting`) and what it reads back (`sent`,
// the outcome) go through `m` or atomics; the rest belongs to the worker alone.
struct Transfer {
  // ---- the worker's ----
  CURL* easy = nullptr;
  std::string password;  // kept only to mask it in error texts; read and cleared under `m`
  std::uint64_t declared = 0;
  std::uint64_t given = 0;   // returned by the read callback
  std::uint64_t handed = 0;  // sent by libcurl
  std::vector<std::uint8_t> buffer;
  std::size_t readPos = 0;
  std::unique_ptr<std::FILE, FileCloser> file;  // a file upload reads from here
  // The socket opened last: once the upload runs, its data connection.
  curl_socket_t socket = CURL_SOCKET_BAD;
  bool paused = false;  // the read callback asked libcurl to wait
  bool quitting = false;
  bool ended = false;  // finished, failed or removed
  std::string lastReply;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // ---- shared ----
  std::mutex m;
  std::vector<std::uint8_t> input;  // written by the caller, not yet taken by the worker
  std::uint64_t written = 0;
  bool finishing = false;
  bool aborting = false;
  std::string abortWhy;
  std::string error;
  std::string reply;
  std::atomic<std::uint64_t> sent{0};  // acknowledged by the server's side
  std::atomic<bool> done{false};       // set last, once the outcome above is final
  std::atomic<bool> failed{false};
  // The client's count of unfinished uploads, while this one is counted in it.
  std::shared_ptr<std::atomic<std::size_t>> unfinished;

  // The outcome, published to the caller's thread.
  void conclude(bool failure, std::string why) {
    std::shared_ptr<std::atomic<std::size_t>> counted;
    {
      std::lock_guard lock(m);
      if (done.load()) return;
      if (failure) error = redactSecret(std::move(why), password);
      reply = lastReply;
      counted = std::move(unfinished);
    }
    failed.store(failure);
    if (counted) counted->fetch_sub(1);
    done.store(true);
  }
};

// libcurl ends a transfer as soon as it has the declared number of bytes. A buffered upload
// pauses while the caller has not written the next bytes, and ends only once finish() came.
std::size_t readBytes(char* out, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t room = size * count;
  if (t.file) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, t.declared - t.given));
    if (want == 0) return 0;
    const std::size_t n = std::fread(out, 1, want, t.file.get());
    if (n == 0) return CURL_READFUNC_ABORT;  // the file is shorter than it was
    t.given += n;
    return n;
  }
  std::size_t n = std::min(room, t.buffer.size() - t.readPos);
  if (n == 0) {
    bool finishing = false;
    {
      std::lock_guard lock(t.m);
      finishing = t.finishing;
    }
    if (finishing && t.given == t.declared) return 0;  // end of data
    t.paused = true;
    return CURL_READFUNC_PAUSE;
  }
  std::memcpy(out, t.buffer.data() + t.readPos, n);
  t.readPos += n;
  t.given += n;
  if (t.readPos == t.buffer.size()) {
    t.buffer.clear();
    t.readPos = 0;
  }
  return n;
}

int progressed(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& t = *static_cast<Transfer*>(user);
  t.handed = std::max(t.handed, static_cast<std::uint64_t>(uploaded));
  return 0;
}

int opened(void* user, curl_socket_t socket, curlsocktype) {
  static_cast<Transfer*>(user)->socket = socket;
  return CURL_SOCKOPT_OK;
}

// The server's replies arrive here as incoming "headers"; outgoing ones are our commands,
// read only to notice QUIT (and never kept: one of them carries the password).
int traced(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_OUT) {
    if (size >= 4 && std::memcmp(data, "QUIT", 4) == 0) t.quitting = true;
  } else if (type == CURLINFO_HEADER_IN && !t.quitting) {
    std::string_view line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (isFinalReply(line)) t.lastReply = std::string(line);
  }
  return 0;
}

std::string describe(const Transfer& t, CURLcode code) {
  std::string text = t.errorBuffer[0] != '\0' ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const bool serverRefused = !t.lastReply.empty() && (t.lastReply[0] == '4' || t.lastReply[0] == '5');
  if (serverRefused && text.find(t.lastReply) == std::string::npos) text += " (server: " + t.lastReply + ")";
  return text;
}

}  // namespace

// ------------------------------------------------------------------ the client's core

namespace detail {

// The multi handle lives on a worker thread of its own, which waits on the network and runs
// every transfer: libcurl reads an upload's final reply, and says QUIT, inside the call that
// completes it, waiting as long as the server takes to answer, and that must never be a frame.
struct CurlFtpCore {
  CURLM* multi = nullptr;
  bool allowPlain = false;
  CurlFtpClient::Options options;

  std::mutex m;  // incoming, stopping
  std::vector<std::shared_ptr<Transfer>> incoming;
  bool stopping = false;
  std::shared_ptr<std::atomic<std::size_t>> unfinished = std::make_shared<std::atomic<std::size_t>>(0);
  std::vector<std::shared_ptr<Transfer>> active;  // the worker's
  std::thread worker;

  CurlFtpCore(bool plain, CurlFtpClient::Options opts) : allowPlain(plain), options(std::move(opts)) {
    initCurlOnce();
    multi = curl_multi_init();
    if (multi) worker = std::thread([this] { run(); });
  }
  ~CurlFtpCore() {
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    wake();
    if (worker.joinable()) worker.join();
    for (auto& t : incoming) end(*t, "the FTP client was closed");
    for (const auto& t : std::vector(active)) end(*t, "the FTP client was closed");
    if (multi) curl_multi_cleanup(multi);
  }
  CurlFtpCore(const CurlFtpCore&) = delete;
  CurlFtpCore& operator=(const CurlFtpCore&) = delete;

  void wake() const {
    if (multi) curl_multi_wakeup(multi);
  }

  void add(std::shared_ptr<Transfer> t) {
    unfinished->fetch_add(1);
    {
      std::lock_guard lock(t->m);
      t->unfinished = unfinished;
    }
    {
      std::lock_guard lock(m);
      incoming.push_back(std::move(t));
    }
    wake();
  }

  // Removing a transfer that has not completed makes libcurl drop its connection at once.
  void release(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    t.file.reset();
    std::erase_if(active, [&](const std::shared_ptr<Transfer>& p) { return p.get() == &t; });
    std::vector<std::uint8_t>().swap(t.buffer);
    t.readPos = 0;
    t.ended = true;
  }

  void end(Transfer& t, std::string why) {
    release(t);
    t.conclude(true, std::move(why));
    std::lock_guard lock(t.m);  // the caller's thread may be masking an error text with it
    std::fill(t.password.begin(), t.password.end(), '\0');
    t.password.clear();
  }

  void completed(Transfer& t, CURLcode code) {
    curl_off_t uploaded = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK && uploaded >= 0) {
      t.handed = std::max(t.handed, static_cast<std::uint64_t>(uploaded));
    }
    if (code == CURLE_OK) {
      t.sent.store(t.handed);  // the server confirmed the whole file
      release(t);
      t.conclude(false, {});
      std::lock_guard lock(t.m);
      std::fill(t.password.begin(), t.password.end(), '\0');
      t.password.clear();
    } else {
      std::string why = describe(t, code);
      end(t, std::move(why));
    }
  }

  bool configure(Transfer& t, const std::string& url, const FtpAccount& account) const {
    CURL* e = t.easy;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "ftp");
    set(CURLOPT_USERNAME, account.user.c_str());
    set(CURLOPT_PASSWORD, account.password.c_str());
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.declared));
    set(CURLOPT_TRANSFERTEXT, 0L);                            // type I
    set(CURLOPT_FTPPORT, static_cast<const char*>(nullptr));  // passive
    set(CURLOPT_FTP_SKIP_PASV_IP, 1L);                        // data connections go to the host we logged in to
    set(CURLOPT_READFUNCTION, &readBytes);
    set(CURLOPT_READDATA, static_cast<void*>(&t));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &progressed);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
    set(CURLOPT_SOCKOPTFUNCTION, &opened);
    set(CURLOPT_SOCKOPTDATA, static_cast<void*>(&t));
    set(CURLOPT_VERBOSE, 1L);  // feeds the trace below, nothing is printed
    set(CURLOPT_DEBUGFUNCTION, &traced);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(&t));
    set(CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Plain FTP sends the password in the clear, so it is a deliberate per-deployment choice
    // (CURLUSESSL_NONE), not a fallback: "try TLS" would silently go plain whenever AUTH TLS
    // is refused, including by someone in the middle.
    set(CURLOPT_USE_SSL, allowPlain ? static_cast<long>(CURLUSESSL_NONE) : static_cast<long>(CURLUSESSL_ALL));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) set(CURLOPT_CAINFO, options.caFile.c_str());
    // The control connection is silent during a long data transfer; keep-alive probes keep
    // NAT routers from dropping it.
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, 30L);
    set(CURLOPT_TCP_KEEPINTVL, 15L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, millis(options.connectTimeoutSeconds));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, millis(options.responseTimeoutSeconds) / 1000L));
    // A transfer that has bytes to send but moves none for this long fails; one paused for the
    // caller's bytes moves none either, so the limit applies to file uploads alone.
    if (options.stallSeconds > 0 && t.file) {
      set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      set(CURLOPT_LOW_SPEED_TIME, std::max(1L, millis(options.stallSeconds) / 1000L));
    }
    set(CURLOPT_PRIVATE, static_cast<void*>(&t));
    return ok;
  }

  // What the server's side has acknowledged: what libcurl took, less what the kernel still
  // holds (in TLS counted in encrypted bytes, so slightly under, never over).
  static void account(Transfer& t) {
    if (t.handed == 0) return;
    const std::uint64_t acked = t.handed - std::min(t.handed, unacknowledged(t.socket));
    if (acked > t.sent.load()) t.sent.store(acked);
  }

  // What the caller asked for since the last round: new transfers, bytes, finish, abort.
  void takeRequests() {
    std::vector<std::shared_ptr<Transfer>> added;
    {
      std::lock_guard lock(m);
      added.swap(incoming);
    }
    for (auto& t : added) {
      if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
        end(*t, "the FTP client could not start a transfer");
        continue;
      }
      active.push_back(std::move(t));
    }
    for (const auto& t : std::vector(active)) {
      bool resume = false;
      std::string abortWhy;
      bool aborting = false;
      {
        std::lock_guard lock(t->m);
        aborting = t->aborting;
        abortWhy = t->abortWhy;
        if (!t->input.empty()) {
          if (t->readPos > 0) {
            t->buffer.erase(t->buffer.begin(), t->buffer.begin() + static_cast<std::ptrdiff_t>(t->readPos));
            t->readPos = 0;
          }
          t->buffer.insert(t->buffer.end(), t->input.begin(), t->input.end());
          t->input.clear();
          resume = true;
        }
        resume = resume || t->finishing;
      }
      if (aborting) {
        end(*t, abortWhy);
      } else if (resume && t->paused) {
        t->paused = false;
        curl_easy_pause(t->easy, CURLPAUSE_CONT);
      }
    }
  }

  void run() {
    for (;;) {
      {
        std::lock_guard lock(m);
        if (stopping) return;
      }
      takeRequests();
      int running = 0;
      curl_multi_perform(multi, &running);
      for (const auto& t : active) account(*t);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        if (priv) completed(*static_cast<Transfer*>(priv), msg->data.result);
      }
      // Woken by the network, by the caller, or to look at the acknowledged bytes again.
      curl_multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 10, nullptr);
    }
  }
};

}  // namespace detail

// ------------------------------------------------------------------ the upload

namespace {

class CurlUpload final : public FtpUpload {
 public:
  CurlUpload(std::shared_ptr<Transfer> t, std::weak_ptr<detail::CurlFtpCore> core)
      : t_(std::move(t)), core_(std::move(core)) {}
  ~CurlUpload() override {
    if (!t_->done.load()) giveUp("the upload was dropped");
  }
  CurlUpload(const CurlUpload&) = delete;
  CurlUpload& operator=(const CurlUpload&) = delete;

  void write(std::span<const std::uint8_t> bytes) override {
    if (t_->done.load() || bytes.empty()) return;
    std::string overflow;
    {
      std::lock_guard lock(t_->m);
      if (t_->finishing || bytes.size() > t_->declared - t_->written) {
        overflow = std::to_string(t_->written + bytes.size()) + " bytes written for a declared size of " +
                   std::to_string(t_->declared);
      } else {
        t_->input.insert(t_->input.end(), bytes.begin(), bytes.end());
        t_->written += bytes.size();
      }
    }
    if (!overflow.empty()) {
      giveUp(std::move(overflow));
      return;
    }
    wake();
  }
  void finish() override {
    if (t_->done.load()) return;
    std::string shortBy;
    {
      std::lock_guard lock(t_->m);
      if (t_->finishing) return;
      if (t_->written < t_->declared) {
        shortBy =
            "finished after " + std::to_string(t_->written) + " of " + std::to_string(t_->declared) + " declared bytes";
      } else {
        t_->finishing = true;
      }
    }
    if (!shortBy.empty()) {
      giveUp(std::move(shortBy));
      return;
    }
    wake();
  }
  // Counts as failed, so that "done and not failed" always means the file was stored.
  void abort() override {
    if (!t_->done.load()) giveUp("the upload was aborted");
  }
  [[nodiscard]] bool done() const override { return t_->done.load(); }
  [[nodiscard]] bool failed() const override { return t_->failed.load(); }
  [[nodiscard]] std::string error() const override {
    if (!t_->done.load()) return {};
    std::lock_guard lock(t_->m);
    return t_->error;
  }
  [[nodiscard]] std::uint64_t bytesSent() const override { return t_->sent.load(); }
  [[nodiscard]] std::string response() const override {
    if (!t_->done.load()) return {};
    std::lock_guard lock(t_->m);
    return t_->reply;
  }

 private:
  void wake() {
    if (auto core = core_.lock()) core->wake();
  }
  // The caller sees the failure at once; the worker closes the connection at its next round.
  void giveUp(std::string why) {
    {
      std::lock_guard lock(t_->m);
      if (!t_->aborting) {
        t_->aborting = true;
        t_->abortWhy = why;
      }
    }
    t_->conclude(true, std::move(why));
    wake();
  }

  std::shared_ptr<Transfer> t_;
  std::weak_ptr<detail::CurlFtpCore> core_;
};

}  // namespace

// ------------------------------------------------------------------ the client

CurlFtpClient::CurlFtpClient(bool allowPlain, Options options)
    : core_(std::make_shared<detail::CurlFtpCore>(allowPlain, std::move(options))) {}

CurlFtpClient::~CurlFtpClient() = default;

namespace {

std::unique_ptr<FtpUpload> startUpload(const std::shared_ptr<detail::CurlFtpCore>& core, std::shared_ptr<Transfer> t,
                                       const std::string& url, const FtpAccount& account) {
  auto upload = std::make_unique<CurlUpload>(t, core);
  if (!core->multi) {
    t->conclude(true, "the FTP client could not start");
    return upload;
  }
  t->easy = curl_easy_init();
  if (!t->easy) {
    t->conclude(true, "the FTP client could not start a transfer");
    return upload;
  }
  if (!core->configure(*t, url, account)) {
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    t->conclude(true, "this libcurl cannot do what the upload needs (FTP with TLS)");
    return upload;
  }
  core->add(std::move(t));
  return upload;
}

}  // namespace

std::unique_ptr<FtpUpload> CurlFtpClient::store(const std::string& url, const FtpAccount& account,
                                                std::uint64_t declaredSize) {
  auto t = std::make_shared<Transfer>();
  t->password = account.password;
  t->declared = declaredSize;
  return startUpload(core_, std::move(t), url, account);
}

std::unique_ptr<FtpUpload> CurlFtpClient::storeFile(const std::string& url, const FtpAccount& account,
                                                    const std::filesystem::path& path, std::uint64_t size) {
  auto t = std::make_shared<Transfer>();
  t->password = account.password;
  t->declared = size;
  t->written = size;
  t->finishing = true;
  // Opened here, read on the worker: a missing file fails before anything is sent.
  t->file.reset(std::fopen(path.c_str(), "rbe"));
  if (!t->file) {
    auto upload = std::make_unique<CurlUpload>(t, core_);
    t->conclude(true, "cannot read " + path.string() + ": " + std::strerror(errno));
    return upload;
  }
  return startUpload(core_, std::move(t), url, account);
}

void CurlFtpClient::pump() {}

std::size_t CurlFtpClient::activeUploads() const { return core_->unfinished->load(); }

bool CurlFtpClient::allowsPlain() const { return core_->allowPlain; }

std::shared_ptr<CurlFtpClient> installCurlFtp(Services& services, bool allowPlain, CurlFtpClient::Options options) {
  auto client = std::make_shared<CurlFtpClient>(allowPlain, std::move(options));
  services.provide<FtpClient>(client);
  services.provide<CurlFtpClient>(client);
  services.addPump([weak = std::weak_ptr<CurlFtpClient>(client)] {
    if (auto c = weak.lock()) c->pump();
  });
  return client;
}

}  // namespace dolvik
