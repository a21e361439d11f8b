#pragma once
// The FTP client: stores one file (binary, passive) with a declared size, fed in chunks that
// never block a frame, then reads the server's final response.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace dolvik {

struct FtpAccount {
  std::string user;
  std::string password;  // never logged
};

class FtpUpload {
 public:
  virtual ~FtpUpload() = default;
  // Queues bytes for the server; returns at once.
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  // No more bytes: the transfer completes and the final response is read.
  virtual void finish() = 0;
  // Gives up; the connection is closed.
  virtual void abort() = 0;
  [[nodiscard]] virtual bool done() const = 0;  // finished, failed or aborted
  [[nodiscard]] virtual bool failed() const = 0;
  [[nodiscard]] virtual std::string error() const = 0;
  [[nodiscard]] virtual std::uint64_t bytesSent() const = 0;  // acknowledged by the transport
  [[nodiscard]] virtual std::string response() const = 0;     // the server's final reply line
};

class FtpClient {
 public:
  virtual ~FtpClient() = default;
  // url: "ftp://host[:port]/folder/name". The transfer starts in the background.
  virtual std::unique_ptr<FtpUpload> store(const std::string& url, const FtpAccount& account,
                                           std::uint64_t declaredSize) = 0;
  // Stores the file at `path`, of `size` bytes, which the transport reads itself, off the
  // caller's frames: the upload is already finished from the caller's side (no write() or
  // finish()). It fails when the file cannot be read or holds another number of bytes.
  virtual std::unique_ptr<FtpUpload> storeFile(const std::string& url, const FtpAccount& account,
                                               const std::filesystem::path& path, std::uint64_t size) = 0;
};

}  // namespace dolvik
