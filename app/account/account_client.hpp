#pragma once
// The account server's wire format: the four form posts the app makes under the `accountBaseUrl`
// setting, and how their plain-text replies are read. Nothing here keeps state; the sign-in menu,
// the background re-check and the photo publishing all go through it.
//
//   AccountClient client = AccountClient::of(engine());        // or AccountClient(http, baseUrl)
//   auto request = client.signIn({user, password}, device, nbConnexion, nbPhoto, SignInFrom::Menu);
//   co_await *request;
//   Outcome got = outcomeOf(request->reply(), Style::ErrorAware);
//   if (got.failed) log("Error downloading: " + got.error);
//   else for (const auto& key : readSignInReply(got.text).alertKeys) ...
//
// Requests, each an HTTP POST of a URL-encoded form, fields in this order:
//
//   sign-in             /admin/login2.php          Username, Password, DeviceModel, DeviceType,
//                                                   DeviceLanguage, NBConnection, NBPhoto
//                                                   [, Submit = "" from the background re-check]
//   connection counter  /admin/GetNBConnexion.php  Username, Password [, Submit = ""]
//   photo counter       /admin/GetNBPhoto.php      Username, Password
//   photo entry         /admin/uploadPhotoVessa.php username (the company), date
//                                                   ("yy-MM-dd HH:mm:ss", local), pathPhoto, Submit = ""
//
// Replies are searched for case-sensitive tokens (sign-in, photo entry) or read whole as a signed
// decimal integer (counters). Each caller picks how it learns of a failure (`Style`).
//
// Credentials travel only over TLS: a request that carries a password to an address that is
// neither https nor a loopback host is not sent, and completes at once as a transport error
// (`kInsecureAddress`), which callers treat as no connection. The platform's client verifies the
// server's certificate and ends a request after its time-out (30 s unless set otherwise).

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/http.hpp"

namespace dolvik {
class Engine;
}

namespace dolvik::app::account {

inline constexpr std::string_view kSignInPath = "/admin/login2.php";
inline constexpr std::string_view kConnectionCountPath = "/admin/GetNBConnexion.php";
inline constexpr std::string_view kPhotoCountPath = "/admin/GetNBPhoto.php";
inline constexpr std::string_view kPhotoEntryPath = "/admin/uploadPhotoVessa.php";

// The transport error of a credential-carrying request that was refused before it left.
inline constexpr std::string_view kInsecureAddress = "Refused: the account server address is not secure (https)";

// ---------------------------------------------------------------- failures

enum class Style {
  ErrorAware,  // a transport error or an HTTP error status fails the request; its text is not read
  Plain,       // nothing fails: the reply text is read as it came (empty when no answer came)
};

struct Outcome {
  bool failed = false;
  std::string error;  // the transport's error text, or "HTTP <status>"; empty unless failed
  std::string text;   // the reply text; empty when failed
};

[[nodiscard]] Outcome outcomeOf(const HttpReply& reply, Style style);

// ---------------------------------------------------------------- forms

struct Credentials {
  std::string username;
  std::string password;
};

// What the device says about itself, as the platform spells it.
struct Device {
  std::string model;     // DeviceModel
  std::string platform;  // DeviceType ("Android")
  std::string language;  // DeviceLanguage: the system language's English name
};

// The sign-in from the menu sends seven fields; the background re-check adds an empty "Submit".
enum class SignInFrom { Menu, ReCheck };

[[nodiscard]] FormFields signInForm(const Credentials& credentials, const Device& device, std::int32_t nbConnection,
                                    std::int32_t nbPhoto, SignInFrom from);
// The connection and photo counters. `submit` adds the empty "Submit" (the re-check's counter).
[[nodiscard]] FormFields counterForm(const Credentials& credentials, bool submit);
[[nodiscard]] FormFields photoEntryForm(std::string_view company, std::string_view date, std::string_view pathPhoto);

// "yy-MM-dd HH:mm:ss": two-digit year, 24-hour clock, from a broken-down local time.
[[nodiscard]] std::string photoEntryDate(const std::tm& localTime);

// ---------------------------------------------------------------- replies

// One row of the sign-in reply table: it matches when every token occurs in the reply.
struct ReplyRow {
  std::array<std::string_view, 3> tokens;  // unused slots are empty
  std::string_view alertKey;               // the text key of its dialog; empty for the success row
};

// The rows in the order they are tested; the last one is the success row.
[[nodiscard]] const std::array<ReplyRow, 10>& signInReplyRows();

[[nodiscard]] bool matches(const ReplyRow& row, std::string_view text);

struct SignInVerdict {
  // One entry per matching message row, in table order (a key may repeat).
  std::vector<std::string_view> alertKeys;
  bool signedIn = false;  // the success row matched
};

// Every row is tested; all those that match apply.
[[nodiscard]] SignInVerdict readSignInReply(std::string_view text);

// Which country range a reply names. Both orders test "France", "US", "Norvege", "Suede",
// "Germany", "Italia", "Spain", "England" and take the first one found; the re-check stores
// "England" as "Norvege". Nothing when the reply names none.
enum class CountryOrder { SignIn, ReCheck };
[[nodiscard]] std::optional<std::string> countryOf(std::string_view text, CountryOrder order);

// A counter reply: the whole text as a signed decimal integer ("12", "-3", "+7"); anything else
// (empty, spaces, a word after the digits, out of the 32-bit range) counts 0.
[[nodiscard]] std::int32_t readCount(std::string_view text);

// `value` + 1, held at the largest count rather than wrapping.
[[nodiscard]] std::int32_t nextCount(std::int32_t value);

// The photo entry was recorded.
[[nodiscard]] bool photoEntryRecorded(std::string_view text);

// ---------------------------------------------------------------- the client

// Whether a password may be sent to this address: https, or plain http to a loopback host.
[[nodiscard]] bool secureForCredentials(std::string_view url);

class AccountClient {
 public:
  // `baseUrl` is the account server's address without a trailing slash ("https://host").
  AccountClient(HttpClient& http, std::string baseUrl) : http_(&http), baseUrl_(std::move(baseUrl)) {}
  // The engine's HTTP client and the `accountBaseUrl` setting. Without an HTTP client every
  // request completes at once as a transport error.
  static AccountClient of(Engine& engine);

  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }

  std::shared_ptr<HttpRequest> signIn(const Credentials& credentials, const Device& device, std::int32_t nbConnection,
                                      std::int32_t nbPhoto, SignInFrom from);
  std::shared_ptr<HttpRequest> connectionCount(const Credentials& credentials, bool submit);
  std::shared_ptr<HttpRequest> photoCount(const Credentials& credentials);
  // `company` is the publishing client's company name; `date` as photoEntryDate() writes it.
  std::shared_ptr<HttpRequest> photoEntry(std::string_view company, std::string_view date, std::string_view pathPhoto);

 private:
  AccountClient() = default;
  std::shared_ptr<HttpRequest> post(std::string_view path, const FormFields& fields, bool carriesCredentials);

  HttpClient* http_ = nullptr;
  std::string baseUrl_;
};

}  // namespace dolvik::app::account
