/*
 * Wraps an HttpClient so that requests are printed on the way out and replies on the way back.
 * Both request methods count, print and forward, passing the inner client a callback that prints
 * the reply before the app's own callback runs. Texts are masked first and quoted after, because
 * cutting or escaping could leave a secret that no longer matches.
 */
#include "tools/demo/printed_http.hpp"

#include <cstdio>
#include <ostream>
#include <utility>

namespace dolvik::demo {

namespace {

constexpr std::size_t kShownCharacters = 160;

bool isPasswordField(std::string_view name) { return name == "Password" || name == "password"; }

}  // namespace

void Redactor::add(std::string secret) {
  // An empty secret would match at every position, and the masking loop would never end.
  if (!secret.empty()) secrets_.push_back(std::move(secret));
}

std::string Redactor::operator()(std::string_view text) const {
  std::string out(text);
  for (const std::string& secret : secrets_) {
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at)) {
      out.replace(at, secret.size(), "(not shown)");
      // Steps over the 11 characters of the mask, so a secret such as "shown" is not found again
      // inside it.
      at += 11;
    }
  }
  return out;
}

std::string inQuotes(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::string out = "\"";
  std::size_t shown = 0;
  for (const char c : text) {
    // Counts characters before escaping: 160 print whole, and the 161st becomes "...".
    if (++shown > kShownCharacters) {
      out += "...";
      break;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      // The cast keeps UTF-8 bytes from 0x80 up out of this branch where char is signed.
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

PrintedHttp::PrintedHttp(std::shared_ptr<HttpClient> inner, std::string baseUrl, std::ostream& out,
                         const Redactor& redact)
    : inner_(std::move(inner)), baseUrl_(std::move(baseUrl)), out_(out), redact_(redact) {}

std::string PrintedHttp::shortUrl(const std::string& url) const {
  // A URL equal to the base prints whole, not as nothing.
  if (!baseUrl_.empty() && url.rfind(baseUrl_, 0) == 0 && url.size() > baseUrl_.size()) {
    return url.substr(baseUrl_.size());
  }
  return url;
}

HttpClient::Callback PrintedHttp::printing(const std::string& url, Callback onDone) {
  // Holds a bare `this`, so this object must outlive the pending reply.
  return [this, path = shortUrl(url), onDone = std::move(onDone)](const HttpReply& reply) {
    out_ << "  server -> app  " << path << ": ";
    if (reply.transportFailed()) {
      out_ << "no answer (" << redact_(reply.error) << ")\n";
    } else {
      out_ << reply.status << " " << inQuotes(redact_(reply.body)) << "\n";
    }
    if (onDone) onDone(reply);
  };
}

std::shared_ptr<HttpRequest> PrintedHttp::postForm(const std::string& url, const FormFields& fields, Callback onDone) {
  ++sent_;
  out_ << "  app -> server  POST " << shortUrl(url);
  for (const auto& [name, value] : fields) {
    out_ << " " << name << "=" << (isPasswordField(name) ? std::string("(not shown)") : inQuotes(redact_(value)));
  }
  out_ << "\n";
  return inner_->postForm(url, fields, printing(url, std::move(onDone)));
}

std::shared_ptr<HttpRequest> PrintedHttp::get(const std::string& url, Callback onDone) {
  ++sent_;
  out_ << "  app -> server  GET " << redact_(shortUrl(url)) << "\n";
  return inner_->get(url, printing(url, std::move(onDone)));
}

}  // namespace dolvik::demo
