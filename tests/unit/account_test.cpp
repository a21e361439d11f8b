// The account server's wire format: the sign-in reply table, the counters, the range words, the
// forms in field order, the photo-entry date, the two ways of reading a failure, and which
// addresses may receive a password.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account/account_client.hpp"
#include "platform/services/http.hpp"

namespace dolvik {
namespace {

using namespace app::account;

// ---------------------------------------------------------------- the sign-in reply table

struct ReplyCase {
  // The reply body as the server would send it. It is also printed when a check fails, because the
  // cases of a parameterized suite are otherwise known only by their number.
  const char* reply;
  // One key for each matching row, in table order and with repeats kept, so the number of entries
  // matters as much as their values. An empty list means that no dialog is expected, which holds
  // both for success and for an unknown reply.
  std::vector<std::string_view> alertKeys;
  // Independent of the keys: a reply can raise an alert and still count as signed in.
  bool signedIn;
};

class SignInReply : public ::testing::TestWithParam<ReplyCase> {};

// Compares both halves of the verdict. The vectors must agree in length, order and content, so a
// dropped duplicate or a swapped pair fails.
TEST_P(SignInReply, EveryMatchingRowAppliesInTableOrder) {
  const ReplyCase& c = GetParam();
  const SignInVerdict verdict = readSignInReply(c.reply);
  EXPECT_EQ(verdict.alertKeys, c.alertKeys) << "reply: " << c.reply;
  EXPECT_EQ(verdict.signedIn, c.signedIn) << "reply: " << c.reply;
}

// A row needs all its tokens somewhere in the reply, and a match does not stop the search.
// "Indiquer pseudo et mot de passe" satisfies the pseudo row and the mot de passe row, giving 02
// then 03. "Please Provide Valid Email" yields 04 twice, while the same text without "Valid"
// yields it once. A reply that matches nothing gives no key and no sign-in, so the caller sees an
// empty verdict rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignInReply,
    ::testing::Values(ReplyCase{"", {}, false}, ReplyCase{"Server busy, try later", {}, false},
                      ReplyCase{"Username or Mot de passe Missing", {"alerteUser01"}, false},
                      ReplyCase{"Username Missing", {}, false},  // one token short of row 1
                      ReplyCase{"Indiquer un pseudo", {"alerteUser02"}, false},
                      ReplyCase{"Indiquer un mot de passe", {"alerteUser03"}, false},
                      ReplyCase{"Indiquer pseudo et mot de passe", {"alerteUser02", "alerteUser03"}, false},
                      ReplyCase{"Empty field", {"alerteUser01"}, false},
                      ReplyCase{"Please Provide Email", {"alerteUser04"}, false},
                      ReplyCase{"Please Provide Valid Email", {"alerteUser04", "alerteUser04"}, false},
                      ReplyCase{"Username Not Found", {"alerteUser05"}, false},
                      ReplyCase{"Account Not Found", {"alerteUser06"}, false},
                      ReplyCase{"Invalid Password", {"alerteUser07"}, false},
                      ReplyCase{"Successfully Logged", {}, true},
                      ReplyCase{"<html><body>User Successfully Logged in: France</body></html>", {}, true},
                      // Both a message row and the success row.
                      ReplyCase{"Invalid Password; Successfully Logged", {"alerteUser07"}, true},
                      // Rows 1, 4 and 7 together, in table order.
                      ReplyCase{"Username / Mot de passe Missing. Empty. Username Not Found",
                                {"alerteUser01", "alerteUser01", "alerteUser05"},
                                false},
                      // Letter case counts.
                      ReplyCase{"successfully logged", {}, false}, ReplyCase{"SUCCESSFULLY LOGGED", {}, false},
                      ReplyCase{"invalid password", {}, false}, ReplyCase{"username not found", {}, false},
                      ReplyCase{"provide valid email", {}, false}, ReplyCase{"indiquer pseudo", {}, false},
                      ReplyCase{"Successfully Loggedin", {}, true}));  // tokens are substrings, not words

// Pins the shape of the table that the verdict relies on: an empty alert key marks the success
// row, and that row comes last.
TEST(SignInReplyRows, TheSuccessRowIsLastAndHasNoDialog) {
  const auto& rows = signInReplyRows();
  EXPECT_TRUE(rows.back().alertKey.empty());
  // Ties the last row to its token, so that an unrelated row with an empty key at the end would
  // not pass.
  EXPECT_TRUE(matches(rows.back(), "Successfully Logged"));
  // Stops one short of the end to leave out the success row. Writing i + 1 < size() avoids
  // subtracting from an unsigned size, and the printed number counts from 1 like the row numbers
  // in the cases above.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_FALSE(rows[i].alertKey.empty()) << "row " << i + 1;
}

// ---------------------------------------------------------------- range words

struct CountryCase {
  const char* reply;
  // nullopt means that the reply names no known range, which is different from an empty word.
  std::optional<std::string> signIn;
  std::optional<std::string> reCheck;
};

class ReplyCountry : public ::testing::TestWithParam<CountryCase> {};

// Reads the same reply under both orders, since the sign-in and the re-check can give different
// words for it.
TEST_P(ReplyCountry, FirstInRangeOrder) {
  const CountryCase& c = GetParam();
  EXPECT_EQ(countryOf(c.reply, CountryOrder::SignIn), c.signIn) << "reply: " << c.reply;
  EXPECT_EQ(countryOf(c.reply, CountryOrder::ReCheck), c.reCheck) << "reply: " << c.reply;
}

// The two columns differ only for "England" on its own, which the re-check reports as "Norvege".
// In "England then Suede" both orders reach Suede first, so both columns agree again. "STATUS"
// gives "US" from its last two letters, and "us" gives nothing because case counts.
INSTANTIATE_TEST_SUITE_P(Words, ReplyCountry,
                         ::testing::Values(CountryCase{"Successfully Logged", std::nullopt, std::nullopt},
                                           CountryCase{"Successfully Logged France", "France", "France"},
                                           CountryCase{"Successfully Logged US", "US", "US"},
                                           CountryCase{"Successfully Logged Norvege", "Norvege", "Norvege"},
                                           CountryCase{"Successfully Logged Suede", "Suede", "Suede"},
                                           CountryCase{"Successfully Logged Germany", "Germany", "Germany"},
                                           CountryCase{"Successfully Logged Italia", "Italia", "Italia"},
                                           CountryCase{"Successfully Logged Spain", "Spain", "Spain"},
                                           CountryCase{"Successfully Logged England", "England", "Norvege"},
                                           // The order of the list wins, not the place in the reply.
                                           CountryCase{"Spain, France", "France", "France"},
                                           CountryCase{"England then Suede", "Suede", "Suede"},
                                           CountryCase{"England and Spain", "Spain", "Spain"},
                                           CountryCase{"france", std::nullopt, std::nullopt},
                                           CountryCase{"us", std::nullopt, std::nullopt},
                                           CountryCase{"STATUS", "US", "US"}));  // a substring counts

// ---------------------------------------------------------------- counters

struct CountCase {
  const char* text;
  // 0 is also the expected value for text that cannot be read, so a result of 0 alone does not
  // tell a real zero from a bad reply.
  std::int32_t value;
};

class CounterReply : public ::testing::TestWithParam<CountCase> {};

TEST_P(CounterReply, WholeTextAsSignedDecimal) { EXPECT_EQ(readCount(GetParam().text), GetParam().value); }

// The whole text must be a number: a space, a newline or a word on either side gives 0, not the
// digits that could be read. One leading sign is accepted, but not a sign alone or two of them.
// Values outside 32 bits also give 0 and are not clamped: 2147483647 is kept, and 2147483648
// becomes 0.
INSTANTIATE_TEST_SUITE_P(Texts, CounterReply,
                         ::testing::Values(CountCase{"12", 12}, CountCase{"0", 0}, CountCase{"007", 7},
                                           CountCase{"-3", -3}, CountCase{"+7", 7}, CountCase{"2147483647", 2147483647},
                                           CountCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                                           CountCase{"2147483648", 0}, CountCase{"99999999999999999999", 0},
                                           CountCase{"", 0}, CountCase{"12 photos", 0}, CountCase{"photos 12", 0},
                                           CountCase{" 12", 0}, CountCase{"12 ", 0}, CountCase{"12\n", 0},
                                           CountCase{"-", 0}, CountCase{"+", 0}, CountCase{"--1", 0},
                                           CountCase{"1.5", 0}, CountCase{"1e3", 0}, CountCase{"0x1A", 0},
                                           CountCase{"1,000", 0}, CountCase{"\xd9\xa1\xd9\xa2", 0}));

// Adding one to the largest int32 would be signed overflow, which is undefined in C++, so the
// counter stays where it is. Negative counts step up normally, from -1 to 0.
TEST(CounterNext, AddsOneAndHoldsAtTheLargest) {
  EXPECT_EQ(nextCount(0), 1);
  EXPECT_EQ(nextCount(12), 13);
  EXPECT_EQ(nextCount(-1), 0);
  EXPECT_EQ(nextCount(std::numeric_limits<std::int32_t>::max()), std::numeric_limits<std::int32_t>::max());
}

// The token may stand anywhere, so "Successfully recorded" inside markup counts, but its capital S
// is required.
TEST(PhotoEntryReply, SuccessToken) {
  EXPECT_TRUE(photoEntryRecorded("Success"));
  EXPECT_TRUE(photoEntryRecorded("<b>Successfully recorded</b>"));
  EXPECT_FALSE(photoEntryRecorded("success"));
  EXPECT_FALSE(photoEntryRecorded(""));
}

// ---------------------------------------------------------------- forms

std::string encoded(const FormFields& fields) { return HttpClient::encodeForm(fields); }

TEST(AccountForms, SignInFromTheMenuHasSevenFieldsAndTheReCheckEight) {
  // The password holds an ampersand and a space on purpose: a raw & would end the field early in a
  // form body, so it must arrive as %26, and the space as %20 rather than a plus sign.
  const Credentials who{"j.dupont@x.fr", "p&ss word"};
  const Device device{"Pixel 7", "Android", "French"};
  // The connection count comes before the photo count. The negative photo count shows that the
  // form sends the number as it is, without clamping it to zero.
  const FormFields menu = signInForm(who, device, 13, -2, SignInFrom::Menu);
  ASSERT_EQ(menu.size(), 7u);
  EXPECT_EQ(encoded(menu),
            "Username=j.dupont%40x.fr&Password=p%26ss%20word&DeviceModel=Pixel%207&DeviceType=Android&"
            "DeviceLanguage=French&NBConnection=13&NBPhoto=-2");
  const FormFields reCheck = signInForm(who, device, 13, -2, SignInFrom::ReCheck);
  ASSERT_EQ(reCheck.size(), 8u);
  // Building the expected text from the menu form proves that the first seven fields are the same
  // and that the empty Submit comes last.
  EXPECT_EQ(encoded(reCheck), encoded(menu) + "&Submit=");
}

// The flag of counterForm only decides whether an empty Submit is appended. Empty credentials
// still send both field names, so the server receives the same shape of form.
TEST(AccountForms, CountersAndPhotoEntry) {
  EXPECT_EQ(encoded(counterForm({"u", "p"}, false)), "Username=u&Password=p");
  EXPECT_EQ(encoded(counterForm({"u", "p"}, true)), "Username=u&Password=p&Submit=");
  EXPECT_EQ(encoded(counterForm({"", ""}, false)), "Username=&Password=");
  // This form spells its first field "username" in lower case, unlike the other forms. The ø is
  // escaped as its two UTF-8 bytes, C3 and B8, and the colons and slashes of the photo address are
  // escaped too.
  EXPECT_EQ(encoded(photoEntryForm("Dølvik", "26-03-05 15:00:00", "https://p.invalid/img/a b.png")),
            "username=D%C3%B8lvik&date=26-03-05%2015%3A00%3A00&pathPhoto=https%3A%2F%2Fp.invalid%2Fimg%2Fa%20b.png&"
            "Submit=");
}

struct DateCase {
  // Calendar values as people write them, with the full year and January as 1; the test converts
  // them to what std::tm expects.
  int year, month, day, hour, minute, second;
  const char* text;
};

class PhotoEntryDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(PhotoEntryDate, TwoDigitYearAnd24HourClock) {
  const DateCase& c = GetParam();
  // The braces zero the members that are not set below, such as the weekday and the daylight
  // saving flag.
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
  t.tm_year = c.year - 1900;
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = c.hour;
  t.tm_min = c.minute;
  t.tm_sec = c.second;
  EXPECT_EQ(photoEntryDate(t), c.text);
}

// The year 2000 must print as "00" and 1999 as "99", so the century is lost and the padding is
// kept. Hours 0, 15 and 23 would each look different on a 12-hour clock.
INSTANTIATE_TEST_SUITE_P(Dates, PhotoEntryDate,
                         ::testing::Values(DateCase{2026, 3, 5, 15, 0, 0, "26-03-05 15:00:00"},
                                           DateCase{2026, 12, 31, 23, 59, 59, "26-12-31 23:59:59"},
                                           DateCase{2030, 1, 1, 0, 0, 0, "30-01-01 00:00:00"},
                                           DateCase{2000, 7, 4, 9, 5, 7, "00-07-04 09:05:07"},
                                           DateCase{1999, 11, 9, 12, 30, 1, "99-11-09 12:30:01"}));

// ---------------------------------------------------------------- failures

struct OutcomeCase {
  // Filled in the order status, body, error; a status of 0 goes with a request that got no answer.
  HttpReply reply;
  Style style;
  bool failed;
  const char* error;
  const char* text;
};

class ReplyOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// The three parts are checked together because the style decides all of them: whether the reply
// counts as failed, which error is given and which text is passed on.
TEST_P(ReplyOutcome, ByStyle) {
  const OutcomeCase& c = GetParam();
  const Outcome got = outcomeOf(c.reply, c.style);
  EXPECT_EQ(got.failed, c.failed);
  EXPECT_EQ(got.error, c.error);
  EXPECT_EQ(got.text, c.text);
}

// ErrorAware turns a transport error or a status such as 302 or 500 into a failure with empty
// text; the error is the transport message, or "HTTP" and the status. Plain reports no failure and
// hands on the body whatever the status, so a timeout reads as an empty reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyOutcome,
    ::testing::Values(OutcomeCase{{200, "12", ""}, Style::ErrorAware, false, "", "12"},
                      OutcomeCase{{200, "12", ""}, Style::Plain, false, "", "12"},
                      OutcomeCase{{0, "", "Timed out"}, Style::ErrorAware, true, "Timed out", ""},
                      OutcomeCase{{0, "", "Timed out"}, Style::Plain, false, "", ""},
                      // The error page is not read, nor quoted in the error.
                      OutcomeCase{{500, "Invalid Password for bob:pw", ""}, Style::ErrorAware, true, "HTTP 500", ""},
                      OutcomeCase{{500, "Successfully Logged", ""}, Style::Plain, false, "", "Successfully Logged"},
                      OutcomeCase{{302, "moved", ""}, Style::ErrorAware, true, "HTTP 302", ""}));

// ---------------------------------------------------------------- where a password may go

struct AddressCase {
  const char* url;
  bool secure;
};

class CredentialAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CredentialAddress, TlsOrThisMachine) {
  EXPECT_EQ(secureForCredentials(GetParam().url), GetParam().secure) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Urls, CredentialAddress,
                         ::testing::Values(AddressCase{"https://accounts.example.com/admin/login2.php", true},
                                           AddressCase{"HTTPS://accounts.example.com/admin/login2.php", true},
                                           AddressCase{"http://accounts.example.com/admin/login2.php", false},
                                           AddressCase{"http://localhost:8080/admin/login2.php", true},
                                           AddressCase{"http://LOCALHOST/admin/login2.php", true},
                                           AddressCase{"http://127.0.0.1/admin/login2.php", true},
                                           AddressCase{"http://127.10.0.3:9/admin/login2.php", true},
                                           AddressCase{"http://[::1]:8080/admin/login2.php", true},
                                           AddressCase{"http://127.0.0.1.evil.example/admin/login2.php", false},
                                           AddressCase{"http://localhost.evil.example/admin/login2.php", false},
                                           AddressCase{"http://127.0.0.1@evil.example/admin/login2.php", false},
                                           AddressCase{"http://evil.example@127.0.0.1/admin/login2.php", true},
                                           AddressCase{"http://127.0.0.256/admin/login2.php", false},
                                           AddressCase{"http://10.0.0.1/admin/login2.php", false},
                                           AddressCase{"ftp://accounts.example.com/admin/login2.php", false},
                                           AddressCase{"/admin/login2.php", false}, AddressCase{"", false}));

// A client that records what it was asked to send.
class RecordingHttp : public HttpClient {
 public:
  struct Sent {
    std::string url;
    FormFields fields;
  };
  // Kept in call order, so a test can match an index to the call that caused it.
  std::vector<Sent> sent;
  // The callback is dropped and the new request is left unfinished, so a request from this client
  // reports done() as false. The last test uses that to tell a sent request from a refused one.
  std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields, Callback) override {
    sent.push_back({url, fields});
    return std::make_shared<HttpRequest>();
  }
  std::shared_ptr<HttpRequest> get(const std::string& url, Callback) override {
    sent.push_back({url, {}});
    return std::make_shared<HttpRequest>();
  }
};

TEST(AccountClientRequests, EachEndpointUnderTheBaseUrl) {
  // Declared before the client that uses it, so it is destroyed after it.
  RecordingHttp http;
  AccountClient client(http, "https://accounts.example.com");
  client.signIn({"u", "p"}, {"m", "Android", "English"}, 1, 2, SignInFrom::ReCheck);
  client.connectionCount({"u", "p"}, true);
  client.photoCount({"u", "p"});
  client.photoEntry("Dolvik", "26-03-05 15:00:00", "https://photos.example.com/a.png");
  // ASSERT ends the test here if a call sent nothing, before the indexing below could run past the
  // end.
  ASSERT_EQ(http.sent.size(), 4u);
  EXPECT_EQ(http.sent[0].url, "https://accounts.example.com/admin/login2.php");
  // Eight fields show that the ReCheck origin reached the form; the menu would give seven.
  EXPECT_EQ(http.sent[0].fields.size(), 8u);
  EXPECT_EQ(http.sent[1].url, "https://accounts.example.com/admin/GetNBConnexion.php");
  EXPECT_EQ(encoded(http.sent[1].fields), "Username=u&Password=p&Submit=");
  EXPECT_EQ(http.sent[2].url, "https://accounts.example.com/admin/GetNBPhoto.php");
  EXPECT_EQ(encoded(http.sent[2].fields), "Username=u&Password=p");
  EXPECT_EQ(http.sent[3].url, "https://accounts.example.com/admin/uploadPhotoVessa.php");
  EXPECT_EQ(http.sent[3].fields.front().first, "username");
}

TEST(AccountClientRequests, PasswordsNeverGoOverPlainHttp) {
  RecordingHttp http;
  AccountClient client(http, "http://accounts.example.com");
  // All three calls run before the first pass of the loop, and the list keeps their requests alive
  // until it ends.
  for (const auto& request : {client.signIn({"u", "p"}, {}, 0, 0, SignInFrom::Menu),
                              client.connectionCount({"u", "p"}, false), client.photoCount({"u", "p"})}) {
    // A refused request is already finished when it is returned, so the caller can read its reply
    // at once without waiting for a callback.
    ASSERT_TRUE(request->done());
    EXPECT_EQ(request->reply().error, kInsecureAddress);
    // The refusal travels as an ordinary transport error, so code that reads failures through
    // outcomeOf gets the same text without a special case.
    EXPECT_EQ(outcomeOf(request->reply(), Style::ErrorAware).error, kInsecureAddress);
  }
  EXPECT_TRUE(http.sent.empty());
  // The photo entry carries no password.
  EXPECT_FALSE(client.photoEntry("Dolvik", "26-03-05 15:00:00", "x")->done());
  // Only the photo entry was recorded, over the same plain http base that stopped the three calls
  // above.
  EXPECT_EQ(http.sent.size(), 1u);
}

}  // namespace
}  // namespace dolvik
