#pragma once
// The HTTP client over libcurl's multi interface, driven by the frame loop: pump() advances
// every transfer without waiting and runs the callbacks of the finished ones, on the thread
// that pumps. Nothing else calls back.
//
// TLS peers and host names are always verified against the system's CA bundle. Only http and
// https are spoken, redirects included. Request and reply bodies are never logged.
//
// Time-outs: the app gives its requests none, and a server that never answers would leave a
// screen waiting for ever. So, deliberately, this client ends every request after a
// configurable time (Settings::httpTimeoutSeconds(), 30 s unless set) as a transport failure
// whose error text is exactly "Timed out".

#include <memory>
#include <string>

#include "platform/services/http.hpp"

namespace dolvik {

class Services;

class CurlHttpClient : public HttpClient {
 public:
  static constexpr double kDefaultTimeoutSeconds = 30;
  static constexpr const char* kTimedOut = "Timed out";
  static constexpr const char* kCancelled = "Cancelled";

  // A time-out that is not a positive number of seconds means the default.
  explicit CurlHttpClient(double timeoutSeconds = kDefaultTimeoutSeconds);
  // Requests still in flight end as kCancelled, without their callbacks.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                        Callback onDone = {}) override;
  std::shared_ptr<HttpRequest> get(const std::string& url, Callback onDone = {}) override;

  // Advances the transfers and delivers the finished ones. Never waits.
  void pump();

  // Requests not yet delivered, finished ones waiting for the pump included.
  [[nodiscard]] std::size_t inFlight() const;
  [[nodiscard]] double timeoutSeconds() const { return timeoutSeconds_; }

 private:
  std::shared_ptr<HttpRequest> start(const std::string& url, const std::string* form, Callback onDone);

  struct Impl;  // the curl handles, kept out of this header
  std::unique_ptr<Impl> impl_;
  double timeoutSeconds_;
};

// Provides a client under HttpClient and CurlHttpClient and adds its pump to the frame loop.
std::shared_ptr<CurlHttpClient> installCurlHttp(Services& services, double timeoutSeconds);

}  // namespace dolvik
