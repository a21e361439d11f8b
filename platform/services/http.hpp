#pragma once
// The HTTP client: URL-encoded form posts (fields in the caller's order, UTF-8,
// percent-encoded) and plain gets. Replies are text with the HTTP status and, when the
// transport failed, its error text. Nothing blocks a frame: a request completes later, and
// its callback runs on the main thread between frames.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tasks/task.hpp"

namespace dolvik {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  long status = 0;    // 0 when no answer came
  std::string body;   // the reply text
  std::string error;  // transport error ("Cannot connect to destination host", "Timed out"...)
  [[nodiscard]] bool transportFailed() const { return !error.empty(); }
  [[nodiscard]] bool httpFailed() const { return error.empty() && (status < 200 || status >= 300); }
  [[nodiscard]] bool ok() const { return !transportFailed() && !httpFailed(); }
};

// A request in flight. A task waits for it with `co_await *request` (tasks/task.hpp).
class HttpRequest {
 public:
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] WaitAwaiter operator co_await() const { return untilDone(*this); }
  [[nodiscard]] const HttpReply& reply() const { return reply_; }
  // Called by the client when the request ends.
  void complete(HttpReply r) {
    reply_ = std::move(r);
    done_ = true;
  }

 private:
  bool done_ = false;
  HttpReply reply_;
};

class HttpClient {
 public:
  using Callback = std::function<void(const HttpReply&)>;
  virtual ~HttpClient() = default;
  virtual std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                                Callback onDone = {}) = 0;
  virtual std::shared_ptr<HttpRequest> get(const std::string& url, Callback onDone = {}) = 0;

  // "a=1&b=x%20y": UTF-8, every byte but unreserved ones percent-encoded, in the given order.
  static std::string encodeForm(const FormFields& fields);
};

}  // namespace dolvik
