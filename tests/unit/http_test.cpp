/*
 * Checks the HTTP layer at three levels: how form fields are encoded, how the headless client
 * answers from queued replies, and how scenario scripts drive that client. Nothing goes over a
 * network: a test queues replies under a key, makes requests, then advances a frame or pumps the
 * client so that callbacks run. The key comes from the request's address and the accountBaseUrl
 * setting, so the fixture and the script setup both provide Settings before any request is made. A
 * request is recorded when it is made, but its reply arrives only at a later pump, and many checks
 * depend on that gap.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/headless/headless_http.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "support/script_session.hpp"

namespace dolvik {
namespace {

constexpr const char* kBase = "https://account.invalid";

// ------------------------------------------------------------------ encodeForm

struct FormCase {
  const char* name;
  // An ordered list of pairs, not a map: the cases need both the caller's order and repeated names
  // to survive.
  FormFields fields;
  const char* encoded;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class HttpEncodeForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(HttpEncodeForm, EncodesFieldsInOrder) {
  // encodeForm is called on the class, so these cases need no engine or client.
  EXPECT_EQ(HttpClient::encodeForm(GetParam().fields), GetParam().encoded);
}

// Bytes outside the unreserved set become a percent sign and two upper-case hex digits, one byte
// at a time: the two UTF-8 bytes C3 B8 become %C3%B8. A space is %20, so a literal plus must
// become %2B. The control-byte case passes a length of 5 because the string ends in a zero byte
// that a plain C string would drop. The last argument turns case names into test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Http, HttpEncodeForm,
    ::testing::Values(
        FormCase{"Nothing", {}, ""}, FormCase{"OneField", {{"a", "1"}}, "a=1"},
        FormCase{"CallersOrderNotSorted", {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}}, "zeta=1&alpha=2&mid=3"},
        FormCase{"RepeatedNamesKept", {{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
        FormCase{"Utf8Bytes",
                 {{"brand", "D\xC3\xB8lvik"}, {"city", "Z\xC3\xBCrich \xE2\x82\xAC"}},
                 "brand=D%C3%B8lvik&city=Z%C3%BCrich%20%E2%82%AC"},
        FormCase{"SpaceIsPercent20AndPlusIsEncoded", {{"q", "a b+c"}}, "q=a%20b%2Bc"},
        FormCase{"ReservedCharacters",
                 {{"k&=?", "/#%:@!$'()*,;[]\""}},
                 "k%26%3D%3F=%2F%23%25%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D%22"},
        FormCase{"UnreservedKept", {{"Az09-._~", "zA90~_.-"}}, "Az09-._~=zA90~_.-"},
        FormCase{"ControlAndHighBytesUpperHex", {{"b", std::string("\n\t\x7F\xFF\0", 5)}}, "b=%0A%09%7F%FF%00"},
        FormCase{"EmptyValues", {{"user", ""}, {"password", ""}, {"x", "1"}}, "user=&password=&x=1"},
        FormCase{"EmptyName", {{"", "v"}, {"", ""}}, "=v&="}),
    [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ headless client

class HttpHeadless : public ::testing::Test {
 protected:
  // Order matters: the types are registered before the platform is built on the registry, and the
  // settings service is provided before a test makes a request, since keys are worked out from it.
  HttpHeadless() {
    registerPlatformTypes(reg);
    platform = std::make_unique<HeadlessPlatform>(
        reg, HeadlessPlatform::Options{test::engineTestAssets(), data.path() / "data", 1.0 / 60.0});
    settings = std::make_shared<Settings>();
    settings->set("accountBaseUrl", kBase);
    services().provide<Settings>(settings);
    http = services().find<HeadlessHttpClient>();
  }
  Services& services() { return platform->engine().services(); }
  // A post whose reply is kept, and a count of its callbacks.
  struct Sent {
    // The count and the reply are on the heap because Sent is returned and copied by value. The
    // callback shares ownership of both, so it writes to the same objects that the test reads,
    // wherever the Sent has moved.
    std::shared_ptr<HttpRequest> request;
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<HttpReply> reply = std::make_shared<HttpReply>();
  };
  Sent post(const std::string& url, const FormFields& fields = {{"a", "1"}}) {
    Sent s;
    // The callback captures the two shared pointers by value, not s itself, because it runs at a
    // later pump, after this function has returned.
    s.request =
        services().find<HttpClient>()->postForm(url, fields, [calls = s.calls, reply = s.reply](const HttpReply& r) {
          ++*calls;
          *reply = r;
        });
    return s;
  }

  // The registry and the temporary directory are declared before the platform, so they are
  // destroyed after it.
  TypeRegistry reg;
  test::TempDir data;
  std::unique_ptr<HeadlessPlatform> platform;
  std::shared_ptr<Settings> settings;
  // Borrowed from the engine's services; it must not be used after the platform is gone.
  HeadlessHttpClient* http = nullptr;
};

// Code that asks for the general HttpClient must reach the same object whose queue the tests fill,
// or queued replies would never be seen.
TEST_F(HttpHeadless, IsTheHttpClientOfTheEngine) {
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(static_cast<HttpClient*>(http), services().find<HttpClient>());
}

// Four requests meet three queued replies, so the fourth gets the cannot-connect error. A single
// frame delivers all four.
TEST_F(HttpHeadless, AnswersFromTheQueueInOrderThenCannotConnect) {
  http->queueText("/login.php", "first");
  http->queueStatus("/login.php", 404, "missing");
  http->queueFailure("/login.php", "Timed out");
  std::vector<Sent> sent;
  for (int i = 0; i < 4; ++i) sent.push_back(post(std::string(kBase) + "/login.php"));
  platform->frame();

  struct Want {
    // Zero means that no HTTP response arrived; the reason is then in error and the body is empty.
    long status;
    const char* body;
    const char* error;
  };
  const Want want[] = {
      {200, "first", ""}, {404, "missing", ""}, {0, "", "Timed out"}, {0, "", HeadlessHttpClient::kCannotConnect}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(sent[i].request->done());
    EXPECT_EQ(*sent[i].calls, 1);
    EXPECT_EQ(sent[i].reply->status, want[i].status);
    EXPECT_EQ(sent[i].reply->body, want[i].body);
    EXPECT_EQ(sent[i].reply->error, want[i].error);
    // The reply can also be read from the request object, not just from the callback's argument.
    EXPECT_EQ(sent[i].request->reply().body, want[i].body);
  }
  // The three outcomes: 200 is ok, 404 is an HTTP failure with a body, and status 0 is a transport
  // failure.
  EXPECT_TRUE(sent[0].reply->ok());
  EXPECT_TRUE(sent[1].reply->httpFailed());
  EXPECT_TRUE(sent[2].reply->transportFailed());
  EXPECT_EQ(http->queued("/login.php"), 0u);
}

TEST_F(HttpHeadless, RepliesArriveAtTheNextPumpNotBefore) {
  http->queueText("/a", "one");
  http->queueText("/a", "two");
  http->queueText("/a", "three");
  Sent first = post(std::string(kBase) + "/a");
  EXPECT_FALSE(first.request->done());
  EXPECT_EQ(*first.calls, 0);
  EXPECT_EQ(http->inFlight(), 1u);

  // A request made from a callback waits for the pump after.
  Sent second;
  // This outer request takes "two", and its callback posts the one kept in second. Capturing by
  // reference is fine here because the frame that runs the callback is within this function.
  services().find<HttpClient>()->postForm(std::string(kBase) + "/a", {},
                                          [&](const HttpReply&) { second = post(std::string(kBase) + "/a"); });
  // The first frame delivers "one" and "two" and starts the second request, which stays pending.
  // The next frame gives it "three". Were new requests served in the same pump, a callback that
  // always posts again could keep a pump from ending.
  platform->frame();
  ASSERT_TRUE(second.request);
  EXPECT_FALSE(second.request->done());
  EXPECT_EQ(*first.calls, 1);
  EXPECT_EQ(first.reply->body, "one");
  platform->frame();
  EXPECT_TRUE(second.request->done());
  EXPECT_EQ(second.reply->body, "three");
}

// The request to /a is made first but does not use up the reply queued for /b.
TEST_F(HttpHeadless, RepliesGoOnlyToTheirPath) {
  http->queueText("/b", "for b");
  Sent a = post(std::string(kBase) + "/a");
  Sent b = post(std::string(kBase) + "/b");
  platform->frame();
  EXPECT_EQ(a.reply->error, HeadlessHttpClient::kCannotConnect);
  EXPECT_EQ(b.reply->body, "for b");
}

struct KeyCase {
  const char* name;
  const char* base;
  const char* url;
  const char* key;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HttpHeadlessKey : public HttpHeadless, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(HttpHeadlessKey, KeysByThePartAfterTheBaseUrl) {
  // Replaces the base that the fixture set, so each case is judged against its own.
  settings->set("accountBaseUrl", GetParam().base);
  EXPECT_EQ(http->keyOf(GetParam().url), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Http, HttpHeadlessKey,
    ::testing::Values(KeyCase{"UnderTheBase", kBase, "https://account.invalid/admin/login2.php", "/admin/login2.php"},
                      KeyCase{"QueryAfterTheBase", kBase, "https://account.invalid?x=1", "?x=1"},
                      KeyCase{"OtherHostIsWhole", kBase, "https://other.invalid/test", "https://other.invalid/test"},
                      KeyCase{"LongerHostIsNotUnderTheBase", kBase, "https://account.invalid.example/x",
                              "https://account.invalid.example/x"},
                      KeyCase{"TheBaseItselfIsWhole", kBase, kBase, kBase},
                      KeyCase{"BaseWithSlashLeavesNone", "https://account.invalid/", "https://account.invalid/a.php",
                              "a.php"},
                      KeyCase{"NoBaseIsWhole", "", "https://account.invalid/a.php", "https://account.invalid/a.php"}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// The same address is requested twice. Under kBase its key is "/x", where nothing is queued; after
// the setting changes, its key is the whole address, which has the reply. The first record keeps
// its old key, so each key counts one.
TEST_F(HttpHeadless, ReadsTheBaseUrlWhenTheRequestIsMade) {
  http->queueText("https://account.invalid/x", "whole");
  post("https://account.invalid/x");
  settings->set("accountBaseUrl", "https://elsewhere.invalid");
  Sent s = post("https://account.invalid/x");
  EXPECT_EQ(http->count("/x"), 1u);
  EXPECT_EQ(http->count("https://account.invalid/x"), 1u);
  platform->frame();
  EXPECT_EQ(s.reply->body, "whole");
}

TEST_F(HttpHeadless, RecordsEveryRequest) {
  // Moves engine time above zero, so the check on the recorded time cannot pass with a time that
  // was never filled in.
  platform->frames(3);
  post(std::string(kBase) + "/login.php", {{"user", "D\xC3\xB8lvik"}, {"pw", "a b"}});
  services().find<HttpClient>()->get("https://other.invalid/ping");
  post(std::string(kBase) + "/login.php", {{"user", "x"}});

  ASSERT_EQ(http->requests().size(), 3u);
  // A reference into the client's list, taken once all three requests are made, since a further
  // request could move the elements.
  const auto& first = http->requests()[0];
  EXPECT_EQ(first.url, "https://account.invalid/login.php");
  EXPECT_EQ(first.key, "/login.php");
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.fields, (FormFields{{"user", "D\xC3\xB8lvik"}, {"pw", "a b"}}));
  EXPECT_EQ(first.form, "user=D%C3%B8lvik&pw=a%20b");
  EXPECT_DOUBLE_EQ(first.time, platform->engine().time().time());
  EXPECT_GT(first.time, 0);
  const auto& get = http->requests()[1];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.key, "https://other.invalid/ping");
  // A GET carries no form, so its recorded form is empty rather than absent.
  EXPECT_EQ(get.form, "");

  EXPECT_EQ(http->count("/login.php"), 2u);
  EXPECT_EQ(http->count("https://other.invalid/ping"), 1u);
  EXPECT_EQ(http->count("/nothing"), 0u);
  ASSERT_NE(http->last("/login.php"), nullptr);
  // Two requests share this key; last gives the later one, whose form is "user=x".
  EXPECT_EQ(http->last("/login.php")->form, "user=x");
  EXPECT_EQ(http->last("/nothing"), nullptr);
}

// The exception leaves pump before the second reply is delivered. That reply must stay pending,
// neither lost nor marked done, and the next pump delivers it.
TEST_F(HttpHeadless, ACallbackThatThrowsLosesNoOtherReply) {
  http->queueText("/a", "one");
  http->queueText("/a", "two");
  services().find<HttpClient>()->postForm(std::string(kBase) + "/a", {},
                                          [](const HttpReply&) { throw std::runtime_error("component bug"); });
  Sent next = post(std::string(kBase) + "/a");
  // Pumps the client directly instead of running a frame, so the exception is checked where it
  // leaves the client.
  EXPECT_THROW(http->pump(), std::runtime_error);
  EXPECT_FALSE(next.request->done());
  http->pump();
  EXPECT_EQ(next.reply->body, "two");
}

// ------------------------------------------------------------------ script commands

// Posts {user, password} to its url (or gets it) and keeps the reply.
class Poster : public Component {
 public:
  std::string url;
  std::string user = "D\xC3\xB8lvik";
  // The space and the ampersand must be escaped; a bare ampersand would split the form into an
  // extra field.
  std::string password = "a b&c";
  // Starts at -1 so that "no reply yet" differs from 0, which a transport failure reports.
  int status = -1;
  std::string body;
  std::string error;
  int replies = 0;

  void Post() { send(false); }
  void Get() { send(true); }
  // Scripts reach the component by these names, as in "call Poster Post" and "expect Poster.status
  // == 200", so renaming one breaks the scenario lines below.
  static void reflect(TypeBuilder<Poster>& t) {
    t.field("url", &Poster::url)
        .field("user", &Poster::user)
        .field("password", &Poster::password)
        .field("status", &Poster::status)
        .field("body", &Poster::body)
        .field("error", &Poster::error)
        .field("replies", &Poster::replies)
        .op("Post", &Poster::Post)
        .op("Get", &Poster::Get);
  }

 private:
  void send(bool get) {
    auto* http = engine().services().find<HttpClient>();
    // Holds a Ref instead of a bare this, because the reply comes in a later frame and the
    // component may be gone by then; the callback then returns without writing.
    auto done = [self = Ref<Poster>(this)](const HttpReply& r) {
      if (!self) return;
      self->status = static_cast<int>(r.status);
      self->body = r.body;
      self->error = r.error;
      ++self->replies;
    };
    if (get) {
      http->get(url, done);
    } else {
      http->postForm(url, {{"user", user}, {"password", password}}, done);
    }
  }
};

// The encoded form of Poster's default user and password. It must change together with those
// defaults.
constexpr const char* kLoginForm = "user=D%C3%B8lvik&password=a%20b%26c";

// The first hook registers Poster before the script runs; the second provides the base URL and
// adds the poster command to the session. The command creates its object in the loaded scene, so a
// script has to start a scene before using it.
test::ScriptRun runHttpScript(std::vector<std::string> lines) {
  return test::runScript(
      lines, [](TypeRegistry& reg) { registerComponent<Poster>(reg, "Poster"); },
      [](script::Session& s) {
        auto settings = std::make_shared<Settings>();
        settings->set("accountBaseUrl", kBase);
        s.engine().services().provide<Settings>(settings);
        // A Poster on a new object of the loaded scene.
        s.addCommand("poster", [](script::Session& ss, const script::Args& a) {
          ss.engine().createObject("Poster")->addComponent<Poster>()->url = ss.text(a.at(1));
        });
      });
}

// Takes the first list by value and appends to that copy, so the shared kLogin stays unchanged
// from case to case.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kLogin = {"start Stage", "poster \"https://account.invalid/admin/login2.php\""};

struct ScriptCase {
  const char* name;
  std::vector<std::string> lines;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class HttpScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(HttpScript, Passes) {
  test::ScriptRun r = runHttpScript(GetParam().lines);
  // The script's output is printed on failure, since it names the line that did not hold.
  EXPECT_TRUE(r.passed) << r.output;
}

// The first case queues its reply before the scene starts and checks the gap: after the post, the
// count is already 1 while Poster.replies is still 0 until a frame runs. A path without its
// leading slash is a separate key, so its reply stays queued. In the last case $Poster.body is
// replaced by the field's value: with body "ok" the count is 0, and once body is set to the login
// path it is 1.
INSTANTIATE_TEST_SUITE_P(
    Http, HttpScript,
    ::testing::Values(
        ScriptCase{
            "ReplyQueuedBeforeStart",
            {"http /admin/login2.php reply \"welcome\"", kLogin[0], kLogin[1], "call Poster Post",
             "expect Poster.replies == 0", "expect http /admin/login2.php count 1", "frames 1",
             "expect Poster.replies == 1", "expect Poster.status == 200", "expect Poster.body == \"welcome\"",
             "expect Poster.error == \"\"", std::string("expect http /admin/login2.php form \"") + kLoginForm + "\"",
             std::string("expect http:\"/admin/login2.php\".form == \"") + kLoginForm + "\"",
             "expect http:\"/admin/login2.php\".count == 1", "expect http:\"/admin/login2.php\".queued == 0",
             "expect http:\"/admin/login2.php\".last.url == \"https://account.invalid/admin/login2.php\"",
             "expect http:\"/admin/login2.php\".last.method == \"POST\"",
             std::string("expect http:\"/admin/login2.php\".last.body == \"") + kLoginForm + "\""}},
        ScriptCase{"StatusAndFailQueuedAfterStart",
                   concat(kLogin, {"http /admin/login2.php status 500 \"broken\"",
                                   "http /admin/login2.php fail \"Timed out\"", "call Poster Post", "frames 1",
                                   "expect Poster.status == 500", "expect Poster.body == \"broken\"",
                                   "call Poster Post", "frames 1", "expect Poster.status == 0",
                                   "expect Poster.error == \"Timed out\"", "expect http /admin/login2.php count 2"})},
        ScriptCase{"NothingQueued",
                   concat(kLogin, {"call Poster Post", "frames 1",
                                   "expect Poster.error == \"Cannot connect to destination host\"",
                                   "expect http /admin/login2.php count 1", "expect http /other.php count 0"})},
        ScriptCase{
            "WholeAddressAndPathWithoutSlashAreKeysOfTheirOwn",
            {"start Stage", "poster \"https://test.invalid/ping\"", "http \"https://test.invalid/ping\" reply \"up\"",
             "http admin/login2.php reply \"never\"", "call Poster Get", "frames 1", "expect Poster.body == \"up\"",
             "expect http https://test.invalid/ping count 1", "expect http https://test.invalid/ping form \"\"",
             "expect http:\"https://test.invalid/ping\".last.method == \"GET\"",
             "expect http:\"admin/login2.php\".queued == 1"}},
        ScriptCase{"PathFromAPath",
                   concat(kLogin, {"http /admin/login2.php reply \"ok\"", "call Poster Post", "frames 1",
                                   "expect http $Poster.body count 0", "set Poster.body \"/admin/login2.php\"",
                                   "expect http $Poster.body count 1"})}),
    [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

struct FailureCase {
  const char* name;
  std::vector<std::string> lines;
  // Matched as a part of the output, so a case may give just the piece that matters.
  std::string message;  // what the runner reports
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class HttpScriptFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HttpScriptFailure, FailsWithItsMessage) {
  test::ScriptRun r = runHttpScript(GetParam().lines);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Http, HttpScriptFailure,
    ::testing::Values(
        FailureCase{"CountDiffers", concat(kLogin, {"call Poster Post", "expect http /admin/login2.php count 2"}),
                    "test.scenario:4: expected http /admin/login2.php count 2, found 1"},
        FailureCase{"FormDiffers",
                    concat(kLogin, {"call Poster Post", "expect http /admin/login2.php form \"user=x\""}),
                    std::string("test.scenario:4: expected http /admin/login2.php form \"user=x\", found \"")
                        .append(kLoginForm)
                        .append("\"")},
        FailureCase{
            "FormWithoutRequest", concat(kLogin, {"expect http /admin/login2.php form \"\""}),
            "test.scenario:3: expected http /admin/login2.php form \"\", found no request to /admin/login2.php"},
        FailureCase{"FormPathWithoutRequest", concat(kLogin, {"expect http:\"/x\".form == \"\""}),
                    "found nothing (there was no request to /x)"},
        FailureCase{"BadStatus", {"http /x status 42 \"t\""}, "test.scenario:1: error: an HTTP status is 100 to 599"},
        FailureCase{"UnknownForm", {"http /x answer \"t\""}, "test.scenario:1: error: usage: http PATH reply"},
        FailureCase{"EmptyFailure", {"http /x fail \"\""}, "error: http PATH fail needs an error text"},
        FailureCase{"UnknownCheck", {"expect http /x size 1"}, "error: usage: expect http PATH count N"},
        FailureCase{"UnknownPathField", {"expect http:\"/x\".size == 1"}, "error: http:\"PATH\" offers .count"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace dolvik
