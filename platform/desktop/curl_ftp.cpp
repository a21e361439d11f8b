#include "platform/desktop/curl_ftp.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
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

struct Transfer {
  CURL* easy = nullptr;
  std::string password;  // kept only to mask it in error texts
  std::uint64_t declared = 0;
  std::uint64_t written = 0;
  std::uint64_t given = 0;   // returned by the read callback
  std::uint64_t handed = 0;  // sent by libcurl
  std::uint64_t sent = 0;    // acknowledged by the server's side
  std::vector<std::uint8_t> buffer;
  std::size_t readPos = 0;
  // The socket opened last: once the upload runs, its data connection.
  curl_socket_t socket = CURL_SOCKET_BAD;
  bool finishing = false;
  bool paused = false;    // the read callback asked libcurl to wait
  bool draining = false;  // ... for the bytes before the last to be acknowledged
  std::uint64_t drainLeft = 0;
  Clock::time_point drainMoved;
  bool quitting = false;
  bool done = false;
  bool failed = false;
  std::string error;
  std::string lastReply;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  void fail(std::string why) {
    done = true;
    failed = true;
    error = redactSecret(std::move(why), password);
  }
};

// libcurl ends a transfer as soon as it has the declared number of bytes, and then waits inside
// that pump for the server's final reply, which comes only once the rest of the file has
// crossed the network. So the last byte is held back until finish() and until the kernel's
// send queue has emptied (looked at each pump): the wait is then about one round trip.
std::size_t readBytes(char* out, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = std::min(size * count, t.buffer.size() - t.readPos);
  const bool completes = n > 0 && t.given + n == t.declared;
  if (completes && n > 1) {
    --n;
  } else if (completes && !(t.finishing && unacknowledged(t.socket) == 0)) {
    n = 0;
  }
  if (n == 0) {
    if (t.finishing && t.given == t.declared) return 0;  // end of data
    if (t.finishing && !t.draining) {
      t.draining = true;
      t.drainLeft = unacknowledged(t.socket);
      t.drainMoved = Clock::now();
    }
    t.paused = true;
    return CURL_READFUNC_PAUSE;
  }
  std::memcpy(out, t.buffer.data() + t.readPos, n);
  t.readPos += n;
  t.given += n;
  if (t.readPos == t.buffer.size()) {
    t.buffer.clear();
    t.readPos = 0;
  } else if (t.readPos >= (std::size_t{1} << 16) && t.readPos * 2 >= t.buffer.size()) {
    t.buffer.erase(t.buffer.begin(), t.buffer.begin() + static_cast<std::ptrdiff_t>(t.readPos));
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

struct CurlFtpCore {
  CURLM* multi = nullptr;
  bool allowPlain = false;
  CurlFtpClient::Options options;
  std::vector<std::shared_ptr<Transfer>> active;

  CurlFtpCore(bool plain, CurlFtpClient::Options opts) : allowPlain(plain), options(std::move(opts)) {
    initCurlOnce();
    multi = curl_multi_init();
  }
  ~CurlFtpCore() {
    for (const auto& t : std::vector(active)) end(*t, "the FTP client was closed");
    if (multi) curl_multi_cleanup(multi);
  }
  CurlFtpCore(const CurlFtpCore&) = delete;
  CurlFtpCore& operator=(const CurlFtpCore&) = delete;

  // Removing a transfer that has not completed makes libcurl drop its connection at once.
  void release(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    std::erase_if(active, [&](const std::shared_ptr<Transfer>& p) { return p.get() == &t; });
    std::vector<std::uint8_t>().swap(t.buffer);
    t.readPos = 0;
    std::fill(t.password.begin(), t.password.end(), '\0');  // error texts are final by now
    t.password.clear();
  }

  void end(Transfer& t, std::string why) {
    if (!t.done) t.fail(std::move(why));
    release(t);
  }

  void completed(Transfer& t, CURLcode code) {
    curl_off_t uploaded = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK && uploaded >= 0) {
      t.handed = std::max(t.handed, static_cast<std::uint64_t>(uploaded));
    }
    if (code == CURLE_OK) {
      t.sent = t.handed;  // the server confirmed the whole file
      t.done = true;
    } else {
      t.fail(describe(t, code));
    }
    release(t);
  }

  bool configure(Transfer& t, const std::string& url, const FtpAccount& account) {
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
    if (options.stallSeconds > 0) {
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
    t.sent = std::max(t.sent, t.handed - std::min(t.handed, unacknowledged(t.socket)));
  }

  void drain(Transfer& t) {
    const std::uint64_t left = unacknowledged(t.socket);
    if (left == 0) {
      t.paused = false;  // the next read gives the last byte
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    } else if (left < t.drainLeft) {
      t.drainLeft = left;
      t.drainMoved = Clock::now();
    } else if (options.stallSeconds > 0 &&
               Clock::now() - t.drainMoved > std::chrono::duration<double>(options.stallSeconds)) {
      end(t, "the server stopped taking data");
    }
  }

  void pump() {
    if (!multi) return;
    for (const auto& t : std::vector(active)) {
      if (t->draining && t->paused) drain(*t);
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    for (const auto& t : active) account(*t);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      void* priv = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &priv);
      if (priv) completed(*static_cast<Transfer*>(priv), m->data.result);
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
    if (!t_->done) giveUp("the upload was dropped");
  }
  CurlUpload(const CurlUpload&) = delete;
  CurlUpload& operator=(const CurlUpload&) = delete;

  void write(std::span<const std::uint8_t> bytes) override {
    if (t_->done || bytes.empty()) return;
    if (bytes.size() > t_->declared - t_->written) {
      giveUp(std::to_string(t_->written + bytes.size()) + " bytes written for a declared size of " +
             std::to_string(t_->declared));
      return;
    }
    t_->buffer.insert(t_->buffer.end(), bytes.begin(), bytes.end());
    t_->written += bytes.size();
    resume();
  }
  void finish() override {
    if (t_->done || t_->finishing) return;
    if (t_->written < t_->declared) {
      giveUp("finished after " + std::to_string(t_->written) + " of " + std::to_string(t_->declared) +
             " declared bytes");
      return;
    }
    t_->finishing = true;
    resume();
  }
  // Counts as failed, so that "done and not failed" always means the file was stored.
  void abort() override {
    if (!t_->done) giveUp("the upload was aborted");
  }
  [[nodiscard]] bool done() const override { return t_->done; }
  [[nodiscard]] bool failed() const override { return t_->failed; }
  [[nodiscard]] std::string error() const override { return t_->error; }
  [[nodiscard]] std::uint64_t bytesSent() const override { return t_->sent; }
  [[nodiscard]] std::string response() const override { return t_->lastReply; }

 private:
  void resume() {
    if (!t_->paused || !t_->easy) return;
    t_->paused = false;
    curl_easy_pause(t_->easy, CURLPAUSE_CONT);
  }
  void giveUp(std::string why) {
    if (auto core = core_.lock()) {
      core->end(*t_, std::move(why));
    } else {
      t_->fail(std::move(why));
    }
  }

  std::shared_ptr<Transfer> t_;
  std::weak_ptr<detail::CurlFtpCore> core_;
};

}  // namespace

// ------------------------------------------------------------------ the client

CurlFtpClient::CurlFtpClient(bool allowPlain, Options options)
    : core_(std::make_shared<detail::CurlFtpCore>(allowPlain, std::move(options))) {}

CurlFtpClient::~CurlFtpClient() = default;

std::unique_ptr<FtpUpload> CurlFtpClient::store(const std::string& url, const FtpAccount& account,
                                                std::uint64_t declaredSize) {
  auto t = std::make_shared<Transfer>();
  t->password = account.password;
  t->declared = declaredSize;
  auto upload = std::make_unique<CurlUpload>(t, core_);
  if (!core_->multi) {
    t->fail("the FTP client could not start");
    return upload;
  }
  t->easy = curl_easy_init();
  if (!t->easy) {
    t->fail("the FTP client could not start a transfer");
    return upload;
  }
  if (!core_->configure(*t, url, account)) {
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    t->fail("this libcurl cannot do what the upload needs (FTP with TLS)");
    return upload;
  }
  if (curl_multi_add_handle(core_->multi, t->easy) != CURLM_OK) {
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    t->fail("the FTP client could not start a transfer");
    return upload;
  }
  core_->active.push_back(std::move(t));
  return upload;
}

void CurlFtpClient::pump() { core_->pump(); }

std::size_t CurlFtpClient::activeUploads() const { return core_->active.size(); }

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
