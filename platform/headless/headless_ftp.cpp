/*
 * Plays an FTP server's side of an upload through one HeadlessTransfer record, shared by the
 * client's active list and the HeadlessUpload handle the caller holds. The handle queues bytes or
 * fails the record at once; only the client's pump moves queued bytes to the received ones and
 * marks success. Once done is set the outcome is final: later calls leave it alone and the next
 * pump drops the record from the list. The caller can still read the result through its handle.
 */
#include "platform/headless/headless_ftp.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/engine/engine.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

namespace detail {

struct HeadlessTransfer {
  std::string url;
  std::string user;
  std::uint64_t declared = 0;
  std::vector<std::uint8_t> pending;   // written, not yet delivered
  std::vector<std::uint8_t> received;  // delivered to the server
  std::uint64_t written = 0;
  std::uint64_t sent = 0;
  std::optional<std::string> refusal;
  std::optional<std::uint64_t> stallAfter;
  bool fromFile = false;  // pending is the whole file, delivered bytesPerPump at a time
  bool finishing = false;
  bool done = false;
  bool failed = false;
  std::string error;
  std::string response;

  // Swapping with empty vectors frees the buffers, which clear() need not do; the caller's handle
  // may keep this record alive long after the failure.
  void fail(std::string why) {
    done = true;
    failed = true;
    error = std::move(why);
    std::vector<std::uint8_t>().swap(pending);
    std::vector<std::uint8_t>().swap(received);
  }
};

}  // namespace detail

namespace {

using detail::HeadlessTransfer;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file name a server stores: the URL's last segment, percent-decoded.
std::string lastSegment(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::string segment = path.substr(path.rfind('/') + 1);
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    // An escape needs two hex digits after the percent sign, otherwise it is copied as it stands:
    // "a%20b" becomes "a b", while "50%" stays "50%".
    if (segment[i] == '%' && i + 2 < segment.size() && hexDigit(segment[i + 1]) >= 0 && hexDigit(segment[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(segment[i + 1]) * 16 + hexDigit(segment[i + 2]));
      i += 2;
    } else {
      out += segment[i];
    }
  }
  return out;
}

class HeadlessUpload final : public FtpUpload {
 public:
  explicit HeadlessUpload(std::shared_ptr<HeadlessTransfer> t) : t_(std::move(t)) {}
  ~HeadlessUpload() override {
    // Dropping the handle before the pump completes the upload fails it, even after finish(), so
    // it must be kept until done().
    if (!t_->done) t_->fail("the upload was dropped");
  }
  HeadlessUpload(const HeadlessUpload&) = delete;
  HeadlessUpload& operator=(const HeadlessUpload&) = delete;

  void write(std::span<const std::uint8_t> bytes) override {
    if (t_->done || bytes.empty()) return;
    // written never exceeds declared, so the subtraction cannot wrap. With 10 declared and 8
    // written, a write of 3 fails the whole upload instead of storing part of it. After finish()
    // no room is left, so a further non-empty write fails it too.
    if (bytes.size() > t_->declared - t_->written) {
      t_->fail(std::to_string(t_->written + bytes.size()) + " bytes written for a declared size of " +
               std::to_string(t_->declared));
      return;
    }
    t_->pending.insert(t_->pending.end(), bytes.begin(), bytes.end());
    t_->written += bytes.size();
  }
  void finish() override {
    if (t_->done || t_->finishing) return;
    // A declared size of 0 may finish without any write and stores an empty file.
    if (t_->written < t_->declared) {
      t_->fail("finished after " + std::to_string(t_->written) + " of " + std::to_string(t_->declared) +
               " declared bytes");
      return;
    }
    t_->finishing = true;
  }
  void abort() override {
    if (!t_->done) t_->fail("the upload was aborted");
  }
  [[nodiscard]] bool done() const override { return t_->done; }
  [[nodiscard]] bool failed() const override { return t_->failed; }
  [[nodiscard]] std::string error() const override { return t_->error; }
  [[nodiscard]] std::uint64_t bytesSent() const override { return t_->sent; }
  [[nodiscard]] std::string response() const override { return t_->response; }

 private:
  std::shared_ptr<HeadlessTransfer> t_;
};

}  // namespace

HeadlessFtpClient::~HeadlessFtpClient() {
  // Handles can outlive the client; failing their transfers gives them an end that no pump could
  // bring any more.
  for (const auto& t : active_) {
    if (!t->done) t->fail("the FTP server was closed");
  }
}

std::unique_ptr<FtpUpload> HeadlessFtpClient::store(const std::string& url, const FtpAccount& account,
                                                    std::uint64_t declaredSize) {
  auto t = std::make_shared<HeadlessTransfer>();
  t->url = url;
  t->user = account.user;
  t->declared = declaredSize;
  ++requests_;
  // A request takes at most one entry from each queue, so a refused one uses up a queued stall as
  // well.
  if (!refusals_.empty()) {
    t->refusal = std::move(refusals_.front());
    refusals_.pop_front();
  }
  if (!stalls_.empty()) {
    t->stallAfter = stalls_.front();
    stalls_.pop_front();
  }
  active_.push_back(t);
  return std::make_unique<HeadlessUpload>(std::move(t));
}

std::unique_ptr<FtpUpload> HeadlessFtpClient::storeFile(const std::string& url, const FtpAccount& account,
                                                        const std::filesystem::path& path, std::uint64_t size) {
  auto upload = store(url, account, size);
  const auto& t = active_.back();
  t->fromFile = true;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    t->fail("cannot read " + path.string());
  } else if (bytes.size() != size) {
    t->fail(path.string() + " holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(size));
  } else {
    t->pending = std::move(bytes);
    // Marking the whole file as written and finishing leaves only delivery to pump(); the caller
    // need not call finish().
    t->written = size;
    t->finishing = true;
  }
  return upload;
}

void HeadlessFtpClient::pump() {
  for (const auto& t : active_) {
    if (t->done) continue;
    if (t->refusal) {
      t->fail(std::move(*t->refusal));
      continue;
    }
    std::uint64_t n = t->pending.size();
    // A 600000-byte file at 262144 bytes a pump takes three pumps: 262144, 262144 and 75712. Bytes
    // given through write() have no such limit.
    if (t->fromFile) n = std::min<std::uint64_t>(n, bytesPerPump_);
    // The stall caps the total sent, not one pump: with a stall at 100 and 60 sent, at most 40
    // more go, then none. An upload with bytes left stays active until something fails it. The
    // inner min keeps the subtraction from wrapping.
    if (t->stallAfter) n = std::min<std::uint64_t>(n, *t->stallAfter - std::min(*t->stallAfter, t->sent));
    const auto cut = t->pending.begin() + static_cast<std::ptrdiff_t>(n);
    t->received.insert(t->received.end(), t->pending.begin(), cut);
    t->pending.erase(t->pending.begin(), cut);
    t->sent += n;
    if (!t->finishing || !t->pending.empty()) continue;
    // Braced values are evaluated left to right, so the size is read before the bytes are moved
    // out.
    files_.push_back({lastSegment(t->url), t->url, t->user, t->received.size(), std::move(t->received)});
    t->response = kCompleteReply;
    t->done = true;
  }
  std::erase_if(active_, [](const std::shared_ptr<HeadlessTransfer>& t) { return t->done; });
}

void installHeadlessFtp(Engine& engine, const HeadlessPlatform::Options& /*options*/) {
  auto client = std::make_shared<HeadlessFtpClient>();
  engine.services().provide<FtpClient>(client);
  engine.services().provide<HeadlessFtpClient>(client);
  engine.services().addPump([weak = std::weak_ptr<HeadlessFtpClient>(client)] {
    if (auto c = weak.lock()) c->pump();
  });
}

}  // namespace dolvik
