#pragma once
// The account service over plain HTTP/1.1, meant for loopback or for a TLS-terminating proxy in
// front of it.
//
// One thread reads every connection without blocking (poll) and hands a request to the workers
// only once it is complete, so a client that trickles its bytes holds a few kilobytes and a
// socket, never a worker. Each request has a deadline from its first byte to its last; past the
// connection bound, the connection that has been reading the longest is dropped to make room.
// One request per connection: every reply closes it.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "tools/account_server/account_service.hpp"
#include "tools/account_server/http_request.hpp"

namespace dolvik::account_server {

struct ServerLimits {
  RequestLimits request;  // the body limit is the service's own
  // From the connection's arrival to its request's last byte.
  std::chrono::milliseconds requestDeadline{10'000};
  // For the reply to be taken, and for a refused client to stop sending before the close.
  std::chrono::milliseconds replyDeadline{10'000};
  std::size_t maxConnections = 512;
  // 0: as many as the service checks passwords in parallel, and two for the other requests.
  std::size_t workers = 0;
};

class AccountHttpServer {
 public:
  explicit AccountHttpServer(AccountService& service, ServerLimits limits = {});
  ~AccountHttpServer();  // stops and waits for the requests in flight
  AccountHttpServer(const AccountHttpServer&) = delete;
  AccountHttpServer& operator=(const AccountHttpServer&) = delete;

  // Binds the address; port 0 picks a free one. Returns the bound port, or -1 when the address
  // cannot be bound.
  int bind(const std::string& address, int port);
  // Serves on threads of its own until stop().
  void start();
  // Closes every connection, drops the requests not yet started and waits for those being handled.
  void stop();
  // False once the server has stopped, on request or because listening failed.
  [[nodiscard]] bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dolvik::account_server
