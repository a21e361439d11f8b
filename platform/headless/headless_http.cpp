/*
 * Plays a web server from prepared replies. Making a request only logs it and puts it in flight;
 * pump() later pairs it with the oldest reply queued under its key, completes the request object
 * the caller already holds, then runs the callback. The key is worked out once, when the request
 * is made. queueReply() takes its key as given, without passing it through keyOf(), so the two
 * must match exactly.
 */
#include "platform/headless/headless_http.hpp"

#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"

namespace dolvik {

std::shared_ptr<HttpRequest> HeadlessHttpClient::postForm(const std::string& url, const FormFields& fields,
                                                          Callback onDone) {
  return record(url, "POST", fields, std::move(onDone));
}

std::shared_ptr<HttpRequest> HeadlessHttpClient::get(const std::string& url, Callback onDone) {
  return record(url, "GET", {}, std::move(onDone));
}

std::shared_ptr<HttpRequest> HeadlessHttpClient::record(const std::string& url, std::string method,
                                                        const FormFields& fields, Callback onDone) {
  Request r;
  r.url = url;
  r.key = keyOf(url);
  r.method = std::move(method);
  r.fields = fields;
  if (r.method == "POST") r.form = encodeForm(fields);
  r.time = engine_.time().time();
  ++counts_[r.key];
  auto request = std::make_shared<HttpRequest>();
  inFlight_.push_back({r.key, request, std::move(onDone)});
  requests_.push_back(std::move(r));
  return request;
}

void HeadlessHttpClient::queueReply(const std::string& key, HttpReply reply) {
  replies_[key].push_back(std::move(reply));
}

std::string HeadlessHttpClient::keyOf(const std::string& url) const {
  // Without settings every address is whole.
  const Settings* settings = optionalService<Settings>(engine_);
  const std::string base = settings ? settings->get("accountBaseUrl") : std::string();
  if (base.empty() || url.size() <= base.size() || url.compare(0, base.size(), base) != 0) return url;
  // Only at a boundary: a base of "https://a.invalid" does not claim "https://a.invalid.example/x".
  const char next = url[base.size()];
  if (base.back() != '/' && next != '/' && next != '?' && next != '#') return url;
  return url.substr(base.size());
}

std::size_t HeadlessHttpClient::count(const std::string& key) const {
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

// Searches from the newest request back. The pointer leads into requests_, so recording another
// request may leave it dangling.
const HeadlessHttpClient::Request* HeadlessHttpClient::last(const std::string& key) const {
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->key == key) return &*it;
  }
  return nullptr;
}

std::size_t HeadlessHttpClient::queued(const std::string& key) const {
  auto it = replies_.find(key);
  return it == replies_.end() ? 0 : it->second.size();
}

void HeadlessHttpClient::pump() {
  // Each request leaves the queue before its callback runs, so a callback that throws loses
  // no other reply and one that makes a new request gets its answer a frame later.
  for (std::size_t due = inFlight_.size(); due > 0; --due) {
    InFlight f = std::move(inFlight_.front());
    inFlight_.pop_front();
    HttpReply reply{0, {}, kCannotConnect};
    // The reply is chosen now, not when the request was made, so a callback run earlier in this
    // pump can still queue one for a request behind it.
    if (auto q = replies_.find(f.key); q != replies_.end() && !q->second.empty()) {
      reply = std::move(q->second.front());
      q->second.pop_front();
    }
    f.request->complete(reply);
    if (f.onDone) f.onDone(f.request->reply());
  }
}

void installHeadlessHttp(Engine& engine, const HeadlessPlatform::Options& /*options*/) {
  auto client = std::make_shared<HeadlessHttpClient>(engine);
  engine.services().provide<HttpClient>(client);
  engine.services().provide<HeadlessHttpClient>(client);
  // The weak reference keeps the pump from prolonging the client's life; once the client is gone
  // the pump does nothing.
  engine.services().addPump([weak = std::weak_ptr<HeadlessHttpClient>(client)] {
    if (auto c = weak.lock()) c->pump();
  });
}

}  // namespace dolvik
