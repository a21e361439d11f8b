// The account server's request handling, driven in-process: the replies of each endpoint, the
// counters, the photo entries, the stored hashes, the lock-out of repeated failed sign-ins (on an
// injected clock) and the subcommands.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_app.hpp"
#include "tools/account_server/account_service.hpp"
#include "tools/account_server/account_store.hpp"
#include "tools/account_server/cli.hpp"
#include "tools/account_server/form.hpp"
#include "tools/account_server/password_hash.hpp"

namespace dolvik::account_server {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The media type post() sends unless told otherwise. The bad-request test shows that the service
// takes it in another letter case and with a charset parameter, but answers 415 to text/plain,
// multipart and an empty type.
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
// 2026-03-05 15:00:00 UTC.
constexpr std::int64_t kStart = 1772722800;

// Percent-encodes byte by byte, so a multi-byte UTF-8 character becomes several escapes: "ø" is C3
// B8 and comes out as "%C3%B8". A space becomes "+", and a real "+" becomes "%2B", so the two stay
// distinct once decoded.
std::string encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    // std::isalnum is undefined for negative values, and plain char may be signed, so bytes from
    // 0x80 up must go through unsigned char. The cast also keeps c >> 4 within 0 to 15.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Keeps the given order and any repeated names: {{"a", "1"}, {"b", "x y"}} gives "a=1&b=x+y". Each
// field adds at least "=", so an empty body marks the first field and decides whether "&" is
// needed.
std::string formBody(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + encode(name) + "=" + encode(value);
  return body;
}

// The app's reading of a sign-in reply: the rows whose tokens all occur, case-sensitively.
std::vector<int> appRowsMatching(std::string_view reply) {
  // The order is part of the result, because rows are reported by position counted from 1. The
  // tests rely on 4 for an empty field, 7 and 8 for the two "Not Found" replies, 9 for a bad
  // password and 10 for success. A reply can match several rows: whatever matches row 6 also
  // matches row 5.
  static const std::vector<std::vector<std::string_view>> kRows = {
      {"Username", "Mot de passe", "Missing"},
      {"Indiquer", "pseudo"},
      {"Indiquer", "passe"},
      {"Empty"},
      {"Provide", "Email"},
      {"Provide", "Valid", "Email"},
      {"Username", "Not", "Found"},
      {"Account", "Not", "Found"},
      {"Invalid", "Password"},
      {"Successfully", "Logged"},
  };
  std::vector<int> rows;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const bool all = std::all_of(kRows[i].begin(), kRows[i].end(),
                                 [&](std::string_view token) { return reply.find(token) != std::string_view::npos; });
    if (all) rows.push_back(static_cast<int>(i) + 1);
  }
  return rows;
}

// The app's reading of the country: the first range found, in its order.
std::string appRangeOf(std::string_view reply) {
  // The order decides when a reply names two ranges, since the first hit wins. The search is
  // case-sensitive, so "US" is not found in "Successfully". A reply that names no range gives an
  // empty string.
  for (std::string_view range : {"France", "US", "Norvege", "Suede", "Germany", "Italia", "Spain", "England"}) {
    if (reply.find(range) != std::string_view::npos) return std::string(range);
  }
  return {};
}

using test::readFile;

// The stored hash, read past the store's API, which never hands it out for listing.
std::string storedHash(const std::filesystem::path& db, const std::string& username) {
  // Opens its own read-only connection beside the store's. A failed open, a failed prepare and an
  // unknown user all give an empty string, so a test should first check that the hash is not
  // empty. The query names the accounts table and its columns directly and must follow any change
  // of schema.
  sqlite3* h = nullptr;
  std::string hash;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT password_hash FROM accounts WHERE username = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(st, 1, username.c_str(), -1, SQLITE_TRANSIENT);
      // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into
      // hash first.
      if (sqlite3_step(st) == SQLITE_ROW) hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    // Finalizing a null statement does nothing, so this also serves a failed prepare. The close
    // below runs even when the open failed, because SQLite may still hand back a handle then.
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(h);
  return hash;
}

// Runs a real store on a temporary file behind a service whose clock is now_ and whose log lines
// land in logs_. Tests move time by assigning now_, and send requests through handle() without a
// socket.
class AccountServerTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kPassword = "correct horse";

  // The store must exist before the service, which is given a reference to it. Each test of this
  // fixture therefore starts with one active account, alice in France, with kPassword and no
  // sign-in yet.
  void SetUp() override {
    store_ = std::make_unique<AccountStore>(dbPath(), AccountStore::Mode::kCreateIfMissing);
    resetService(ServiceOptions{});
    addAccount("alice", kPassword, "France");
  }

  // Replaces the service but keeps the store, the clock and the collected logs. Only the
  // interactive cost is swapped for the minimum. Any other cost passes through unchanged, which
  // the rehash test needs for its {2, 16 * 1024}.
  void resetService(ServiceOptions options) {
    if (options.hashCost.opsLimit == HashCost::interactive().opsLimit &&
        options.hashCost.memLimit == HashCost::interactive().memLimit) {
      options.hashCost = HashCost::minimum();  // the cost is not under test, and tests stay fast
    }
    // The lambdas capture this and read now_ at each call, so a later change of now_ reaches a
    // service that is already built.
    service_ = std::make_unique<AccountService>(
        *store_, options, [this] { return now_; }, [this](const std::string& line) { logs_.push_back(line); });
  }

  [[nodiscard]] std::filesystem::path dbPath() const { return dir_.path() / "accounts.db"; }

  void addAccount(const std::string& user, std::string_view password, const std::string& range,
                  std::string_view status = kStatusActive) {
    NewAccount a;
    a.username = user;
    a.passwordHash = hashPassword(password, HashCost::minimum());
    a.countryRange = range;
    a.email = user + "@example.com";
    a.status = std::string(status);
    // ASSERT_TRUE returns from this helper only, not from the calling test. A name already taken
    // marks the test as failed, but its remaining lines still run.
    ASSERT_TRUE(store_->addAccount(a, now_));
  }

  // Sends the body exactly as given, so a test can post bodies that formBody would not produce,
  // such as one with a broken escape.
  HttpReply post(std::string_view path, const std::string& body, std::string_view contentType = kFormType) {
    return service_->handle({"POST", std::string(path), std::string(contentType), body});
  }
  HttpReply post(std::string_view path, const Fields& fields) { return post(path, formBody(fields)); }

  // The sign-in form as the menu sends it, with the counters given.
  HttpReply signIn(const std::string& user, const std::string& password, const std::string& connections = "0",
                   const std::string& photos = "0") {
    return post(kSignInPath, Fields{{"Username", user},
                                    {"Password", password},
                                    {"DeviceModel", "Pixel 7"},
                                    {"DeviceType", "Android"},
                                    {"DeviceLanguage", "French"},
                                    {"NBConnection", connections},
                                    {"NBPhoto", photos}});
  }

  // The counter endpoints need only the credentials and report nothing themselves. On success the
  // body is the stored count as decimal text.
  HttpReply counter(std::string_view path, const std::string& user, const std::string& password) {
    return post(path, Fields{{"Username", user}, {"Password", password}});
  }

  // An unknown user gives a default-constructed Account rather than a failure, so a mistyped name
  // shows up only as unexpected field values.
  [[nodiscard]] Account account(const std::string& user) const {
    auto found = store_->findForSignIn(user);
    return found ? found->account : Account{};
  }

  // Members are destroyed in reverse order, so this order matters: the service goes before the
  // store it refers to, and the store closes its file before the directory object goes. The clock
  // and the logs outlive the service whose lambdas use them.
  test::TempDir dir_;
  std::int64_t now_ = kStart;
  std::vector<std::string> logs_;
  std::unique_ptr<AccountStore> store_;
  std::unique_ptr<AccountService> service_;
};

// ---------------------------------------------------------------- form bodies

TEST(AccountServerForm, DecodesFieldsAndRefusesWhatDoesNotDecode) {
  struct Case {
    std::string body;
    std::optional<std::map<std::string, std::string>> fields;  // nullopt: refused
  };
  // The accepted cases fix the splitting rules: "+" and "%20" are both spaces, a name without "="
  // has an empty value, empty pieces between "&" are skipped, and only the first "=" separates, so
  // "a=b=c" gives a the value "b=c". A repeated name, an empty name and a cut-off escape refuse
  // the whole body. The UTF-8 cases sit at the edges: F4 90 80 80 would be U+110000, one past the
  // last code point.
  const std::vector<Case> cases = {
      {"", std::map<std::string, std::string>{}},
      {"a=1&b=x%20y+z", std::map<std::string, std::string>{{"a", "1"}, {"b", "x y z"}}},
      {"a", std::map<std::string, std::string>{{"a", ""}}},
      {"a=&b=2&&", std::map<std::string, std::string>{{"a", ""}, {"b", "2"}}},
      {"a=b=c", std::map<std::string, std::string>{{"a", "b=c"}}},
      {"name=D%C3%B8lvik", std::map<std::string, std::string>{{"name", "D\xC3\xB8lvik"}}},
      {"p=%26%3D%2B", std::map<std::string, std::string>{{"p", "&=+"}}},
      {"a=%ZZ", std::nullopt},
      {"a=%4", std::nullopt},
      {"a=%", std::nullopt},
      {"a=1&a=2", std::nullopt},
      {"=x", std::nullopt},
      {"a=%FF", std::nullopt},          // not UTF-8
      {"a=%C0%AF", std::nullopt},       // an overlong '/'
      {"a=%ED%A0%80", std::nullopt},    // a surrogate
      {"a=%F4%90%80%80", std::nullopt}  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const FormResult r = parseForm(c.body);
    if (!c.fields) {
      EXPECT_FALSE(r.form.has_value());
      EXPECT_FALSE(r.error.empty());
      // A refused body has no form, and c.fields is empty here, so the comparison below must not
      // be reached.
      continue;
    }
    ASSERT_TRUE(r.form.has_value()) << r.error;
    // Copied into an ordered map, so the comparison does not depend on how the form keeps its
    // fields.
    const std::map<std::string, std::string> got(r.form->fields.begin(), r.form->fields.end());
    EXPECT_EQ(got, *c.fields);
  }
}

// ---------------------------------------------------------------- sign-in

TEST_F(AccountServerTest, SignInRepliesWithTheTokensOfExactlyOneRowOfTheApp) {
  // Disabled, yet with a working password, so the cases below can tell a refusal for the status
  // from a refusal for the password.
  addAccount("dora", "dora's secret", "Suede", kStatusDisabled);
  struct Case {
    const char* what;
    Fields fields;
    std::string reply;
    std::vector<int> rows;
  };
  const std::string pw(kPassword);
  // The cases share one store and run in order, so failures add up. The successes for alice come
  // first and clear her count; three wrong passwords follow, and a fifth failure would answer with
  // the lock text instead. Her two empty-password cases do not count, or the third wrong one would
  // already be the fifth. The last case shows that the password is judged before the status: a
  // wrong guess does not reveal that dora is disabled.
  const std::vector<Case> cases = {
      {"the menu's seven fields",
       {{"Username", "alice"},
        {"Password", pw},
        {"DeviceModel", "Pixel 7"},
        {"DeviceType", "Android"},
        {"DeviceLanguage", "French"},
        {"NBConnection", "2"},
        {"NBPhoto", "0"}},
       "Successfully Logged France",
       {10}},
      {"the re-check's eight fields",
       {{"Username", "alice"},
        {"Password", pw},
        {"DeviceModel", "Pixel 7"},
        {"DeviceType", "Android"},
        {"DeviceLanguage", "French"},
        {"NBConnection", "2"},
        {"NBPhoto", "0"},
        {"Submit", ""}},
       "Successfully Logged France",
       {10}},
      {"credentials alone", {{"Username", "alice"}, {"Password", pw}}, "Successfully Logged France", {10}},
      {"no Username field", {{"Password", pw}}, "Empty field: Username", {4}},
      {"an empty Username", {{"Username", ""}, {"Password", pw}}, "Empty field: Username", {4}},
      {"no Password field", {{"Username", "alice"}}, "Empty field: Password", {4}},
      {"an empty Password", {{"Username", "alice"}, {"Password", ""}}, "Empty field: Password", {4}},
      {"both empty", {{"Username", ""}, {"Password", ""}}, "Empty field: Username", {4}},
      {"an unknown user", {{"Username", "mallory"}, {"Password", pw}}, "Username Not Found", {7}},
      {"a user name in another case", {{"Username", "Alice"}, {"Password", pw}}, "Username Not Found", {7}},
      {"a wrong password", {{"Username", "alice"}, {"Password", "wrong"}}, "Invalid Password", {9}},
      {"the password in another case", {{"Username", "alice"}, {"Password", "Correct Horse"}}, "Invalid Password", {9}},
      {"the password and more", {{"Username", "alice"}, {"Password", pw + " "}}, "Invalid Password", {9}},
      {"a disabled account",
       {{"Username", "dora"}, {"Password", "dora's secret"}},
       "Account Not Found (disabled)",
       {8}},
      {"a disabled account, wrong password", {{"Username", "dora"}, {"Password", "guess"}}, "Invalid Password", {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply r = post(kSignInPath, c.fields);
    EXPECT_EQ(r.status, 200);  // the sign-in menu reads no text from an error status
    EXPECT_EQ(r.body, c.reply);
    // Checked besides the exact text because the app looks only for tokens: a reworded reply that
    // matched a second row would be ambiguous to it. "Username Not Found" gives {7} and nothing
    // else.
    EXPECT_EQ(appRowsMatching(r.body), c.rows);
  }
}

TEST_F(AccountServerTest, SignInNamesTheAccountsRangeAsTheAppReadsIt) {
  // Uses the server's own list, so a range added there is tried here without further work, and
  // fails at appRangeOf until that helper's list knows it too.
  for (std::string_view range : countryRanges()) {
    SCOPED_TRACE(std::string(range));
    const std::string user = "user-" + std::string(range);
    addAccount(user, "pw of " + user, std::string(range));
    const HttpReply r = signIn(user, "pw of " + user);
    EXPECT_EQ(appRowsMatching(r.body), std::vector<int>{10});
    // Also proves that no range earlier in the app's order hides in the reply, since appRangeOf
    // would return that one instead.
    EXPECT_EQ(appRangeOf(r.body), range);
  }
  // Without this, an empty list would let the loop above pass without testing anything.
  EXPECT_EQ(countryRanges().size(), 8u);
}

TEST_F(AccountServerTest, ASuccessfulSignInRecordsItsTime) {
  now_ = kStart + 3600;
  ASSERT_EQ(signIn("alice", std::string(kPassword)).body, "Successfully Logged France");
  EXPECT_EQ(account("alice").lastSignIn, kStart + 3600);
  now_ += 60;
  // A failed attempt a minute later must leave the recorded time at that of the last success.
  ASSERT_EQ(signIn("alice", "wrong").body, "Invalid Password");
  EXPECT_EQ(account("alice").lastSignIn, kStart + 3600);
}

// ---------------------------------------------------------------- counters

TEST_F(AccountServerTest, CountersKeepTheHighestCountsReportedAtSuccessfulSignIns) {
  const std::string pw(kPassword);
  // Reads both counts with the right password, which also clears alice's failure count, so the
  // wrong-password step below cannot build up to a lock. The requests carry no counts and so
  // cannot change what they read.
  auto counts = [&] {
    return std::pair{counter(kConnectionCountPath, "alice", pw).body, counter(kPhotoCountPath, "alice", pw).body};
  };
  using P = std::pair<std::string, std::string>;
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ(counts(), (P{"0", "0"}));

  struct Step {
    const char* what;
    std::string password, connections, photos;
    P after;
  };
  // Each step builds on the one before, and the two counts move independently: after 5 and 12, a
  // report of 0 and 3 changes nothing, and 6 with an empty photo count raises only the
  // connections. Negative values are accepted but are below the stored count, so they have no
  // effect. The last step raises the photos from 12 to 13 and takes the connections to 2^31 - 1.
  const std::vector<Step> steps = {
      {"first report", pw, "5", "12", {"5", "12"}},
      {"a device that starts afresh", pw, "0", "3", {"5", "12"}},
      {"one more session, no photo count", pw, "6", "", {"6", "12"}},
      {"a negative count", pw, "-1", "-7", {"6", "12"}},
      {"a wrong password reports nothing", "wrong", "99", "99", {"6", "12"}},
      {"the largest 32-bit count", pw, "2147483647", "13", {"2147483647", "13"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The reply is not checked here, as one of the steps is meant to fail. What counts is the pair
    // read back afterwards.
    signIn("alice", s.password, s.connections, s.photos);
    EXPECT_EQ(counts(), s.after);
  }
  // The re-check's connection counter carries an empty "Submit".
  EXPECT_EQ(post(kConnectionCountPath, Fields{{"Username", "alice"}, {"Password", pw}, {"Submit", ""}}).body,
            "2147483647");
}

TEST_F(AccountServerTest, CounterEndpointsAnswerACountOrAnErrorStatus) {
  addAccount("dora", "dora's secret", "Suede", kStatusDisabled);
  // Two different counts, neither of them zero, so that swapped endpoints or a default value would
  // show.
  ASSERT_EQ(signIn("alice", std::string(kPassword), "4", "9").body, "Successfully Logged France");
  struct Case {
    const char* what;
    Fields fields;
    int status;
    std::string connections, photos;  // the bodies of the two endpoints
  };
  const std::string pw(kPassword);
  // Unlike the sign-in endpoint, which answers 200 with a text, these endpoints signal refusals by
  // status: 400 when a credential is missing or empty, 403 when the credentials are refused. The
  // body still carries the same wording as at sign-in.
  const std::vector<Case> cases = {
      {"good credentials", {{"Username", "alice"}, {"Password", pw}}, 200, "4", "9"},
      {"no user name", {{"Password", pw}}, 400, "Empty field: Username", "Empty field: Username"},
      {"an empty password",
       {{"Username", "alice"}, {"Password", ""}},
       400,
       "Empty field: Password",
       "Empty field: Password"},
      {"an unknown user", {{"Username", "nobody"}, {"Password", pw}}, 403, "Username Not Found", "Username Not Found"},
      {"a wrong password", {{"Username", "alice"}, {"Password", "nope"}}, 403, "Invalid Password", "Invalid Password"},
      {"a disabled account",
       {{"Username", "dora"}, {"Password", "dora's secret"}},
       403,
       "Account Not Found (disabled)",
       "Account Not Found (disabled)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is posted to both endpoints, so a wrong password costs alice two failures. The one
    // such case leaves her at two, and two more of them would reach the lock and turn the 403 into
    // 429.
    const HttpReply connections = post(kConnectionCountPath, c.fields);
    const HttpReply photos = post(kPhotoCountPath, c.fields);
    EXPECT_EQ(connections.status, c.status);
    EXPECT_EQ(photos.status, c.status);
    EXPECT_EQ(connections.body, c.connections);
    EXPECT_EQ(photos.body, c.photos);
  }
}

// ---------------------------------------------------------------- photo entries

TEST_F(AccountServerTest, PhotoEntriesAreRecordedAsSent) {
  const std::string address = "https://photos.example.com/img/photoshalvane/t480_26-03-05-03-00-00.png";
  // Moved off the start so that the receive time in the entries is seen to come from the clock,
  // not from the date field, which stays at 15:00:00.
  now_ = kStart + 5;
  const HttpReply r =
      post(kPhotoEntryPath,
           Fields{{"username", "Dølvik Lyon"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", address}, {"Submit", ""}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Success");
  // A salesperson who never entered a company still registers the photo; so does a leap day.
  EXPECT_EQ(post(kPhotoEntryPath, Fields{{"username", ""}, {"date", "28-02-29 23:59:59"}, {"pathPhoto", address}}).body,
            "Success");
  // Ids count up from 1 in the order of arrival. The date is kept as the text that was sent, not
  // converted. 28-02-29 passes because 2028 is a leap year.
  const std::vector<PhotoEntry> expected = {{1, "Dølvik Lyon", "26-03-05 15:00:00", address, kStart + 5},
                                            {2, "", "28-02-29 23:59:59", address, kStart + 5}};
  EXPECT_EQ(store_->photoEntries(), expected);
}

TEST_F(AccountServerTest, PhotoEntriesThatAreIncompleteOrMalformedAreRefused) {
  const std::string good = "http://photos.example.com/img/photoshalvane/a.png";
  struct Case {
    const char* what;
    Fields fields;
    std::string reply;  // the start of it
  };
  // A missing username is refused although an empty one is accepted, while a date is refused
  // either way. Dates must be real calendar dates in the exact form yy-mm-dd hh:mm:ss: 26-02-30
  // and 27-02-29 have the right shape but do not exist. Each case has a single fault, so the start
  // of the reply shows which field was blamed.
  const std::vector<Case> cases = {
      {"no username", {{"date", "26-03-05 15:00:00"}, {"pathPhoto", good}}, "Empty field: username"},
      {"no date", {{"username", "ACME"}, {"pathPhoto", good}}, "Empty field: date"},
      {"an empty date", {{"username", "ACME"}, {"date", ""}, {"pathPhoto", good}}, "Empty field: date"},
      {"no pathPhoto", {{"username", "ACME"}, {"date", "26-03-05 15:00:00"}}, "Empty field: pathPhoto"},
      {"a four-digit year",
       {{"username", "ACME"}, {"date", "2026-03-05 15:00:00"}, {"pathPhoto", good}},
       "Bad Request: date"},
      {"a one-digit month",
       {{"username", "ACME"}, {"date", "26-3-05 15:00:00"}, {"pathPhoto", good}},
       "Bad Request: date"},
      {"slashes", {{"username", "ACME"}, {"date", "26/03/05 15:00:00"}, {"pathPhoto", good}}, "Bad Request: date"},
      {"30 February", {{"username", "ACME"}, {"date", "26-02-30 10:00:00"}, {"pathPhoto", good}}, "Bad Request: date"},
      {"29 February of a common year",
       {{"username", "ACME"}, {"date", "27-02-29 10:00:00"}, {"pathPhoto", good}},
       "Bad Request: date"},
      {"month 13", {{"username", "ACME"}, {"date", "26-13-01 10:00:00"}, {"pathPhoto", good}}, "Bad Request: date"},
      {"hour 24", {{"username", "ACME"}, {"date", "26-03-05 24:00:00"}, {"pathPhoto", good}}, "Bad Request: date"},
      {"second 60", {{"username", "ACME"}, {"date", "26-03-05 23:59:60"}, {"pathPhoto", good}}, "Bad Request: date"},
      {"a 12-hour time stamp",
       {{"username", "ACME"}, {"date", "26-03-05-03-00-00"}, {"pathPhoto", good}},
       "Bad Request: date"},
      {"an FTP address",
       {{"username", "ACME"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", "ftp://h/a.png"}},
       "Bad Request: pathPhoto"},
      {"a relative path",
       {{"username", "ACME"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", "img/a.png"}},
       "Bad Request: pathPhoto"},
      {"no host",
       {{"username", "ACME"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", "https:///a.png"}},
       "Bad Request: pathPhoto"},
      {"a space",
       {{"username", "ACME"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", "https://h/a b.png"}},
       "Bad Request: pathPhoto"},
      {"an address too long",
       {{"username", "ACME"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", "https://h/" + std::string(2100, 'a')}},
       "Bad Request: pathPhoto"},
      {"a line break in the company",
       {{"username", "ACME\nforged"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", good}},
       "Bad Request: username"},
      {"a company too long",
       {{"username", std::string(201, 'c')}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", good}},
       "Bad Request: username"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply r = post(kPhotoEntryPath, c.fields);
    EXPECT_EQ(r.status, 400);
    // rfind with position 0 can match only at the very start, so 0 means that the reply begins
    // with the expected text. Whatever follows is left free.
    EXPECT_EQ(r.body.rfind(c.reply, 0), 0u) << r.body;
    EXPECT_EQ(r.body.find("Success"), std::string::npos);  // the app logs success on that word alone
  }
  // Checked once after all cases, so a single entry stored by any of them fails the test.
  EXPECT_TRUE(store_->photoEntries().empty());
}

// ---------------------------------------------------------------- bad requests

TEST_F(AccountServerTest, BadRequestsGetAClearReplyAndChangeNothing) {
  const std::string pw(kPassword);
  // The count of 50 is there to be noticed: were one of the refused variants carried out, alice's
  // connections would change from 0 and the comparison of accounts below would fail.
  const std::string goodSignIn = formBody({{"Username", "alice"}, {"Password", pw}, {"NBConnection", "50"}});
  // Used with a further fault added. The expected 400 shows that the form is judged before the
  // password, which would have answered 200 with "Invalid Password".
  const std::string wrongSignIn = formBody({{"Username", "alice"}, {"Password", "wrong"}});
  const std::string entry =
      formBody({{"username", "ACME"}, {"date", "26-03-05 15:00:00"}, {"pathPhoto", "https://h/img/a.png"}});
  struct Case {
    const char* what;
    HttpCall call;
    int status;
    std::string reply;  // the start of it
  };
  // Apart from the fault it names, each call is well formed, so the status can be traced to that
  // fault. The checks differ in status: 404 for the path, 413 for the size, 415 for the type and
  // 400 for the form's content.
  std::vector<Case> cases = {
      {"an unknown path", {"POST", "/admin/login.php", std::string(kFormType), goodSignIn}, 404, "No such endpoint"},
      {"a body too large",
       {"POST", std::string(kSignInPath), std::string(kFormType), goodSignIn + "&pad=" + std::string(9000, 'x')},
       413,
       "Payload Too Large"},
      {"a plain-text body",
       {"POST", std::string(kSignInPath), "text/plain", goodSignIn},
       415,
       "Unsupported Media Type"},
      {"a multipart body",
       {"POST", std::string(kPhotoEntryPath), "multipart/form-data; boundary=x", entry},
       415,
       "Unsupported Media Type"},
      {"no content type", {"POST", std::string(kSignInPath), "", goodSignIn}, 415, "Unsupported Media Type"},
      {"a bad escape",
       {"POST", std::string(kSignInPath), std::string(kFormType), goodSignIn + "&x=%G0"},
       400,
       "Bad Request"},
      {"Username twice",
       {"POST", std::string(kSignInPath), std::string(kFormType), goodSignIn + "&Username=bob"},
       400,
       "Bad Request"},
      {"a wrong password twice",
       {"POST", std::string(kSignInPath), std::string(kFormType), wrongSignIn + "&Password=x"},
       400,
       "Bad Request"},
      {"a wrong password with a bad count",
       {"POST", std::string(kSignInPath), std::string(kFormType), wrongSignIn + "&NBPhoto=many"},
       400,
       "Bad Request: NBPhoto"},
  };
  // The last three lie just outside or far beyond the 32-bit range of -2147483648 to 2147483647.
  // formBody escapes "+3" as "%2B3" and " 5" as "+5", so the server decodes them to the text
  // written here, and it is the number that is refused, not the form.
  for (const char* bad :
       {"abc", "1.5", "12abc", "0x10", "+3", " 5", "-", "2147483648", "-2147483649", "99999999999999999999"}) {
    cases.push_back({"a count that is not a 32-bit integer",
                     {"POST", std::string(kSignInPath), std::string(kFormType),
                      formBody({{"Username", "alice"}, {"Password", pw}, {"NBConnection", bad}})},
                     400,
                     "Bad Request: NBConnection"});
  }
  // Four paths with four methods give sixteen cases. The sign-in body is sent to the photo path
  // too, where its fields would not do: the 405 shows that the method is checked before the body.
  for (std::string_view path : {kSignInPath, kConnectionCountPath, kPhotoCountPath, kPhotoEntryPath}) {
    for (const char* method : {"GET", "PUT", "DELETE", "HEAD"}) {
      cases.push_back({"a method other than POST",
                       {method, std::string(path), std::string(kFormType), goodSignIn},
                       405,
                       "Method Not Allowed"});
    }
  }
  // Taken just before the loop, so that it holds alice's untouched state to compare with.
  const std::vector<Account> accountsBefore = store_->accounts();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.call.method + " " + c.call.path);
    const HttpReply r = service_->handle(c.call);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.rfind(c.reply, 0), 0u) << r.body;
    // HTTP requires a 405 to name the methods that are allowed.
    if (c.status == 405) {
      EXPECT_EQ(r.header("Allow"), "POST");
    }
  }
  EXPECT_EQ(store_->accounts(), accountsBefore);
  EXPECT_TRUE(store_->photoEntries().empty());

  // The same bodies, well sent, do change things: the cases above were refused for their fault.
  EXPECT_EQ(post(kSignInPath, goodSignIn, "Application/X-WWW-Form-Urlencoded; charset=UTF-8").body,
            "Successfully Logged France");
  // The valid sign-in takes effect: the 50 that the refused variants also carried is now stored.
  EXPECT_EQ(account("alice").connections, 50);
  EXPECT_EQ(post(kPhotoEntryPath, entry).body, "Success");
  EXPECT_EQ(store_->photoEntries().size(), 1u);
}

// ---------------------------------------------------------------- passwords

TEST_F(AccountServerTest, PasswordsAreStoredAsArgon2idHashesThatVerify) {
  addAccount("bob", kPassword, "US");  // the same password as alice
  // Both hashes are read from the file, not through the service, so this tests what is really on
  // disk.
  const std::string aliceHash = storedHash(dbPath(), "alice");
  const std::string bobHash = storedHash(dbPath(), "bob");
  ASSERT_FALSE(aliceHash.empty());
  EXPECT_NE(aliceHash, kPassword);
  EXPECT_EQ(aliceHash.find(kPassword), std::string::npos);
  // The prefix names the algorithm in libsodium's string format, where the salt and the cost stand
  // beside the digest.
  EXPECT_EQ(aliceHash.rfind("$argon2id$", 0), 0u);
  EXPECT_NE(aliceHash, bobHash);  // each has its own salt
  // sodium_init returns 0 the first time, 1 if the library is already initialised and -1 on
  // failure, so anything from 0 up will do.
  ASSERT_GE(sodium_init(), 0);
  // Verified with libsodium itself rather than verifyPassword, so a fault shared by the project's
  // hashing and verifying functions would not go unseen.
  EXPECT_EQ(crypto_pwhash_str_verify(aliceHash.c_str(), kPassword.data(), kPassword.size()), 0);
  EXPECT_EQ(crypto_pwhash_str_verify(bobHash.c_str(), kPassword.data(), kPassword.size()), 0);
  // As long as the real password and different only in its last letter, so a comparison that
  // stopped early would be caught.
  const std::string wrong = "correct horsf";
  EXPECT_NE(crypto_pwhash_str_verify(aliceHash.c_str(), wrong.data(), wrong.size()), 0);
  // Nowhere in the files either, in any page or journal.
  for (const char* suffix : {"", "-wal"}) {
    const auto file = dbPath().string() + suffix;
    // The journal is there only while SQLite keeps one, so its absence is no failure.
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(readFile(file).find(kPassword), std::string::npos) << file;
    }
  }
}

TEST_F(AccountServerTest, AHashOfAnotherCostIsReplacedAtTheNextCorrectPassword) {
  ServiceOptions options;
  // Differs from the minimum cost with which addAccount hashed alice's password, and from the
  // interactive cost, which resetService would have replaced.
  options.hashCost = {2, 16 * 1024};
  resetService(options);
  const std::string before = storedHash(dbPath(), "alice");
  // Makes sure of the starting point: without a difference in cost, the checks below would say
  // nothing about replacing a hash.
  ASSERT_TRUE(needsRehash(before, options.hashCost));

  ASSERT_EQ(signIn("alice", "wrong").body, "Invalid Password");
  // A failed attempt must leave the hash alone. Hashing anew needs the right password in plain
  // text, which only a correct sign-in supplies.
  EXPECT_EQ(storedHash(dbPath(), "alice"), before);

  ASSERT_EQ(signIn("alice", std::string(kPassword)).body, "Successfully Logged France");
  const std::string after = storedHash(dbPath(), "alice");
  EXPECT_NE(after, before);
  EXPECT_FALSE(needsRehash(after, options.hashCost));
  EXPECT_TRUE(verifyPassword(after, kPassword));
  EXPECT_EQ(signIn("alice", std::string(kPassword)).body, "Successfully Logged France");
  // A hash that already has the wanted cost is kept. A needless rehash would show here even for
  // the same password, because a new salt changes the string.
  EXPECT_EQ(storedHash(dbPath(), "alice"), after);
}

TEST(AccountServerPasswordHash, RefusesWhatIsNotAHashOfThePassword) {
  const std::string hash = hashPassword("pässword", HashCost::minimum());
  EXPECT_TRUE(verifyPassword(hash, "pässword"));
  // Near misses: a letter without its accent, and the right password with a line break at its end.
  for (const std::string& notIt : {std::string(""), std::string("password"), std::string("pässword\n")}) {
    EXPECT_FALSE(verifyPassword(hash, notIt)) << notIt;
  }
  // What cannot be read as a hash never verifies, and asks to be replaced.
  for (const std::string& badHash :
       {std::string(""), std::string("pässword"), hash + std::string(200, 'x'), std::string(hash).insert(5, 1, '\0')}) {
    // Covers an empty string, plain text, a valid hash with 200 characters added, and a hash with
    // a NUL after its first five characters, which a C function would read as just "$argo". Each
    // must give a plain false rather than an exception.
    EXPECT_FALSE(verifyPassword(badHash, "pässword"));
    EXPECT_TRUE(needsRehash(badHash, HashCost::minimum()));
  }
  // A damaged hash may still parse; it never verifies either.
  EXPECT_FALSE(verifyPassword(hash.substr(0, hash.size() - 4), "pässword"));
  std::string altered = hash;
  char& c = altered[altered.size() - 10];  // a whole six bits of the digest
  // The replacement must differ from what stood there: "A" becomes "B" and anything else becomes
  // "A", so the digest is changed whatever the random salt produced.
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(verifyPassword(altered, "pässword"));
}

// ---------------------------------------------------------------- failed sign-ins

TEST(AccountServerLockoutPolicy, LocksFromTheFifthFailureForADoublingWindow) {
  const LockoutPolicy policy;
  // The lock starts at 30 s with the fifth failure and doubles with each further one, up to 900 s.
  // Nine failures give 480, and ten would give 960 but are capped. The case of a million failures
  // makes sure that the doubling does not overflow.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {1, 0}, {4, 0}, {5, 30}, {6, 60}, {7, 120}, {8, 240}, {9, 480}, {10, 900}, {11, 900}, {1000000, 900}};
  for (const auto& [failures, seconds] : cases) EXPECT_EQ(policy.lockSeconds(failures), seconds) << failures;
}

TEST_F(AccountServerTest, RepeatedFailedSignInsLockTheAccountForAGrowingWindow) {
  addAccount("bob", "bob's secret", "US");
  const std::string pw(kPassword);
  struct Step {
    std::int64_t at;  // seconds after the start
    std::string password;
    std::string reply;
  };
  // The lock text starts with the ordinary "Invalid Password", so the app's token matching still
  // reads it as row 9.
  const std::string locked = "Invalid Password: too many failed sign-ins; try again in ";
  // The fifth failure at 4 s locks until 34 s, so 5 s leaves 29 and 33 s leaves 1. At 34 s the
  // lock is already over. The sixth failure there locks for 60 s, until 94 s. "wrong 7" at 93 s
  // falls inside the lock and neither counts nor extends it, or the right password one second
  // later would be refused.
  const std::vector<Step> steps = {
      {0, "wrong 1", "Invalid Password"},
      {1, "wrong 2", "Invalid Password"},
      {2, "wrong 3", "Invalid Password"},
      {3, "wrong 4", "Invalid Password"},
      {4, "wrong 5", locked + "30 s"},  // the fifth failure locks for 30 s
      {5, pw, locked + "29 s"},         // the right password is not even checked
      {33, pw, locked + "1 s"},
      {34, "wrong 6", locked + "60 s"},  // the lock is over; the next failure doubles it
      {93, "wrong 7", locked + "1 s"},
      {94, pw, "Successfully Logged France"},
      {95, "wrong again", "Invalid Password"},  // a correct password starts the count afresh
  };
  for (const Step& s : steps) {
    now_ = kStart + s.at;
    SCOPED_TRACE("at " + std::to_string(s.at) + " s with " + s.password);
    const HttpReply r = signIn("alice", s.password);
    // The sign-in endpoint keeps 200 even while locked. Only the counter endpoints use 429.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, s.reply);
    EXPECT_EQ(appRowsMatching(r.body),
              (s.reply == "Successfully Logged France" ? std::vector<int>{10} : std::vector<int>{9}));
    // Another account is never held up.
    EXPECT_EQ(signIn("bob", "bob's secret").body, "Successfully Logged US");
  }
  // Only the attempt at 95 s counts, as the success at 94 s cleared the earlier six.
  EXPECT_EQ(account("alice").failedSignIns, 1);
}

TEST_F(AccountServerTest, TheLockCoversTheCounterEndpointsAndTheirFailuresCount) {
  // Failures are counted per account, not per endpoint: four here and a fifth at the other counter
  // endpoint bring on the lock.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(counter(kPhotoCountPath, "alice", "guess").status, 403);
  const HttpReply fifth = counter(kConnectionCountPath, "alice", "guess");
  // The request that causes the lock already answers 429 with the full 30 s. It is not reported as
  // an ordinary 403 first.
  EXPECT_EQ(fifth.status, 429);
  EXPECT_EQ(fifth.header("Retry-After"), "30");
  now_ += 10;
  const HttpReply during = counter(kPhotoCountPath, "alice", std::string(kPassword));
  EXPECT_EQ(during.status, 429);
  EXPECT_EQ(during.header("Retry-After"), "20");
  EXPECT_EQ(signIn("alice", std::string(kPassword)).body,
            "Invalid Password: too many failed sign-ins; try again in 20 s");
  // Ten seconds in, two attempts with the right password have been turned away. Neither added to
  // the count of five, nor moved the end of the lock.
  const Account held = account("alice");
  EXPECT_EQ(held.failedSignIns, 5);
  EXPECT_EQ(held.lockedUntil, kStart + 30);
  // Now exactly at lockedUntil, which is the first second at which the account is open again.
  now_ += 20;
  // Success at a counter endpoint clears the count and the lock, just as a sign-in does. The "0"
  // is alice's photo count, as no photos were ever reported.
  EXPECT_EQ(counter(kPhotoCountPath, "alice", std::string(kPassword)).body, "0");
  EXPECT_EQ(account("alice").failedSignIns, 0);
  EXPECT_EQ(account("alice").lockedUntil, 0);
}

TEST_F(AccountServerTest, TheLockOutLastsAcrossARestart) {
  // All five fall on the same clock second, so the lock runs to kStart + 30.
  for (int i = 0; i < 5; ++i) signIn("alice", "guess");
  // The service refers to the store that the next line replaces, so it has to go first.
  service_.reset();
  // kMustExist makes sure that the lock is read back from the existing file and not from a newly
  // created one.
  store_ = std::make_unique<AccountStore>(dbPath(), AccountStore::Mode::kMustExist);
  resetService(ServiceOptions{});
  now_ += 1;
  EXPECT_EQ(signIn("alice", std::string(kPassword)).body,
            "Invalid Password: too many failed sign-ins; try again in 29 s");
}

// ---------------------------------------------------------------- logs

TEST_F(AccountServerTest, LogsNeverCarryAPasswordAHashOrAnUnknownUserName) {
  const std::string pw(kPassword);
  signIn("alice", pw);
  // From here on the requests pass through the different outcomes: a wrong password, an unknown
  // user, a counter read, then failures up to the lock and past it. The counter success clears the
  // count, so the lock comes with the fourth round of the loop, and the last two rounds are
  // refused while it holds.
  signIn("alice", "hunter2 wrong");
  signIn("my password 123", pw);  // a password typed into the user-name field
  counter(kPhotoCountPath, "alice", pw);
  counter(kConnectionCountPath, "alice", "hunter2 wrong");
  for (int i = 0; i < 6; ++i) signIn("alice", "hunter2 wrong");
  post(kSignInPath, "Username=alice&Password=" + encode(pw) + "&NBPhoto=x");
  post(kSignInPath, "Username=alice&Password=" + encode(pw) + "&Password=again");
  // Thirteen requests were sent. Without a lower bound, a service that logged nothing would pass
  // the search for secrets.
  ASSERT_GE(logs_.size(), 10u);
  const std::string hash = storedHash(dbPath(), "alice");
  for (const std::string& line : logs_) {
    SCOPED_TRACE(line);
    // "again" is the second password sent in the last request. It also occurs in the lock reply's
    // "try again in", so a log line that quoted that reply would fail here as well.
    for (const std::string& secret :
         {pw, std::string("hunter2"), std::string("my password"), hash, std::string("$argon2"), std::string("again")}) {
      EXPECT_EQ(line.find(secret), std::string::npos);
    }
  }
  // The name of an account that exists may be logged, and a successful sign-in must be. Only names
  // that match no account are kept out.
  EXPECT_TRUE(std::any_of(logs_.begin(), logs_.end(),
                          [](const std::string& l) { return l.find("\"alice\" signed in") != std::string::npos; }));
}

// ---------------------------------------------------------------- the file

TEST(AccountServerStore, KeepsAccountsAndEntriesInAnOwnerOnlyFile) {
  test::TempDir dir;
  const auto db = dir.path() / "accounts.db";
  {
    // The inner block closes the store, so what is checked afterwards comes from the file and not
    // from memory.
    AccountStore store(db, AccountStore::Mode::kCreateIfMissing);
    ASSERT_TRUE(store.addAccount({"alice", hashPassword("pw", HashCost::minimum()), "Italia", "", "active"}, 7));
    // A name already taken is reported by false, not by an exception, and changes nothing: the
    // range stays Italia and the creation time 7, as checked after reopening.
    EXPECT_FALSE(store.addAccount({"alice", hashPassword("other", HashCost::minimum()), "Spain", "", "active"}, 8));
    store.addPhotoEntry("ACME", "26-03-05 15:00:00", "https://h/a.png", 9);
  }
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  AccountStore reopened(db, AccountStore::Mode::kMustExist);
  const std::vector<Account> accounts = reopened.accounts();
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].username, "alice");
  EXPECT_EQ(accounts[0].countryRange, "Italia");
  EXPECT_EQ(accounts[0].createdAt, 7);
  EXPECT_EQ(reopened.photoEntries(), (std::vector<PhotoEntry>{{1, "ACME", "26-03-05 15:00:00", "https://h/a.png", 9}}));
}

TEST(AccountServerStore, NarrowsAnExistingFileOpenToOthersToItsOwner) {
  test::TempDir dir;
  const auto db = dir.path() / "accounts.db";
  { AccountStore store(db, AccountStore::Mode::kCreateIfMissing); }
  // Another connection keeps the WAL and shared-memory files in place, as a running server would.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  // The write is what makes SQLite create the -wal and -shm files, and they stay while this
  // connection is open. The statement names the columns of photo_entries directly and must follow
  // a change of schema.
  ASSERT_EQ(sqlite3_exec(other,
                         "BEGIN IMMEDIATE; INSERT INTO photo_entries (company, date, path_photo, received_at) "
                         "VALUES ('a', 'b', 'c', 1); COMMIT;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::vector<std::string> files = {db.string(), db.string() + "-wal", db.string() + "-shm"};
  for (const std::string& f : files) {
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
    // Readable by group and others, which is the state that opening the store has to correct.
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
  }
  {
    AccountStore store(db, AccountStore::Mode::kMustExist);
    // Opening narrows all three files, the two side files as well as the database, and tightened()
    // reports each of them.
    EXPECT_EQ(store.tightened().size(), 3u);
    // The row written by the other connection is still readable, so changing the permissions did
    // not disturb the journal.
    EXPECT_EQ(store.photoEntries().size(), 1u);
  }
  for (const std::string& f : files) {
    struct stat st {};
    if (::stat(f.c_str(), &st) != 0) continue;  // the last connection to close may remove them
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  sqlite3_close(other);
  // The modes are already narrow after the first opening, so a second one finds nothing to correct
  // and reports nothing.
  AccountStore again(db, AccountStore::Mode::kMustExist);
  EXPECT_TRUE(again.tightened().empty());
}

TEST(AccountServerStore, RefusesAFileThatIsNotAnAccountDatabase) {
  test::TempDir dir;
  // Not an SQLite file at all. Its content is compared again at the end to show that it was not
  // overwritten.
  dir.write("notes.txt", std::string(4096, 'n'));
  {
    sqlite3* h = nullptr;
    // A valid SQLite file, but one with a foreign table and none of the store's own. Creating the
    // accounts tables inside it would damage another program's data.
    ASSERT_EQ(sqlite3_open((dir.path() / "other.db").c_str(), &h), SQLITE_OK);
    sqlite3_exec(h, "CREATE TABLE preferences (key TEXT, value)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  { AccountStore store(dir.path() / "newer.db", AccountStore::Mode::kCreateIfMissing); }
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "newer.db").c_str(), &h), SQLITE_OK);
    // Marks a database made by the store with version 2, which this store does not accept.
    sqlite3_exec(h, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  // The first two use kCreateIfMissing on purpose: permission to create a database must not extend
  // to taking over a file that already exists.
  const std::vector<std::pair<std::string, AccountStore::Mode>> cases = {
      {"notes.txt", AccountStore::Mode::kCreateIfMissing},
      {"other.db", AccountStore::Mode::kCreateIfMissing},
      {"newer.db", AccountStore::Mode::kMustExist},
      {"missing.db", AccountStore::Mode::kMustExist},
  };
  for (const auto& [name, mode] : cases) {
    SCOPED_TRACE(name);
    try {
      AccountStore store(dir.path() / name, mode);
      // Reached only if the constructor did not throw. It records the failure and lets the
      // remaining cases run.
      ADD_FAILURE() << "opened";
    } catch (const AccountStoreError& e) {
      // The message has to name the file, so that whoever runs the server can tell which path was
      // meant.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  // A refused kMustExist must not leave an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.db"));
  EXPECT_EQ(readFile(dir.path() / "notes.txt"), std::string(4096, 'n'));
}

// ---------------------------------------------------------------- subcommands

class AccountServerCliTest : public ::testing::Test {
 protected:
  // The result of one command: its exit code and what it wrote to each stream.
  struct Run {
    int code;
    std::string out, err;
  };

  // Runs a command inside the test process with string streams in place of the terminal. The clock
  // stands at kStart, hashing uses the minimum cost, and waitForStop returns at once, so a serve
  // that did start would not block the test.
  Run run(std::vector<std::string> args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    CliEnvironment env(in, out, err);
    env.hashCost = HashCost::minimum();
    env.clock = [] { return kStart; };
    env.waitForStop = [](const AccountHttpServer&) {};
    const int code = runCli(args, env);
    return {code, out.str(), err.str()};
  }

  [[nodiscard]] std::string db() const { return (dir_.path() / "accounts.db").string(); }

  // Signs in through the service on the file the subcommands wrote.
  std::string signIn(const std::string& user, const std::string& password) {
    // Opens the store for this one call and closes it on return, so a subcommand run afterwards
    // finds the file free.
    AccountStore store(db(), AccountStore::Mode::kMustExist);
    ServiceOptions options;
    options.hashCost = HashCost::minimum();
    AccountService service(
        store, options, [] { return kStart; }, nullptr);
    return service
        .handle({"POST", std::string(kSignInPath), std::string(kFormType),
                 formBody({{"Username", user}, {"Password", password}})})
        .body;
  }

  test::TempDir dir_;
};

TEST_F(AccountServerCliTest, AddAccountReadsThePasswordFromItsInput) {
  // Only the first line of the input is the password. The second line is tried as one below and is
  // refused.
  const Run added =
      run({"add-account", "--db", db(), "--user", "alice", "--range", "Germany", "--email", "alice@example.de"},
          "s3cret pass\nnot read\n");
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(added.out, "added alice (Germany, active)\n");
  EXPECT_EQ(signIn("alice", "s3cret pass"), "Successfully Logged Germany");
  EXPECT_EQ(signIn("alice", "not read"), "Invalid Password");

  // A password piped from a Windows file ends in CR LF; the CR is not part of it.
  ASSERT_EQ(
      run({"add-account", "--db", db(), "--user", "bob", "--range", "England", "--status", "disabled"}, "bob pw\r\n")
          .code,
      0);
  // The disabled reply proves that the password matched: had the CR been kept, the answer would
  // have been "Invalid Password".
  EXPECT_EQ(signIn("bob", "bob pw"), "Account Not Found (disabled)");
  // A last line without its line break counts.
  ASSERT_EQ(run({"add-account", "--db", db(), "--user", "carla", "--range", "Italia"}, "carla pw").code, 0);
  EXPECT_EQ(signIn("carla", "carla pw"), "Successfully Logged Italia");
}

TEST_F(AccountServerCliTest, BadUsageIsRefusedAndAddsNothing) {
  // Creates the database that the cases below need, and the account for the duplicate-name case.
  ASSERT_EQ(run({"add-account", "--db", db(), "--user", "taken", "--range", "Spain"}, "pw\n").code, 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string message;
  };
  // Code 2 stands for a wrong command line, and 1 for a command that was well formed but could not
  // be carried out: no usable password on the input, a name already taken, or no database. Ranges
  // are compared case-sensitively, so "france" is refused. In "p\x01w" the escape ends before the
  // w, which is not a hex digit.
  const std::vector<Case> cases = {
      {{}, "", 2, "usage:"},
      {{"remove-account", "--db", db()}, "", 2, "unknown command"},
      {{"add-account", "--user", "x", "--range", "Spain"}, "pw\n", 2, "--db is required"},
      {{"add-account", "--db", db(), "--range", "Spain"}, "pw\n", 2, "--user is required"},
      {{"add-account", "--db", db(), "--user", "x"}, "pw\n", 2, "--range is required"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Mars"}, "pw\n", 2, "the range must be one of"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "france"}, "pw\n", 2, "the range must be one of"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain", "--password", "pw"},
       "",
       2,
       "never from the command line"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain", "--user", "y"}, "pw\n", 2, "given twice"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain", "--colour", "red"},
       "pw\n",
       2,
       "unknown option"},
      {{"add-account", "--db", db(), "--user", "x", "--range"}, "pw\n", 2, "needs a value"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain", "--email", "not-an-address"},
       "pw\n",
       2,
       "e-mail"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain", "--status", "locked"}, "pw\n", 2, "status"},
      {{"add-account", "--db", db(), "--user", " x", "--range", "Spain"}, "pw\n", 2, "user name"},
      {{"add-account", "--db", db(), "--user", "x\ty", "--range", "Spain"}, "pw\n", 2, "user name"},
      {{"add-account", "--db", db(), "--user", std::string(65, 'u'), "--range", "Spain"}, "pw\n", 2, "user name"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain"}, "", 1, "no password"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain"}, "\n", 1, "no password"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain"},
       std::string(1025, 'p') + "\n",
       1,
       "longer than"},
      {{"add-account", "--db", db(), "--user", "x", "--range", "Spain"}, "p\x01w\n", 1, "control characters"},
      {{"add-account", "--db", db(), "--user", "taken", "--range", "Spain"}, "other\n", 1, "is taken"},
      {{"list-accounts"}, "", 2, "--db is required"},
      {{"list-accounts", "--db", (dir_.path() / "none.db").string()}, "", 1, "no account database"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The arguments joined by spaces name the case in a failure message.
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Run r = run(c.args, c.input);
    EXPECT_EQ(r.code, c.code);
    // Refusals are looked for on the error stream. Only a part of the message is compared, so its
    // wording around that part may change.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const Run listed = run({"list-accounts", "--db", db()});
  ASSERT_EQ(listed.code, 0);
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2);  // the header and "taken"
  // The refused second "taken" came with the password "other". The first password still works, so
  // the account was not overwritten.
  EXPECT_EQ(signIn("taken", "pw"), "Successfully Logged Spain");
  // Listing a database that does not exist must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "none.db"));
}

TEST_F(AccountServerCliTest, ListAccountsShowsEveryAccountButNeverAHash) {
  // Added before alice, although the expected output lists alice first: the listing goes by user
  // name, not by the order of creation.
  ASSERT_EQ(run({"add-account", "--db", db(), "--user", "zoe", "--range", "Norvege"}, "zoe pw\n").code, 0);
  ASSERT_EQ(
      run({"add-account", "--db", db(), "--user", "alice", "--range", "US", "--email", "a@example.com"}, "alice pw\n")
          .code,
      0);
  {
    // Gives alice counts and a sign-in time through the service, so that the listing has something
    // other than defaults to show. The block closes the store before the command opens the file.
    AccountStore store(db(), AccountStore::Mode::kMustExist);
    ServiceOptions options;
    options.hashCost = HashCost::minimum();
    AccountService service(
        store, options, [] { return kStart; }, nullptr);
    service.handle(
        {"POST", std::string(kSignInPath), std::string(kFormType),
         formBody({{"Username", "alice"}, {"Password", "alice pw"}, {"NBConnection", "3"}, {"NBPhoto", "8"}})});
  }
  const Run r = run({"list-accounts", "--db", db()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Compared as a whole, so the columns, their order and the tabs are all fixed. alice shows the
  // reported 3 and 8 and the fixed clock as an ISO time in UTC. A "-" stands for an empty e-mail
  // and for a time that was never set, as in zoe's row.
  EXPECT_EQ(r.out,
            "USER\tRANGE\tSTATUS\tEMAIL\tCONNECTIONS\tPHOTOS\tFAILED_SIGN_INS\tLOCKED_UNTIL\tLAST_SIGN_IN\n"
            "alice\tUS\tactive\ta@example.com\t3\t8\t0\t-\t2026-03-05T15:00:00Z\n"
            "zoe\tNorvege\tactive\t-\t0\t0\t0\t-\t-\n");
  EXPECT_EQ(r.out.find("argon2"), std::string::npos);
}

TEST_F(AccountServerCliTest, ServeRefusesABadPortOrAMissingDatabase) {
  // The database exists, so in the port and address cases only the option itself can be the reason
  // for the refusal.
  ASSERT_EQ(run({"add-account", "--db", db(), "--user", "alice", "--range", "US"}, "pw\n").code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // 70000 is above the largest port number, 65535. The last case has an acceptable port, so it
  // gets past the options and fails on the missing file with code 1 instead of 2.
  const std::vector<Case> cases = {
      {{"serve", "--db", db(), "--port", "70000"}, 2, "the port"},
      {{"serve", "--db", db(), "--port", "http"}, 2, "the port"},
      {{"serve", "--db", db(), "--port", "-1"}, 2, "the port"},
      {{"serve", "--db", db(), "--address", ""}, 2, "address"},
      {{"serve"}, 2, "--db is required"},
      {{"serve", "--db", (dir_.path() / "none.db").string(), "--port", "0"}, 1, "no account database"},
  };
  for (const Case& c : cases) {
    const Run r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The server must not announce that it is listening before the options and the database have
    // been accepted.
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
  }
}

}  // namespace
}  // namespace dolvik::account_server
