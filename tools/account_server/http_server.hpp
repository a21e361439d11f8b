#pragma once
// The account service behind a cpp-httplib server: plain HTTP, meant for loopback or for a
// TLS-terminating proxy in front of it.

#include <memory>
#include <string>
#include <thread>

#include "tools/account_server/account_service.hpp"

namespace dolvik::account_server {

class AccountHttpServer {
 public:
  explicit AccountHttpServer(AccountService& service);
  ~AccountHttpServer();  // stops and waits for the requests in flight
  AccountHttpServer(const AccountHttpServer&) = delete;
  AccountHttpServer& operator=(const AccountHttpServer&) = delete;

  // Binds the address; port 0 picks a free one. Returns the bound port, or -1 when the address
  // cannot be bound.
  int bind(const std::string& address, int port);
  // Serves on a thread of its own until stop().
  void start();
  void stop();
  // False once the server has stopped, on request or because listening failed.
  [[nodiscard]] bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace dolvik::account_server
