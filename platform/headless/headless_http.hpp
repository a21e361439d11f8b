#pragma once
// The scripted HTTP server of the headless platform. Replies are queued per PATH: the part of
// a request's URL after the accountBaseUrl setting when the URL starts with it (read when the
// request is made), otherwise the whole URL. PATHs are used exactly as written: with a base of
// "https://a.invalid", "/admin/login2.php" matches and "admin/login2.php" does not.
//
// A request takes the front reply of its PATH when it is answered, at the next service pump
// after it was made (never inside postForm or get, as with a real network); with nothing
// queued it fails in transport with kCannotConnect. Every request is recorded.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/http.hpp"

namespace dolvik {

class Engine;

class HeadlessHttpClient : public HttpClient {
 public:
  static constexpr const char* kCannotConnect = "Cannot connect to destination host";

  struct Request {
    std::string url;
    std::string key;     // the PATH its replies are queued under
    std::string method;  // "POST" or "GET"
    FormFields fields;
    std::string form;  // the encoded body; "" for a get
    double time = 0;   // simulated seconds when it was made
  };

  explicit HeadlessHttpClient(Engine& engine) : engine_(engine) {}

  std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                        Callback onDone = {}) override;
  std::shared_ptr<HttpRequest> get(const std::string& url, Callback onDone = {}) override;

  // What the server answers the next request to `key`.
  void queueReply(const std::string& key, HttpReply reply);
  void queueText(const std::string& key, std::string text) { queueReply(key, {200, std::move(text), {}}); }
  void queueStatus(const std::string& key, long status, std::string text) {
    queueReply(key, {status, std::move(text), {}});
  }
  void queueFailure(const std::string& key, std::string error) { queueReply(key, {0, {}, std::move(error)}); }

  // The PATH a URL's replies are queued under.
  [[nodiscard]] std::string keyOf(const std::string& url) const;

  [[nodiscard]] const std::vector<Request>& requests() const { return requests_; }
  [[nodiscard]] std::size_t count(const std::string& key) const;
  [[nodiscard]] const Request* last(const std::string& key) const;  // null when there was none
  [[nodiscard]] std::size_t queued(const std::string& key) const;
  [[nodiscard]] std::size_t inFlight() const { return inFlight_.size(); }

  // Answers the requests made before this call; the ones their callbacks make wait for the next.
  void pump();

 private:
  struct InFlight {
    std::string key;
    std::shared_ptr<HttpRequest> request;
    Callback onDone;
  };
  std::shared_ptr<HttpRequest> record(const std::string& url, std::string method, const FormFields& fields,
                                      Callback onDone);

  Engine& engine_;
  std::map<std::string, std::deque<HttpReply>> replies_;
  std::map<std::string, std::size_t> counts_;
  std::vector<Request> requests_;
  std::deque<InFlight> inFlight_;
};

}  // namespace dolvik
