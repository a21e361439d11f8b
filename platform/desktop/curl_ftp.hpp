#pragma once
// The FTP client over libcurl. Every connection switches to TLS (AUTH TLS, then protected data
// connections, the server's certificate verified) before the account is sent; plain FTP is
// used only when the deployment allows it for a server that cannot do TLS.
//
// Transfers run on one multi handle that pump() advances once per frame without waiting on the
// network, except at the very end of an upload: libcurl reads the server's final reply, and
// says QUIT, inside the pump that completes it. The last byte is held back until finish() and
// until the network has taken all the others, so that this costs about two round trips, not
// the time the rest of the file takes to cross a slow link. bytesSent() counts what the server's side
// acknowledged (on Linux; elsewhere what was handed to the socket).
//
// Each upload has a connection of its own, closed when the upload ends (stored, refused,
// timed out or aborted): the app stores a file now and then, and a cached idle connection
// would only linger until the server's idle timeout.

#include <cstddef>
#include <cstdint>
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
  // A transfer that has bytes to send but moves none for this long fails. One waiting for the
  // caller's bytes never times out: the caller decides when to give up (abort()).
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

  // Advances every transfer and completes the ones that ended; never waits for bytes.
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
