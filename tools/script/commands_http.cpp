/*
 * Scripts the server's side of the app's HTTP traffic and checks what the app sent. The `http`
 * command queues a text, a status or a failure for a path in the headless client; `expect http`
 * and the http: path reader then look at the requests recorded for a path. The path is the key on
 * both sides, so a check must spell it as the request was recorded.
 */
#include <cstdint>

#include "platform/engine/engine.hpp"
#include "platform/headless/headless_http.hpp"
#include "platform/services/services.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

HeadlessHttpClient& client(Session& s) {
  auto* c = s.engine().services().find<HeadlessHttpClient>();
  if (!c) throw ScriptError("not available: the headless HTTP client");
  return *c;
}

// A PATH is taken exactly as written (bare, "quoted" or read from a $PATH): "/x" and "x" are
// different keys, as they are different addresses under the base URL.
std::string pathOf(Session& s, const Token& t) {
  // Quoted text skips Session::text, so "$x" is the path $x itself, while a bare $x is evaluated.
  // The `$` test must come before the plain word below, which would otherwise take the name for
  // the path.
  if (t.kind == Token::Kind::String) return t.text;
  if (t.kind == Token::Kind::Word && !t.text.empty() && t.text[0] == '$') return s.text(t);
  if (t.kind == Token::Kind::Word && !t.text.empty()) return t.text;
  throw ScriptError("an HTTP path was expected, not " + t.text);
}

// Gives an empty string for a missing token or one that is not a bare word, so a keyword
// comparison simply fails.
const std::string& word(const Args& a, std::size_t i) {
  static const std::string kEmpty;
  return i < a.size() && a[i].kind == Token::Kind::Word ? a[i].text : kEmpty;
}

std::string shownText(const std::string& s) { return Value(s).toString(); }

constexpr const char* kHttpUsage =
    "http PATH reply \"TEXT\" | http PATH status CODE \"TEXT\" | http PATH fail \"ERROR\"";
constexpr const char* kExpectUsage = "expect http PATH count N | expect http PATH form \"TEXT\"";

// Resolves what follows http:"PATH": `.last.url` arrives as the two segments last and url. An
// unknown member throws, as a mistake in the script, while a known one with no request yet is
// reported as missing.
Resolved readHttp(HeadlessHttpClient& c, const std::string& path, const std::vector<Segment>& rest) {
  auto named = [&](std::size_t i) -> const std::string& {
    static const std::string kEmpty;
    return i < rest.size() && !rest[i].isIndex ? rest[i].name : kEmpty;
  };
  const std::string& what = named(0);
  // Counts are answered before the last request is looked up, so they also work for a path that
  // had none.
  if (rest.size() == 1 && what == "count") return Resolved::ok(static_cast<std::int64_t>(c.count(path)));
  if (rest.size() == 1 && what == "queued") return Resolved::ok(static_cast<std::int64_t>(c.queued(path)));
  const bool form = rest.size() == 1 && what == "form";
  const std::string& field = named(1);
  const bool lastField = rest.size() == 2 && what == "last" &&
                         (field == "url" || field == "body" || field == "form" || field == "method" || field == "time");
  if (!form && !lastField) {
    throw ScriptError(
        "http:\"PATH\" offers .count, .queued, .form and .last.url, .last.body, .last.method, .last.time");
  }
  const HeadlessHttpClient::Request* r = c.last(path);
  if (!r) return Resolved::missing("there was no request to " + path);
  // form and body both read the recorded form text. The lookups end with time and no test, because
  // the check above has let no other name through.
  if (form || field == "form" || field == "body") return Resolved::ok(r->form);
  if (field == "url") return Resolved::ok(r->url);
  if (field == "method") return Resolved::ok(r->method);
  return Resolved::ok(r->time);
}

}  // namespace

void installHttpCommands(Session& session) {
  // Allowed before and after start: replies may be queued at any time before they are due.
  session.addCommand("http", [](Session& s, const Args& a) {
    if (a.size() < 4) throw ScriptError(std::string("usage: ") + kHttpUsage);
    HeadlessHttpClient& c = client(s);
    const std::string path = pathOf(s, a[1]);
    const std::string& how = word(a, 2);
    if (how == "reply" && a.size() == 4) {
      c.queueText(path, s.text(a[3]));
    } else if (how == "status" && a.size() == 5) {
      long long code = s.integer(a[3]);
      if (code < 100 || code > 599) throw ScriptError("an HTTP status is 100 to 599, not " + a[3].text);
      c.queueStatus(path, static_cast<long>(code), s.text(a[4]));
    } else if (how == "fail" && a.size() == 4) {
      std::string error = s.text(a[3]);
      // An empty error text would read as a success to the app.
      if (error.empty()) throw ScriptError("http PATH fail needs an error text");
      c.queueFailure(path, std::move(error));
    } else {
      throw ScriptError(std::string("usage: ") + kHttpUsage);
    }
  });

  session.addCheck("http", [](Session& s, const Args& a) {
    if (a.size() != 5) throw ScriptError(std::string("usage: ") + kExpectUsage);
    HeadlessHttpClient& c = client(s);
    const std::string path = pathOf(s, a[2]);
    const std::string& what = word(a, 3);
    if (what == "count") {
      long long want = s.integer(a[4]);
      std::size_t got = c.count(path);
      // A negative count is ruled out first: cast to size_t, -1 would become a huge number.
      s.expectation(want >= 0 && got == static_cast<std::size_t>(want),
                    "http " + path + " count " + std::to_string(want), std::to_string(got));
    } else if (what == "form") {
      std::string want = s.text(a[4]);
      const HeadlessHttpClient::Request* r = c.last(path);
      s.expectation(r && r->form == want, "http " + path + " form " + shownText(want),
                    r ? shownText(r->form) : "no request to " + path);
    } else {
      throw ScriptError(std::string("usage: ") + kExpectUsage);
    }
  });

  // The reader refers to the session, which must outlive it, and fetches the client anew at each
  // read.
  session.paths().httpReader = [&session](const std::string& path, const std::vector<Segment>& rest) {
    return readHttp(client(session), path, rest);
  };
}

}  // namespace dolvik::script
