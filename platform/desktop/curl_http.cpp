#include "platform/desktop/curl_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/services/services.hpp"

namespace dolvik {

namespace {

struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string requestBody;  // curl reads the posted bytes from here while the transfer runs
  std::string replyBody;
  char errorText[CURL_ERROR_SIZE] = {};
  std::shared_ptr<HttpRequest> request;
  HttpClient::Callback onDone;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

std::size_t appendReply(char* data, std::size_t size, std::size_t count, void* user) {
  try {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;  // curl ends the transfer with a write error
  }
}

long timeoutMilliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = CurlHttpClient::kDefaultTimeoutSeconds;
  // Zero would mean "no time-out" to curl; a year is as good as for ever.
  constexpr double kMaxMs = 365.0 * 24 * 3600 * 1000;
  return static_cast<long>(std::clamp(std::llround(seconds * 1000), 1LL, static_cast<long long>(kMaxMs)));
}

}  // namespace

struct CurlHttpClient::Impl {
  struct Finished {
    std::shared_ptr<HttpRequest> request;
    Callback onDone;
    HttpReply reply;
  };

  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> transfers;
  std::deque<Finished> finished;

  void finish(std::unique_ptr<Transfer> t, HttpReply reply) {
    finished.push_back({std::move(t->request), std::move(t->onDone), std::move(reply)});
  }

  // Removes a running transfer from the multi handle; the caller finishes it.
  std::unique_ptr<Transfer> detach(CURL* easy) {
    auto it = transfers.find(easy);
    if (it == transfers.end()) return nullptr;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    curl_multi_remove_handle(multi, easy);
    return t;
  }

  static HttpReply replyOf(Transfer& t, CURLcode result) {
    HttpReply r;
    long status = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) r.status = status;
    if (result == CURLE_OK) {
      r.body = std::move(t.replyBody);
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      r.error = kTimedOut;
    } else {
      r.error = t.errorText[0] != '\0' ? std::string(t.errorText) : std::string(curl_easy_strerror(result));
    }
    return r;
  }
};

CurlHttpClient::CurlHttpClient(double timeoutSeconds) : impl_(std::make_unique<Impl>()) {
  // libcurl requires curl_global_init once per process before any other call, and it is not
  // safe to race with other curl calls: a function-local static runs it exactly once.
  static const CURLcode kGlobalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (kGlobalInit != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl could not start: ") + curl_easy_strerror(kGlobalInit));
  }
  timeoutSeconds_ = static_cast<double>(timeoutMilliseconds(timeoutSeconds)) / 1000.0;
  impl_->multi = curl_multi_init();
  if (!impl_->multi) throw std::runtime_error("libcurl could not create a transfer set");
}

CurlHttpClient::~CurlHttpClient() {
  // No callback runs from here: their owners may be gone already. Pollers still see an end.
  while (!impl_->transfers.empty()) {
    std::unique_ptr<Transfer> t = impl_->detach(impl_->transfers.begin()->first);
    t->request->complete({0, {}, kCancelled});
  }
  for (auto& f : impl_->finished) f.request->complete(std::move(f.reply));
  curl_multi_cleanup(impl_->multi);
}

std::size_t CurlHttpClient::inFlight() const { return impl_->transfers.size() + impl_->finished.size(); }

std::shared_ptr<HttpRequest> CurlHttpClient::postForm(const std::string& url, const FormFields& fields,
                                                      Callback onDone) {
  const std::string form = encodeForm(fields);
  return start(url, &form, std::move(onDone));
}

std::shared_ptr<HttpRequest> CurlHttpClient::get(const std::string& url, Callback onDone) {
  return start(url, nullptr, std::move(onDone));
}

std::shared_ptr<HttpRequest> CurlHttpClient::start(const std::string& url, const std::string* form, Callback onDone) {
  auto t = std::make_unique<Transfer>();
  t->request = std::make_shared<HttpRequest>();
  t->onDone = std::move(onDone);
  std::shared_ptr<HttpRequest> request = t->request;

  t->easy = curl_easy_init();
  if (!t->easy) {
    impl_->finish(std::move(t), {0, {}, "libcurl could not create a transfer"});
    return request;
  }
  CURL* e = t->easy;
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
  };
  set(CURLOPT_ERRORBUFFER, t->errorText);
  set(CURLOPT_URL, url.c_str());
  // Settings name the addresses; nothing in them may turn a request into file or other access.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_NOSIGNAL, 1L);  // time-outs must not raise signals in the app's process
  set(CURLOPT_TIMEOUT_MS, timeoutMilliseconds(timeoutSeconds_));
  set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_WRITEFUNCTION, &appendReply);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t->replyBody));
  set(CURLOPT_PRIVATE, static_cast<void*>(t.get()));
  if (form) {
    t->requestBody = *form;
    // No "Expect: 100-continue": some servers never answer it, which costs a second per post.
    for (const char* h : {"Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
      curl_slist* more = curl_slist_append(t->headers, h);
      if (!more) {
        rc = CURLE_OUT_OF_MEMORY;
        break;
      }
      t->headers = more;
    }
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, t->requestBody.c_str());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
    set(CURLOPT_HTTPHEADER, t->headers);
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  if (rc != CURLE_OK) {
    impl_->finish(std::move(t), {0, {}, curl_easy_strerror(rc)});
    return request;
  }
  if (CURLMcode mc = curl_multi_add_handle(impl_->multi, e); mc != CURLM_OK) {
    impl_->finish(std::move(t), {0, {}, curl_multi_strerror(mc)});
    return request;
  }
  impl_->transfers.emplace(e, std::move(t));
  return request;
}

void CurlHttpClient::pump() {
  Impl& im = *impl_;
  if (!im.transfers.empty()) {
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(im.multi, &running); mc != CURLM_OK) {
      // The transfer set is broken: end every request rather than leave them hanging.
      const std::string why = curl_multi_strerror(mc);
      while (!im.transfers.empty()) im.finish(im.detach(im.transfers.begin()->first), {0, {}, why});
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(im.multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;  // msg dies with the handle's removal
      const CURLcode result = msg->data.result;
      std::unique_ptr<Transfer> t = im.detach(easy);
      if (!t) continue;
      HttpReply reply = Impl::replyOf(*t, result);
      im.finish(std::move(t), std::move(reply));
    }
  }
  // Only the requests finished so far: one a callback starts is answered at a later pump. Each
  // leaves the queue before its callback runs, so a callback that throws loses no other reply.
  for (std::size_t due = im.finished.size(); due > 0 && !im.finished.empty(); --due) {
    Impl::Finished f = std::move(im.finished.front());
    im.finished.pop_front();
    f.request->complete(std::move(f.reply));
    if (f.onDone) f.onDone(f.request->reply());
  }
}

std::shared_ptr<CurlHttpClient> installCurlHttp(Services& services, double timeoutSeconds) {
  auto client = std::make_shared<CurlHttpClient>(timeoutSeconds);
  services.provide<HttpClient>(client);
  services.provide<CurlHttpClient>(client);
  services.addPump([weak = std::weak_ptr<CurlHttpClient>(client)] {
    if (auto c = weak.lock()) c->pump();
  });
  return client;
}

}  // namespace dolvik
