#pragma once
// The FTP client over libcurl. Every connection switches to TLS (AUTH TLS, then protected data
// connections, the server's certificate verified) before the account is sent; plain FTP is
// used only when the deployment allows it for a server that cannot do TLS.
//
// Transfers run on one multi handle driven by a worker thread of the client's own, never by the
// caller's frames: libcurl reads an upload's final reply, and says QUIT, inside the call that
// completes it, which takes as long as the server needs to answer. The caller's calls only hand
// bytes over and read back progress and the outcome. bytesSent() counts what the server's side
// acknowledged (on Linux; elsewhere what was handed to the socket). storeFile() uploads read
// the file on the worker too, so that a photo of any size crosses at the network's pace.
//
// Each upload has a connection of its own, closed when the upload ends (stored, refused,
// timed out or aborted): the app stores a file now and then, and a cached idle connection
// would only linger until the server's idle timeout.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/ftp.hpp"

namespace dolvik {

class Services;
namespace detail {
struct CurlFtpCore;
}

struct CurlFtpOptions {
  std::string caFile;                 // trusted certificates (PEM); empty: the system's store
  double connectTimeoutSeconds = 30;  // connecting, TLS handshake and login
  // Waiting for one server reply (also bounds the round trip at the end of an upload).
  double responseTimeoutSeconds = 30;
  // A file upload that moves no byte for this long fails. One waiting for the caller's bytes
  // never times out: the caller decides when to give up (abort()).
  double stallSeconds = 60;
};

class CurlFtpClient final : public FtpClient {
 public:
  using Options = CurlFtpOptions;

  // allowPlain: Settings::ftpAllowPlain(). Without it an upload to a server that cannot do TLS
  // fails before the user name or password leaves the device.
  explicit CurlFtpClient(bool allowPlain, Options options = {});
  // Unfinished uploads end as failed, their connections closed; the uploads stay safe to use.
  ~CurlFtpClient() override;
  CurlFtpClient(const CurlFtpClient&) = delete;
  CurlFtpClient& operator=(const CurlFtpClient&) = delete;

  std::unique_ptr<FtpUpload> store(const std::string& url, const FtpAccount& account,
                                   std::uint64_t declaredSize) override;
  std::unique_ptr<FtpUpload> storeFile(const std::string& url, const FtpAccount& account,
                                       const std::filesystem::path& path, std::uint64_t size) override;

  // Nothing left to do on the caller's thread: the worker advances every transfer. Kept so that
  // callers written for a pumped client still work.
  void pump();
  [[nodiscard]] std::size_t activeUploads() const;
  [[nodiscard]] bool allowsPlain() const;

 private:
  std::shared_ptr<detail::CurlFtpCore> core_;
};

// Provides a client under FtpClient and under its own type, pumped every frame.
std::shared_ptr<CurlFtpClient> installCurlFtp(Services& services, bool allowPlain, CurlFtpClient::Options options = {});

// The text with every occurrence of the secret, as written or percent-encoded, masked.
[[nodiscard]] std::string redactSecret(std::string text, std::string_view secret);

}  // namespace dolvik
