#pragma once
// The app's HTTP traffic, printed as it happens: an HttpClient that forwards every request to
// the real client and prints the form when it leaves and the reply when the app receives it.
// A password never appears: the password fields print as "(not shown)", and any secret the
// demo knows is masked wherever else it turns up (a reply that would echo it, a log line).

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/http.hpp"

namespace dolvik::demo {

class Redactor {
 public:
  void add(std::string secret);
  [[nodiscard]] std::string operator()(std::string_view text) const;

 private:
  std::vector<std::string> secrets_;
};

// A reply text on one line: control characters escaped, long texts cut.
[[nodiscard]] std::string inQuotes(std::string_view text);

class PrintedHttp final : public HttpClient {
 public:
  // Addresses under `baseUrl` print as their path alone.
  PrintedHttp(std::shared_ptr<HttpClient> inner, std::string baseUrl, std::ostream& out, const Redactor& redact);

  std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                        Callback onDone = {}) override;
  std::shared_ptr<HttpRequest> get(const std::string& url, Callback onDone = {}) override;

  // Requests sent so far.
  [[nodiscard]] std::size_t sent() const { return sent_; }

 private:
  [[nodiscard]] std::string shortUrl(const std::string& url) const;
  Callback printing(const std::string& url, Callback onDone);

  std::shared_ptr<HttpClient> inner_;
  std::string baseUrl_;
  std::ostream& out_;
  const Redactor& redact_;
  std::size_t sent_ = 0;
};

}  // namespace dolvik::demo
