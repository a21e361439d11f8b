/*
 * Builds the form posts sent to the account server and turns its plain-text replies into outcomes,
 * alert keys, country names and counts. The free functions keep no state and work on their
 * arguments alone, while AccountClient holds a borrowed HTTP client pointer and a base address.
 * Its request methods all go through post(), which either hands the form to the HTTP client or
 * returns a request already completed with a transport error, so callers await and read both in
 * the same way. The caller then passes the reply to outcomeOf() and gives the resulting text to
 * the reader that fits the request.
 */
#include "app/account/account_client.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"

namespace dolvik::app::account {

namespace {

bool contains(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A request that never left: it completes at once with a transport error.
std::shared_ptr<HttpRequest> refused(std::string_view error) {
  auto request = std::make_shared<HttpRequest>();
  request->complete({0, {}, std::string(error)});
  return request;
}

bool isLoopbackHost(std::string_view host) {
  const std::string h = lower(host);
  if (h == "localhost" || h == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!h.starts_with("127.")) return false;
  int parts = 0;
  std::size_t i = 0;
  while (i <= h.size()) {
    const std::size_t dot = std::min(h.find('.', i), h.size());
    std::string_view part(h.data() + i, dot - i);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    // At most three digits get this far, so std::stoi can neither throw nor overflow.
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    i = dot + 1;
  }
  return parts == 4;
}

}  // namespace

// ---------------------------------------------------------------- failures

Outcome outcomeOf(const HttpReply& reply, Style style) {
  Outcome out;
  // Plain ignores the HTTP status too: the body of an error page is returned as text, and only a
  // transport failure leaves it empty.
  if (style == Style::Plain) {
    if (!reply.transportFailed()) out.text = reply.body;
    return out;
  }
  if (reply.transportFailed()) {
    out.failed = true;
    out.error = reply.error;
  } else if (reply.httpFailed()) {
    // Only the status: an error page may echo what was posted.
    out.failed = true;
    out.error = "HTTP " + std::to_string(reply.status);
  } else {
    out.text = reply.body;
  }
  return out;
}

// ---------------------------------------------------------------- forms

FormFields signInForm(const Credentials& credentials, const Device& device, std::int32_t nbConnection,
                      std::int32_t nbPhoto, SignInFrom from) {
  FormFields fields = {
      {"Username", credentials.username},   {"Password", credentials.password},
      {"DeviceModel", device.model},        {"DeviceType", device.platform},
      {"DeviceLanguage", device.language},  {"NBConnection", std::to_string(nbConnection)},
      {"NBPhoto", std::to_string(nbPhoto)},
  };
  // Appended last because the server form has a fixed field order.
  if (from == SignInFrom::ReCheck) fields.emplace_back("Submit", "");
  return fields;
}

FormFields counterForm(const Credentials& credentials, bool submit) {
  FormFields fields = {{"Username", credentials.username}, {"Password", credentials.password}};
  if (submit) fields.emplace_back("Submit", "");
  return fields;
}

FormFields photoEntryForm(std::string_view company, std::string_view date, std::string_view pathPhoto) {
  return {
      {"username", std::string(company)},
      {"date", std::string(date)},
      {"pathPhoto", std::string(pathPhoto)},
      {"Submit", ""},
  };
}

std::string photoEntryDate(const std::tm& localTime) {
  char text[32];
  // tm_year counts from 1900, so 2024 is 124 and prints as 24. Adding 100 before the second
  // remainder keeps years before 1900 from going negative: -1 becomes 99. tm_mon starts at 0,
  // hence the + 1.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", ((localTime.tm_year % 100) + 100) % 100,
                localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  return text;
}

// ---------------------------------------------------------------- replies

const std::array<ReplyRow, 10>& signInReplyRows() {
  // Static storage keeps the returned reference valid. Rows may overlap: a reply holding "Provide
  // Valid Email" matches both "Provide" rows and yields alerteUser04 twice. An empty alertKey
  // marks success, so a message row must not leave its key empty.
  static constexpr std::array<ReplyRow, 10> kRows = {{
      {{"Username", "Mot de passe", "Missing"}, "alerteUser01"},
      {{"Indiquer", "pseudo", ""}, "alerteUser02"},
      {{"Indiquer", "passe", ""}, "alerteUser03"},
      {{"Empty", "", ""}, "alerteUser01"},
      {{"Provide", "Email", ""}, "alerteUser04"},
      {{"Provide", "Valid", "Email"}, "alerteUser04"},
      {{"Username", "Not", "Found"}, "alerteUser05"},
      {{"Account", "Not", "Found"}, "alerteUser06"},
      {{"Invalid", "Password", ""}, "alerteUser07"},
      {{"Successfully", "Logged", ""}, ""},
  }};
  return kRows;
}

bool matches(const ReplyRow& row, std::string_view text) {
  // Tokens may occur in any order and anywhere in the text, even inside longer words; empty slots
  // put no condition on it.
  return std::all_of(row.tokens.begin(), row.tokens.end(),
                     [text](std::string_view token) { return token.empty() || contains(text, token); });
}

SignInVerdict readSignInReply(std::string_view text) {
  SignInVerdict verdict;
  // The loop does not stop at the first match, so one reply can both carry alerts and set
  // signedIn.
  for (const ReplyRow& row : signInReplyRows()) {
    if (!matches(row, text)) continue;
    if (row.alertKey.empty()) {
      verdict.signedIn = true;
    } else {
      verdict.alertKeys.push_back(row.alertKey);
    }
  }
  return verdict;
}

std::optional<std::string> countryOf(std::string_view text, CountryOrder order) {
  static constexpr std::array<std::string_view, 8> kCountries = {"France",  "US",     "Norvege", "Suede",
                                                                 "Germany", "Italia", "Spain",   "England"};
  // Table order decides, not position in the reply: a text with "Spain" before "France" gives
  // "France".
  for (std::string_view country : kCountries) {
    if (!contains(text, country)) continue;
    if (order == CountryOrder::ReCheck && country == "England") return std::string("Norvege");
    return std::string(country);
  }
  return std::nullopt;
}

std::int32_t readCount(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // One sign is taken off before the digit check, so "+-7" still has a sign left and counts 0.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  // Read with the sign so that the most negative count fits.
  std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  // std::from_chars does not accept a leading plus, which is why only a minus was put back: "+7"
  // is read as "7". It reports overflow instead of wrapping, so "2147483648" returns 0.
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return 0;
  return value;
}

std::int32_t nextCount(std::int32_t value) {
  // Adding 1 to the largest value would be signed overflow, which is undefined.
  return value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
}

bool photoEntryRecorded(std::string_view text) { return contains(text, "Success"); }

// ---------------------------------------------------------------- the client

bool secureForCredentials(std::string_view url) {
  // The scheme is compared in lower case, so "HTTPS" passes as well. An address without "://" is
  // refused, which also covers an empty base address.
  const std::string scheme = lower(url.substr(0, url.find(':')));
  if (url.find("://") == std::string_view::npos) return false;
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  std::string_view rest = url.substr(url.find("://") + 3);
  // The authority ends at the first slash, question mark or hash. User information before the last
  // @ is dropped, so "localhost@other" is judged by "other" and not by "localhost".
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // A bracketed IPv6 host contains colons itself, so the port is cut after the closing bracket:
  // "[::1]:8080" becomes "[::1]". Other hosts end at their first colon.
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return isLoopbackHost(host);
}

AccountClient AccountClient::of(Engine& engine) {
  AccountClient client;
  // The client is borrowed from the engine, so the engine's service must outlive this object and
  // the requests made through it.
  client.http_ = requiredService<HttpClient>(engine);
  if (const auto* settings = requiredService<Settings>(engine)) client.baseUrl_ = settings->get("accountBaseUrl");
  return client;
}

std::shared_ptr<HttpRequest> AccountClient::post(std::string_view path, const FormFields& fields,
                                                 bool carriesCredentials) {
  const std::string url = baseUrl_ + std::string(path);
  if (!http_) return refused("No HTTP client");
  // The check runs on the full address just before sending, so each new request that carries a
  // password must pass true here to be covered by it.
  if (carriesCredentials && !secureForCredentials(url)) return refused(kInsecureAddress);
  return http_->postForm(url, fields);
}

std::shared_ptr<HttpRequest> AccountClient::signIn(const Credentials& credentials, const Device& device,
                                                   std::int32_t nbConnection, std::int32_t nbPhoto, SignInFrom from) {
  return post(kSignInPath, signInForm(credentials, device, nbConnection, nbPhoto, from), true);
}

std::shared_ptr<HttpRequest> AccountClient::connectionCount(const Credentials& credentials, bool submit) {
  return post(kConnectionCountPath, counterForm(credentials, submit), true);
}

std::shared_ptr<HttpRequest> AccountClient::photoCount(const Credentials& credentials) {
  return post(kPhotoCountPath, counterForm(credentials, false), true);
}

std::shared_ptr<HttpRequest> AccountClient::photoEntry(std::string_view company, std::string_view date,
                                                       std::string_view pathPhoto) {
  // This form holds no password, so it is sent without the address check.
  return post(kPhotoEntryPath, photoEntryForm(company, date, pathPhoto), false);
}

}  // namespace dolvik::app::account
