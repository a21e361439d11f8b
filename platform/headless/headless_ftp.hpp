#pragma once
// The scenario FTP server behind the FtpClient interface: it accepts every store request
// unless told to refuse the next one, and keeps every file it receives, in memory. Like a
// real transfer, nothing happens inside a call: bytes written reach the server at the next
// frame's pump, and so do the end of an upload and a refusal.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/ftp.hpp"

namespace dolvik {

struct StoredFile {
  std::string name;  // the last segment of the URL's path
  std::string url;
  std::string user;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> bytes;
};

namespace detail {
struct HeadlessTransfer;
}

class HeadlessFtpClient final : public FtpClient {
 public:
  static constexpr const char* kCompleteReply = "226 Transfer complete.";

  HeadlessFtpClient() = default;
  ~HeadlessFtpClient() override;
  HeadlessFtpClient(const HeadlessFtpClient&) = delete;
  HeadlessFtpClient& operator=(const HeadlessFtpClient&) = delete;

  std::unique_ptr<FtpUpload> store(const std::string& url, const FtpAccount& account,
                                   std::uint64_t declaredSize) override;
  // Reads the file at once (a stand-in needs no worker); its bytes reach the server over the
  // following pumps at bytesPerPump().
  std::unique_ptr<FtpUpload> storeFile(const std::string& url, const FtpAccount& account,
                                       const std::filesystem::path& path, std::uint64_t size) override;

  // How many bytes of a file upload reach the server at each pump (a link of about 15 MB/s
  // at 60 frames a second unless set).
  void setBytesPerPump(std::uint64_t n) { bytesPerPump_ = n == 0 ? 1 : n; }
  [[nodiscard]] std::uint64_t bytesPerPump() const { return bytesPerPump_; }
  // The next upload stops moving after this many bytes, as when the network goes silent;
  // calls queue one each.
  void stallNext(std::uint64_t afterBytes) { stalls_.push_back(afterBytes); }

  // The next store request fails with this error; calls queue one refusal each.
  void refuseNext(std::string error) { refusals_.push_back(std::move(error)); }
  [[nodiscard]] std::size_t pendingRefusals() const { return refusals_.size(); }

  // Delivers what was written since the last pump and completes finished uploads.
  void pump();

  [[nodiscard]] const std::vector<StoredFile>& files() const { return files_; }
  [[nodiscard]] const StoredFile* last() const { return files_.empty() ? nullptr : &files_.back(); }
  [[nodiscard]] std::size_t requests() const { return requests_; }  // store requests, refused ones too
  [[nodiscard]] std::size_t activeUploads() const { return active_.size(); }

 private:
  std::deque<std::string> refusals_;
  std::deque<std::uint64_t> stalls_;
  std::uint64_t bytesPerPump_ = 256 * 1024;
  std::vector<std::shared_ptr<detail::HeadlessTransfer>> active_;
  std::vector<StoredFile> files_;
  std::size_t requests_ = 0;
};

}  // namespace dolvik
