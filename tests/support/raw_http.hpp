#pragma once
// HTTP/1.1 over a bare loopback socket, for tests that send what no well-behaved client sends:
// bodies in pieces, malformed heads, one byte at a time.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dolvik::test {

class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection(RawConnection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

  [[nodiscard]] bool connected() const { return fd_ >= 0; }

  // False when the server has closed the connection (or reset it).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Everything the server sends until it closes the connection, or nullopt when it has not closed
  // it within `timeout`.
  std::optional<std::string> readToClose(std::chrono::milliseconds timeout) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }

  // True when the server closed the connection within `timeout` (whatever it sent first).
  bool closedWithin(std::chrono::milliseconds timeout) { return readToClose(timeout).has_value(); }

 private:
  int fd_ = -1;
};

// The status code of a reply's status line; 0 when there is none.
inline int statusOf(std::string_view reply) {
  if (reply.substr(0, 9) != "HTTP/1.1 " && reply.substr(0, 9) != "HTTP/1.0 ") return 0;
  return std::atoi(std::string(reply.substr(9, 3)).c_str());
}

inline std::string bodyOf(std::string_view reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(reply.substr(end + 4));
}

// A form POST with a Content-Length, asking the server to close after its reply.
inline std::string formPost(std::string_view path, std::string_view body, std::string_view extraHeaders = {}) {
  return "POST " + std::string(path) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n" +
         std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// One request on a fresh connection; the whole reply, or empty when none came within `timeout`.
inline std::string exchange(int port, std::string_view request,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  RawConnection c(port);
  if (!c.connected() || !c.send(request)) return {};
  return c.readToClose(timeout).value_or(std::string());
}

}  // namespace dolvik::test
