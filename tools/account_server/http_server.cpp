#include "tools/account_server/http_server.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>

namespace dolvik::account_server {

namespace {

// Seconds a client may take to send its request or read the reply.
constexpr time_t kSocketTimeoutSeconds = 10;

void reply(httplib::Response& res, const HttpReply& r) {
  res.status = r.status;
  for (const auto& [name, value] : r.headers) res.set_header(name, value);
  res.set_content(r.body, "text/plain; charset=utf-8");
}

}  // namespace

struct AccountHttpServer::Impl {
  explicit Impl(AccountService& s) : service(s) {}

  AccountService& service;
  httplib::Server server;
  std::atomic<bool> listening{false};
};

AccountHttpServer::AccountHttpServer(AccountService& service) : impl_(std::make_unique<Impl>(service)) {
  httplib::Server& server = impl_->server;
  server.set_payload_max_length(service.options().maxBodyBytes);
  server.set_read_timeout(kSocketTimeoutSeconds);
  server.set_write_timeout(kSocketTimeoutSeconds);
  // An idle kept-alive connection holds its worker, and stop() waits for it; the app makes only a
  // few requests in a row.
  server.set_keep_alive_timeout(1);

  // Runs before the body is read, so a request that is refused anyway costs no upload.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "POST") {
      const std::string encoding = req.get_header_value("Content-Encoding");
      if (encoding.empty() || encoding == "identity") return httplib::Server::HandlerResponse::Unhandled;
      // A compressed body could unpack past the size limit.
      reply(res, {415, "Unsupported Media Type: send the form uncompressed", {}});
      return httplib::Server::HandlerResponse::Handled;
    }
    reply(res, impl_->service.handle({req.method, req.path, req.get_header_value("Content-Type"), {}}));
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    reply(res, impl_->service.handle({req.method, req.path, req.get_header_value("Content-Type"), req.body}));
  });
  // What the library answers itself (a body over the limit, a request it cannot parse) gets a
  // text too.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) {
      res.set_content("Payload Too Large", "text/plain; charset=utf-8");
    } else {
      res.set_content("HTTP error " + std::to_string(res.status), "text/plain; charset=utf-8");
    }
  });
}

AccountHttpServer::~AccountHttpServer() { stop(); }

int AccountHttpServer::bind(const std::string& address, int port) {
  if (port == 0) return impl_->server.bind_to_any_port(address);
  return impl_->server.bind_to_port(address, port) ? port : -1;
}

void AccountHttpServer::start() {
  impl_->listening = true;
  thread_ = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listening = false;
  });
  // A stop() that came before the library marks itself running would be lost, and the thread
  // would listen on.
  while (impl_->listening && !impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AccountHttpServer::stop() {
  impl_->server.stop();
  if (thread_.joinable()) thread_.join();
  impl_->listening = false;
}

bool AccountHttpServer::running() const { return impl_->listening; }

}  // namespace dolvik::account_server
