/*
 * Runs scenario scripts against an engine, one line at a time, and turns the outcome into a pass
 * or a failure for each file. The constructor of a Session fills tables of commands, system
 * settings and checks; run tokenizes each line and hands it to the command its first word names.
 * Commands queue input, change state through paths or advance frames, while checks end in
 * expectation, which counts a failure and lets the script go on; a ScriptError or ValueError ends
 * it. System settings must come before start, and waits after it. Runner gives each file its own
 * Session and data folder.
 */
#include "tools/script/runner.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/assets/asset.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/material.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::script {

namespace {

// Tells quaternions from other four-component vectors, so that sameValue accepts a flipped sign
// only where a rotation is involved.
bool isRotation(const Value& v) { return v.kind() == Value::Kind::Vector && v.flavor() == Value::Flavor::Rotation; }

// A NaN is close to nothing, itself included, because any comparison with NaN is false.
bool numbersClose(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// Equality as scripts mean it. With tol < 0, numbers must agree to single precision.
bool sameValue(const Value& a, const Value& b, double tol) {
  // An explicit tolerance is absolute. The default grows with the larger operand: 1000 and
  // 1000.0005 agree, since the allowance there is about 0.001. The floor of 1.0 keeps it at 1e-6
  // near zero, where a purely relative one would shrink to nothing.
  auto numTol = [&](double x, double y) { return tol >= 0 ? tol : 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)}); };
  // Null equals only null. This comes first so that none of the typed accessors below is called on
  // a null.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  using K = Value::Kind;
  // A bool equals only a bool: true and 1 differ, even though both could be read as numbers.
  if (a.kind() == K::Bool || b.kind() == K::Bool) {
    return a.kind() == K::Bool && b.kind() == K::Bool && a.asBool() == b.asBool();
  }
  if (a.isNumber() && b.isNumber()) {
    // Two integers compare exactly and ignore tol. The default tolerance would make 5000000 and
    // 5000001 equal, as it is about 5 at that size.
    if (a.kind() == K::Int && b.kind() == K::Int) return a.asInt() == b.asInt();
    double x = a.asNumber(), y = b.asNumber();
    return numbersClose(x, y, numTol(x, y));
  }
  if (a.kind() == K::Vector && b.kind() == K::Vector) {
    if (a.size() != b.size()) return false;
    // Compares a with b, or with b negated, component by component; each pair gets its own
    // tolerance from its own magnitude.
    auto within = [&](double sign) {
      for (int i = 0; i < a.size(); ++i) {
        double x = a.component(i), y = sign * b.component(i);
        if (!numbersClose(x, y, numTol(x, y))) return false;
      }
      return true;
    };
    // q and -q are the same rotation.
    return within(1.0) || ((isRotation(a) || isRotation(b)) && a.size() == 4 && within(-1.0));
  }
  // A string matches an asset, object or component by its text, so a script can check a reference
  // against a quoted name. A string and a number never match: "5" is not 5.
  if (a.kind() == K::String || b.kind() == K::String) {
    auto textual = [](const Value& v) {
      return v.kind() == K::String || v.kind() == K::Asset || v.kind() == K::Object || v.kind() == K::Component;
    };
    return textual(a) && textual(b) && a.toText() == b.toText();
  }
  // Two references compare by identity, not by name, so two objects that share a name are still
  // different.
  if (a.kind() == K::Object && b.kind() == K::Object) return a.asObject() == b.asObject();
  if (a.kind() == K::Component && b.kind() == K::Component) return a.asComponent() == b.asComponent();
  if (a.kind() == K::Asset && b.kind() == K::Asset) return a.asAsset() == b.asAsset();
  // Lists need equal length and equal order. The tolerance is passed down, so ~= also applies to
  // numbers inside nested lists.
  if (a.kind() == K::List && b.kind() == K::List) {
    const auto& x = a.asList();
    const auto& y = b.asList();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!sameValue(x[i], y[i], tol)) return false;
    }
    return true;
  }
  // Records compare by identity: two separate records with the same contents are not equal.
  if (a.kind() == K::Record && b.kind() == K::Record) return a.asRecord().get() == b.asRecord().get();
  return false;
}

// Preferences that hold secrets: scripts may check them but the runner never prints them.
bool isSecret(const Path& p) { return p.root.kind == PathRoot::Kind::Pref && p.root.name == "password"; }

// Rebuilds the tokens from index from up to, but not including, to for use in messages. Strings go
// through Value::toString, as found values do, so both sides of a failure message are written
// alike.
std::string join(const Args& a, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < a.size(); ++i) {
    if (!s.empty()) s += ' ';
    s += a[i].kind == Token::Kind::String ? Value(a[i].text).toString() : a[i].text;
  }
  return s;
}

// Gives an empty string when the index is past the end or the token is not a bare word. Callers
// can therefore compare optional keywords without checking the size first, and a quoted "within"
// is never taken for the keyword.
const std::string& word(const Args& a, std::size_t i) {
  static const std::string kEmpty;
  return i < a.size() && a[i].kind == Token::Kind::Word ? a[i].text : kEmpty;
}

}  // namespace

// Adapts an owned HeadlessPlatform to the SessionHost interface, so the rest of Session drives an
// owned and a borrowed host in the same way through host_.
class Session::HeadlessHost : public SessionHost {
 public:
  HeadlessHost(const TypeRegistry& registry, HeadlessPlatform::Options options)
      : platform(registry, std::move(options)) {}
  Engine& engine() override { return platform.engine(); }
  void frame() override { platform.frame(); }
  [[nodiscard]] double frameSeconds() const override { return platform.frameSeconds(); }
  HeadlessPlatform platform;
};

// Each initializer reads the one before: host_ points into headless_, and paths_ takes its engine
// from host_. Members are initialized in the order the class declares them, so that order must
// stay as it is here.
Session::Session(const TypeRegistry& registry, HeadlessPlatform::Options options, std::string file, std::ostream& out,
                 std::ostream& err)
    : headless_(std::make_unique<HeadlessHost>(registry, std::move(options))),
      host_(headless_.get()),
      paths_(host_->engine()),
      file_(std::move(file)),
      out_(out),
      err_(err) {
  registerBuiltins();
}

// The host is borrowed and must outlive the session. headless_ stays null here, which is how
// platform() knows there is no simulated device to change.
Session::Session(SessionHost& host, std::string file, std::ostream& out, std::ostream& err)
    : host_(&host), paths_(host.engine()), file_(std::move(file)), out_(out), err_(err) {
  registerBuiltins();
}

// Defined here, where HeadlessHost is a complete type, because destroying the unique_ptr to it
// needs its full definition.
Session::~Session() = default;

// For commands that alter the simulated device itself, such as system framerate. With a borrowed
// host they end the script with an error.
HeadlessPlatform& Session::platform() {
  if (!headless_) throw ScriptError("not available: the headless platform (this app runs in a window)");
  return headless_->platform;
}

void Session::frames(int n) {
  for (int i = 0; i < n; ++i) frame();
}

// A started frame counts as a whole one: 0.51 s at 1/60 s gives 30.6, so 31 frames run. Zero or
// less runs none.
void Session::wait(double seconds) {
  if (seconds <= 0) return;
  // 0.5 s at 1/60 s is exactly 30 frames; the epsilon keeps round-off from adding one.
  frames(static_cast<int>(std::ceil(seconds / host_->frameSeconds() - 1e-9)));
}

// Repeats a path check until it holds, by running expectPath with probing_ set, so that
// expectation records the outcome instead of counting a failure. The first check comes before any
// frame, so a condition that already holds costs none. On false, found tells what the last attempt
// saw.
bool Session::waitUntil(const Args& check, double seconds, std::string& found) {
  Args expect;
  expect.push_back(Token{Token::Kind::Word, "expect"});
  expect.insert(expect.end(), check.begin(), check.end());
  // The limit counts frames, not clock time: 10 s at 1/60 s allows 600 frames and so 601 checks,
  // the first one included.
  const int most = static_cast<int>(std::ceil(seconds / host_->frameSeconds() - 1e-9));
  const auto pace = std::chrono::duration<double>(host_->frameSeconds());
  auto next = std::chrono::steady_clock::now();
  for (int i = 0;; ++i) {
    probing_ = true;
    // Reset for each attempt, because expectation only ever turns it from true to false.
    probeHeld_ = true;
    try {
      expectPath(expect);
    } catch (...) {
      // Probing must end before the exception leaves, or later expectations would be recorded as
      // probes and never counted as failures.
      probing_ = false;
      throw;
    }
    probing_ = false;
    if (probeHeld_) return true;
    found = probeFound_;
    if (i >= most) return false;
    if (pacedWaits_) {
      // The deadline moves on by a fixed step instead of being measured from now, so time lost in
      // a slow frame is made up by shorter sleeps afterwards.
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(pace);
      std::this_thread::sleep_until(next);
    }
    frame();
  }
}

// The count n includes the command word itself: "wait SECONDS" needs 2.
void Session::need(const Args& a, std::size_t n, const char* usage) {
  if (a.size() != n) throw ScriptError(std::string("usage: ") + usage);
}

// Registers a command that fails when it is used, so a script that needs it stops with a reason
// instead of "unknown command". The text is captured by value because the handler outlives this
// call.
void Session::addUnavailable(std::string command, std::string what) {
  addCommand(std::move(command), [what](Session&, const Args&) { throw ScriptError("not available: " + what); });
}

// Where checks report their outcome. While waitUntil is probing, the result goes to probeHeld_ and
// probeFound_; otherwise a false one is counted and printed. It does not throw, so the following
// lines still run and one script can report several failures.
void Session::expectation(bool held, const std::string& expected, const std::string& found) {
  if (probing_) {
    probeHeld_ = probeHeld_ && held;
    if (!held) probeFound_ = found;
    return;
  }
  if (held) return;
  ++failures_;
  // Flushed first so that earlier output appears before the failure when both streams go to the
  // same place.
  out_.flush();
  err_ << file_ << ":" << line_ << ": expected " << expected << ", found " << found << "\n";
}

// Turns one token into a value: $PATH is read at the moment the line runs, anything else must be a
// literal. A path that cannot be followed is an error here, while on the left side of expect it
// only fails the check. A null that was found passes through.
Value Session::operand(const Token& t) {
  if (t.kind == Token::Kind::Word && !t.text.empty() && t.text[0] == '$') {
    Path p = parsePath(t.text.substr(1));
    Resolved r = paths_.read(p);
    if (!r.found) throw ScriptError(t.text + " cannot be followed: " + r.why);
    return r.value;
  }
  Value v;
  if (!parseLiteral(t, v)) throw ScriptError("bad value " + t.text);
  return v;
}

// Evaluates the tokens from from up to, but not including, to, strictly left to right and without
// precedence: 2 + 3 * 4 gives 20. Values and operators must alternate, so a trailing operator is
// an error.
Value Session::expression(const Args& a, std::size_t from, std::size_t to) {
  if (from >= to) throw ScriptError("a value is missing");
  Value acc = operand(a[from]);
  for (std::size_t i = from + 1; i < to; i += 2) {
    const std::string& op = word(a, i);
    if (op != "+" && op != "-" && op != "*" && op != "/") throw ScriptError("unexpected " + a[i].text + " in a value");
    if (i + 1 >= to) throw ScriptError("a value is missing after " + op);
    Value rhs = operand(a[i + 1]);
    auto arith = [&](double x, double y) {
      if (op == "+") return x + y;
      if (op == "-") return x - y;
      if (op == "*") return x * y;
      if (y == 0) throw ScriptError("division by zero");
      return x / y;
    };
    // Two integers stay an integer under +, - and *. Division falls through to the floating-point
    // branch, so 7 / 2 is 3.5 rather than 3, and the test for a zero divisor in arith covers it.
    if (acc.kind() == Value::Kind::Int && rhs.kind() == Value::Kind::Int && op != "/") {
      std::int64_t x = acc.asInt(), y = rhs.asInt();
      acc = Value(op == "+" ? x + y : op == "-" ? x - y : x * y);
    } else if (acc.isNumber() && rhs.isNumber()) {
      acc = Value(arith(acc.asNumber(), rhs.asNumber()));
    } else if (acc.kind() == Value::Kind::Vector) {
      // A vector on the left keeps its size and flavor. A vector on the right is applied component
      // by component, a number to every component. A number on the left of a vector ends in the
      // error below, so a scaled vector is written with the vector first.
      double c[4];
      for (int k = 0; k < acc.size(); ++k) {
        double y = rhs.kind() == Value::Kind::Vector ? rhs.component(k) : rhs.asNumber();
        c[k] = arith(acc.component(k), y);
      }
      acc = Value::vector(c, acc.size(), acc.flavor());
    } else {
      throw ScriptError("cannot apply " + op + " to " + acc.kindName() + " and " + rhs.kindName());
    }
  }
  return acc;
}

// Accepts a quoted string or a $PATH, whose value is converted to text. Bare words are refused, so
// a forgotten quote is reported rather than taken as text.
std::string Session::text(const Token& t) {
  if (t.kind == Token::Kind::String) return t.text;
  if (t.kind == Token::Kind::Word && !t.text.empty() && t.text[0] == '$') return operand(t).toText();
  throw ScriptError("a \"text\" was expected, not " + t.text);
}

double Session::number(const Token& t) {
  Value v = operand(t);
  if (!v.isNumber()) throw ScriptError("a number was expected, not " + t.text);
  return v.asNumber();
}

// The conversion error is replaced by one that names the token as written, which is what the
// reader of the script can look for.
long long Session::integer(const Token& t) {
  Value v = operand(t);
  try {
    return v.asInt();
  } catch (const ValueError&) {
    throw ScriptError("an integer was expected, not " + t.text);
  }
}

// diagnosticsSeen_ is the index of the first engine report not yet taken, so each one is collected
// once. It is stored with the current line_, which ties it to the script line that was running.
void Session::drainDiagnostics() {
  const auto& d = engine().diagnostics().lines();
  for (; diagnosticsSeen_ < d.size(); ++diagnosticsSeen_) unacknowledged_.push_back({line_, d[diagnosticsSeen_]});
}

// Returns true only if there was no error, no failed expectation and no engine report left
// unacknowledged. An error stops the script at its line; a failed expectation does not.
bool Session::run(const std::vector<std::string>& lines) {
  bool error = false;
  for (std::size_t i = 0; i < lines.size() && !error; ++i) {
    // Script lines count from 1. Lines without tokens are skipped but still counted, so messages
    // match the file.
    line_ = static_cast<int>(i + 1);
    try {
      Args args = tokenize(lines[i]);
      if (!args.empty()) runLine(args);
    } catch (const ScriptError& e) {
      out_.flush();
      err_ << file_ << ":" << line_ << ": error: " << e.what() << "\n";
      error = true;
    } catch (const ValueError& e) {
      out_.flush();
      err_ << file_ << ":" << line_ << ": error: " << e.what() << "\n";
      error = true;
    }
    // Done after every line, even one that failed, so that reports carry the number of the line
    // that caused them.
    drainDiagnostics();
  }
  // Held back until the end because a later "expect diagnostic" line may still acknowledge a
  // report.
  for (const auto& r : unacknowledged_) {
    out_.flush();
    err_ << file_ << ":" << r.line << ": engine: " << r.message << "\n";
  }
  return !error && failures_ == 0 && unacknowledged_.empty();
}

// The handler gets the whole line, command word included, so its own arguments start at args[1].
void Session::runLine(const Args& args) {
  if (args[0].kind != Token::Kind::Word) throw ScriptError("a command was expected, not " + args[0].text);
  auto it = commands_.find(args[0].text);
  if (it == commands_.end()) throw ScriptError("unknown command " + args[0].text);
  it->second(*this, args);
}

// Checks "expect PATH OP VALUE", with a[0] as the command word; waitUntil puts that word in front
// to keep these positions. Malformed lines throw, whereas a value that does not match goes to
// expectation. The distinction matters to waitUntil, which retries the second but gives up on the
// first.
void Session::expectPath(const Args& a) {
  if (a.size() < 3) throw ScriptError("usage: expect PATH OP VALUE");
  const std::string pathText = a[1].text;
  Path p = parsePath(pathText);
  const std::string& op = word(a, 2);
  Resolved actual = paths_.read(p);
  // A stored secret is compared, never shown.
  const std::string shownActual = !actual.found ? "nothing (" + actual.why + ")"
                                  : isSecret(p) ? std::string("a hidden value")
                                                : actual.value.toString();

  // A path that cannot be followed and one that leads to null both count as not existing. This
  // comes before absent preferences are replaced by a zero, so a preference that was never stored
  // does not exist, yet can equal 0.
  if (op == "exists" || op == "!exists") {
    if (a.size() != 3) throw ScriptError(op + " takes no value");
    bool exists = actual.found && !actual.value.isNull();
    expectation(exists == (op == "exists"), pathText + " " + op, shownActual);
    return;
  }
  std::size_t end = a.size();
  double tol = -1;
  if (op == "~=") {
    tol = 0.001;
    // In "expect P ~= 5 within 0.1" there are six tokens; end drops from 6 to 4, so only the 5 is
    // evaluated as the value.
    if (end >= 5 && word(a, end - 2) == "within") {
      tol = number(a[end - 1]);
      end -= 2;
    }
  }
  Value expected = expression(a, 3, end);
  std::string shownExpected = join(a, 3, a.size());
  bool hasPath = false;
  for (std::size_t i = 3; i < end; ++i)
    hasPath |= !a[i].text.empty() && a[i].text[0] == '$' && a[i].kind == Token::Kind::Word;
  // The text of a $PATH does not tell what it was compared with, so the evaluated value is added
  // in brackets.
  if (hasPath) shownExpected += " (" + expected.toString() + ")";
  const std::string what = pathText + " " + op + " " + shownExpected;
  // With nothing stored, "expect pref.KEY == 0" holds and so does a comparison with an empty text.
  // For an expected value of another kind, such as a list, the actual value stays null.
  if (actual.found && actual.value.isNull() && p.root.kind == PathRoot::Kind::Pref) {
    // An absent preference reads as the app reads it: the zero of the type asked for.
    if (expected.kind() == Value::Kind::String) {
      actual.value = Value(std::string());
    } else if (expected.kind() == Value::Kind::Float) {
      actual.value = Value(0.0);
    } else if (expected.isNumber()) {
      actual.value = Value(0);
    }
  }
  if (!actual.found) {
    // Only "!=" and "!in" can hold for a path that leads nowhere... and even they need a value.
    expectation(false, what, shownActual);
    return;
  }
  const Value& v = actual.value;
  bool held = false;
  if (op == "==" || op == "~=") {
    held = sameValue(v, expected, tol);
  } else if (op == "!=") {
    held = !sameValue(v, expected, -1);
  } else if (op == "<" || op == "<=" || op == ">" || op == ">=") {
    // A value that is not a number fails the check instead of ending the script, so "wait until"
    // can keep trying while a value has yet to become a number. The ordering itself is exact, with
    // no tolerance.
    if (!v.isNumber() || !expected.isNumber()) {
      expectation(false, what, shownActual + " (not a number)");
      return;
    }
    double x = v.asNumber(), y = expected.asNumber();
    held = op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
  } else if (op == "contains" || op == "!contains") {
    bool has = false;
    if (v.kind() == Value::Kind::List) {
      // In a list, one whole element must equal the value; in a text, the value's text form may
      // occur anywhere, so a number can be searched for as well.
      for (const auto& e : v.asList()) has |= sameValue(e, expected, -1);
    } else if (v.kind() == Value::Kind::String) {
      has = v.asString().find(expected.toText()) != std::string::npos;
    } else {
      expectation(false, what, shownActual + " (not a text)");
      return;
    }
    // One test serves both forms: for "!contains" the right side is false, so the check holds when
    // nothing was found.
    held = has == (op == "contains");
  } else if (op == "in" || op == "!in") {
    if (expected.kind() != Value::Kind::List) throw ScriptError(op + " needs a list value");
    bool has = false;
    for (const auto& e : expected.asList()) has |= sameValue(v, e, -1);
    held = has == (op == "in");
  } else {
    throw ScriptError("unknown comparison " + a[2].text);
  }
  expectation(held, what, shownActual);
}

// Fills the tables that runLine, system and expect look names up in. It runs inside the
// constructors, so extensions added to a finished session come after these entries. The state
// lambdas keep a reference to the engine, which must therefore outlive paths_.
void Session::registerBuiltins() {
  Engine& e = engine();
  PathEvaluator& pe = paths_;

  // ---- platform states ----
  pe.addState("app.targetFrameRate", {[&e] { return Value(e.app().targetFrameRate); },
                                      [&e](const Value& v) { e.app().targetFrameRate = static_cast<int>(v.asInt()); }});
  pe.addState("app.qualityLevel", {[&e] { return Value(e.app().qualityLevel); },
                                   [&e](const Value& v) { e.app().qualityLevel = static_cast<int>(v.asInt()); }});
  pe.addState("app.timeScale", {[&e] { return Value(static_cast<double>(e.time().timeScale())); },
                                [&e](const Value& v) { e.time().setTimeScale(static_cast<float>(v.asNumber())); }});
  // This is the screen's orientation. The orientation command sets that of the device, which is a
  // separate value in Input.
  pe.addState("app.orientation", {[&e] { return Value(toString(e.input().screen().orientation())); }, {}});
  pe.addState("app.activityIndicator", {[&e] { return Value(e.app().activityIndicator); }, {}});
  pe.addState("app.quitRequested", {[&e] { return Value(e.app().quitRequested); }, {}});
  pe.addState("app.time", {[&e] { return Value(e.time().time()); }, {}});
  pe.addState("app.frameCount", {[&e] { return Value(static_cast<std::int64_t>(e.time().frameCount())); }, {}});
  // The platform log's last line (null before the first), for `wait until app.lastLog == "..."`.
  pe.addState("app.lastLog", {[&e] {
                                const auto& lines = e.log().lines();
                                return lines.empty() ? Value() : Value(lines.back());
                              },
                              {}});
  pe.addState("device.gyroscope", {[&e] { return Value(e.input().gyro.enabled); }, {}});
  pe.addState("device.gyroscopeInterval",
              {[&e] { return Value(static_cast<double>(e.input().gyro.updateInterval)); }, {}});
  pe.addState("app.screen.width", {[&e] { return Value(e.input().screen().width()); }, {}});
  pe.addState("app.screen.height", {[&e] { return Value(e.input().screen().height()); }, {}});
  // Turns an empty pointer into a null value, so "exists" is false for an unset skybox. Others are
  // cast to Asset, the type Value holds.
  auto assetValue = [](const auto& a) { return a ? Value(std::static_pointer_cast<Asset>(a)) : Value(); };
  pe.addState(
      "render.reflectionIntensity",
      {[&e] { return Value(static_cast<double>(e.graphics().settings().reflectionIntensity)); },
       [&e](const Value& v) { e.graphics().settings().reflectionIntensity = static_cast<float>(v.asNumber()); }});
  pe.addState("render.skybox", {[&e, assetValue] { return assetValue(e.graphics().settings().skybox); }, {}});
  pe.addState("render.customReflection",
              {[&e, assetValue] { return assetValue(e.graphics().settings().customReflection); }, {}});
  pe.addState("render.ambientLight", {[&e] { return Value(e.graphics().settings().ambientLight); }, {}});
  pe.addState("render.framesRendered",
              {[&e] { return Value(static_cast<std::int64_t>(e.graphics().framesRendered())); }, {}});
  pe.addUnavailableRoot("ar", "the tracking SDK (platform services)");
  pe.addUnavailableRoot("gallery", "the gallery (platform services)");
  pe.addUnavailableRoot("share", "shares (platform services)");
  pe.addUnavailableRoot("upload", "the FTP client (platform services)");
  pe.addUnavailableRoot("dialog", "native dialogs (platform services)");
  pe.addUnavailableRoot("toast", "toasts (platform services)");
  pe.addUnavailableRoot("url", "the URL opener (platform services)");
  pe.addUnavailableRoot("device", "device services (platform services)");
  pe.addUnavailableRoot("app.language", "the text lookup");

  // ---- setting up ----
  addSystemSetting("screen", [](Session& s, const Args& a) {
    // The whole line is passed on, so a[0] is "system", a[1] the setting, and the values begin at
    // a[2].
    need(a, 5, "system screen W H DPI");
    s.engine().input().screen().setPanel(static_cast<int>(s.integer(a[2])), static_cast<int>(s.integer(a[3])),
                                         static_cast<float>(s.number(a[4])));
  });
  addSystemSetting("gyroscope", [](Session& s, const Args& a) {
    need(a, 3, "system gyroscope on|off");
    const std::string& w = word(a, 2);
    if (w != "on" && w != "off") throw ScriptError("usage: system gyroscope on|off");
    // Sets whether the device has a gyroscope, not whether it is on; device.gyroscope reads the
    // enabled flag instead.
    s.engine().input().gyro.supported = w == "on";
  });
  // Extension: the frame rate of the simulated device, so that behaviour tied to the physics
  // step can be seen at 30 frames a second as well as at 60.
  addSystemSetting("framerate", [](Session& s, const Args& a) {
    need(a, 3, "system framerate FPS");
    const double fps = s.number(a[2]);
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(fps > 0)) throw ScriptError("system framerate needs a positive rate");
    s.platform().setFrameSeconds(1.0 / fps);
  });
  for (const char* f : {"language", "platform", "model", "datapath", "torch", "autofocus", "wifi", "speech",
                        "microphone-permission", "gallery", "marker-tracker"}) {
    std::string what = std::string("system ") + f + " (platform services)";
    addSystemSetting(f, [what](Session&, const Args&) { throw ScriptError("not available: " + what); });
  }
  addCommand("system", [](Session& s, const Args& a) {
    if (a.size() < 2) throw ScriptError("usage: system SETTING VALUE");
    // Settings act at once, so this order lets the first scene load on a device that is already
    // configured.
    if (s.started_) throw ScriptError("system settings come before start");
    auto it = s.system_.find(word(a, 1));
    if (it == s.system_.end()) throw ScriptError("unknown system setting " + a[1].text);
    it->second(s, a);
  });
  addUnavailable("pref", "preferences (platform services)");
  addUnavailable("setting", "deployment settings (platform services)");
  addUnavailable("http", "the HTTP client (platform services)");
  addUnavailable("ftp", "the FTP client (platform services)");
  addUnavailable("ar", "the tracking SDK (platform services)");
  addUnavailable("dialog", "native dialogs (platform services)");
  addUnavailable("picker", "the image picker (platform services)");
  addUnavailable("speech", "speech recognition (platform services)");

  // ---- running ----
  addCommand("start", [](Session& s, const Args& a) {
    if (s.started_) throw ScriptError("the app has started already");
    if (a.size() > 2) throw ScriptError("usage: start [SCENE]");
    Engine& en = s.engine();
    if (a.size() == 2) {
      // A scene name may be quoted, bare, or read from a $PATH.
      std::string scene = (a[1].kind == Token::Kind::Word && a[1].text[0] != '$') ? a[1].text : s.text(a[1]);
      if (en.buildIndexOf(scene) < 0) throw ScriptError("scene \"" + scene + "\" is not in the build list");
      en.loadScene(scene);
    } else {
      if (en.buildList().empty()) throw ScriptError("the build list is empty");
      en.loadScene(0);
    }
    s.started_ = true;
    s.frame();
  });
  // Captured by copy in the commands below, since this local is gone once registerBuiltins returns
  // and the commands are not.
  auto needStarted = [](Session& s) {
    if (!s.started_) throw ScriptError("the app has not started");
  };
  // `wait until PATH OP VALUE [within SECONDS]`: frames until the check holds (10 s at most
  // unless told); a check that never held fails the line.
  addCommand("wait", [needStarted](Session& s, const Args& a) {
    if (a.size() >= 2 && a[1].kind == Token::Kind::Word && a[1].text == "until") {
      if (a.size() < 4) throw ScriptError("usage: wait until PATH OP [VALUE] [within SECONDS]");
      needStarted(s);
      std::size_t end = a.size();
      double most = 10;
      // The last "within" is always the time limit. "wait until P ~= 5 within 0.1" therefore waits
      // 0.1 s with the default tolerance; "wait until P ~= 5 within 0.1 within 3" sets the
      // tolerance to 0.1 and the limit to 3 s. Six tokens is the shortest such line, with "exists"
      // as the check.
      if (end >= 6 && a[end - 2].kind == Token::Kind::Word && a[end - 2].text == "within") {
        most = s.number(a[end - 1]);
        end -= 2;
      }
      // Drops "wait until" and the time limit, leaving PATH OP VALUE; waitUntil adds the leading
      // word that expectPath counts on.
      const Args check(a.begin() + 2, a.begin() + static_cast<std::ptrdiff_t>(end));
      std::string found;
      std::string what;
      for (const auto& t : check) what += (what.empty() ? "" : " ") + t.text;
      // Probing is over by now, so this expectation counts as a real failure of the line, and the
      // script continues.
      if (!s.waitUntil(check, most, found))
        s.expectation(false, what + " within " + Value(most).toString() + " s", found);
      return;
    }
    need(a, 2, "wait SECONDS");
    needStarted(s);
    double secs = s.number(a[1]);
    // Zero is accepted and runs no frame.
    if (secs < 0) throw ScriptError("wait needs a positive time");
    s.wait(secs);
  });
  addCommand("frames", [needStarted](Session& s, const Args& a) {
    need(a, 2, "frames N");
    needStarted(s);
    long long n = s.integer(a[1]);
    if (n < 0) throw ScriptError("frames needs a positive count");
    s.frames(static_cast<int>(n));
  });
  addCommand("pause", [](Session& s, const Args& a) {
    need(a, 1, "pause");
    s.engine().setPaused(true);
  });
  addCommand("resume", [](Session& s, const Args& a) {
    need(a, 1, "resume");
    s.engine().setPaused(false);
  });

  // ---- acting ----
  addCommand("call", [](Session& s, const Args& a) {
    if (a.size() < 3) throw ScriptError("usage: call TARGET OP [ARG...]");
    Component* c = s.paths().target(parsePath(a[1].text));
    std::vector<Value> args;
    // Each argument is a single operand without arithmetic, because every further token is the
    // next argument.
    for (std::size_t i = 3; i < a.size(); ++i) args.push_back(s.operand(a[i]));
    try {
      c->type().invoke(c, word(a, 2), args);
    } catch (const ValueError& err) {
      throw ScriptError(err.what());
    }
  });
  addCommand("send", [](Session& s, const Args& a) {
    if (a.size() != 3 && a.size() != 4) throw ScriptError("usage: send OBJECT MESSAGE [ARG]");
    std::string name = a[1].kind == Token::Kind::String ? a[1].text : a[1].text[0] == '$' ? s.text(a[1]) : a[1].text;
    SceneObject* o = s.engine().find(name);
    if (!o) throw ScriptError("there is no live object named \"" + name + "\"");
    if (a.size() == 4) {
      s.engine().sendMessage(*o, a[2].text, s.operand(a[3]));
    } else {
      s.engine().sendMessage(*o, a[2].text);
    }
  });
  addCommand("set", [](Session& s, const Args& a) {
    if (a.size() < 3) throw ScriptError("usage: set PATH VALUE");
    // The value is computed before assign runs, so "set P $P + 1" adds to the old value of P.
    s.paths().assign(parsePath(a[1].text), s.expression(a, 2, a.size()));
  });
  addCommand("touch", [](Session& s, const Args& a) {
    need(a, 5, "touch FINGER PHASE X Y");
    TouchPhase ph;
    if (!parseTouchPhase(word(a, 2), ph)) throw ScriptError("unknown touch phase " + a[2].text);
    // Only queued: the script has to run a frame afterwards for the app to react to it.
    s.engine().input().queueTouch(static_cast<int>(s.integer(a[1])), ph,
                                  {static_cast<float>(s.number(a[3])), static_cast<float>(s.number(a[4]))});
  });
  addCommand("tap", [needStarted](Session& s, const Args& a) {
    need(a, 3, "tap X Y");
    needStarted(s);
    Vec2 p{static_cast<float>(s.number(a[1])), static_cast<float>(s.number(a[2]))};
    s.engine().input().queueTouch(0, TouchPhase::Began, p);
    // The press and the release go into separate frames, so the app sees the finger down for a
    // frame before it lifts. One tap thus advances the app by two frames.
    s.frame();
    s.engine().input().queueTouch(0, TouchPhase::Ended, p);
    s.frame();
  });
  addCommand("key", [](Session& s, const Args& a) {
    need(a, 3, "key KEY down|up");
    Key k;
    if (!parseKey(word(a, 1), k)) throw ScriptError("unknown key " + a[1].text);
    const std::string& st = word(a, 2);
    if (st != "down" && st != "up") throw ScriptError("usage: key KEY down|up");
    s.engine().input().queueKey(k, st == "down");
  });
  addCommand("mouse", [](Session& s, const Args& a) {
    // A missing word reads as empty and ends in the usage error, so no size check is needed before
    // this. Each branch checks the count before it touches a[2] or a[3].
    const std::string& what = word(a, 1);
    Input& in = s.engine().input();
    if (what == "move") {
      need(a, 4, "mouse move X Y");
      in.queueMouseMove({static_cast<float>(s.number(a[2])), static_cast<float>(s.number(a[3]))});
    } else if (what == "button") {
      need(a, 3, "mouse button down|up");
      const std::string& st = word(a, 2);
      if (st != "down" && st != "up") throw ScriptError("usage: mouse button down|up");
      in.queueMouseButton(0, st == "down");
    } else if (what == "wheel") {
      need(a, 3, "mouse wheel N");
      in.queueMouseWheel(static_cast<float>(s.number(a[2])));
    } else {
      throw ScriptError("usage: mouse move X Y | mouse button down|up | mouse wheel N");
    }
  });
  addCommand("sensor", [](Session& s, const Args& a) {
    const std::string& what = word(a, 1);
    Input& in = s.engine().input();
    auto f = [&](std::size_t i) { return static_cast<float>(s.number(a[i])); };
    if (what == "gyro") {
      need(a, 6, "sensor gyro X Y Z W");
      // The script writes X Y Z W but Quat takes W first: "sensor gyro 0 0 0 1" becomes Quat(1, 0,
      // 0, 0).
      in.setGyroAttitude(Quat(f(5), f(2), f(3), f(4)));
    } else if (what == "accel") {
      need(a, 5, "sensor accel X Y Z");
      in.setAcceleration({f(2), f(3), f(4)});
    } else if (what == "compass") {
      need(a, 3, "sensor compass DEGREES");
      in.setCompassHeading(f(2));
    } else {
      throw ScriptError("usage: sensor gyro|accel|compass ...");
    }
  });
  addCommand("orientation", [](Session& s, const Args& a) {
    need(a, 2, "orientation NAME");
    DeviceOrientation o;
    if (!parseDeviceOrientation(word(a, 1), o)) throw ScriptError("unknown orientation " + a[1].text);
    s.engine().input().setDeviceOrientation(o);
  });
  addCommand("keyboard", [](Session& s, const Args& a) {
    need(a, 2, "keyboard shown|hidden");
    const std::string& w = word(a, 1);
    if (w != "shown" && w != "hidden") throw ScriptError("usage: keyboard shown|hidden");
    s.engine().input().setKeyboardVisible(w == "shown");
  });

  // ---- checking ----
  addCommand("expect", [](Session& s, const Args& a) {
    if (a.size() < 2) throw ScriptError("usage: expect PATH OP VALUE");
    // Named checks win over paths, but only when the whole token matches: "http" alone is a check,
    // while http:"PATH".count goes on to expectPath. A quoted token is never a check name.
    if (a[1].kind == Token::Kind::Word) {
      auto it = s.checks_.find(a[1].text);
      if (it != s.checks_.end()) {
        it->second(s, a);
        return;
      }
    }
    s.expectPath(a);
  });
  // Only reports: a path that cannot be followed is printed with its reason and does not fail the
  // script.
  addCommand("print", [](Session& s, const Args& a) {
    need(a, 2, "print PATH");
    Path p = parsePath(a[1].text);
    Resolved r = s.paths().read(p);
    s.out() << a[1].text << " = "
            << (!r.found      ? "nothing (" + r.why + ")"
                : isSecret(p) ? std::string("a hidden value")
                              : r.value.toString())
            << "\n";
  });
  // What the user would see: the loaded scenes, or the buttons on screen (active, on an
  // enabled canvas, not faded out by a group), by object name in hierarchy order.
  addCommand("show", [](Session& s, const Args& a) {
    need(a, 2, "show scenes|buttons");
    const std::string& what = word(a, 1);
    std::string list;
    auto add = [&](const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
    if (what == "scenes") {
      for (Scene* sc : s.engine().loadedScenes()) add(sc->name());
    } else if (what == "buttons") {
      s.engine().forEachObject([&](SceneObject& o) {
        // Leaves only this object out; the walk goes on to the next one.
        if (!o.activeInHierarchy()) return;
        // An object with two enabled buttons is listed twice, once for each.
        for (Button* b : o.getComponents<Button>()) {
          if (!b->isActiveAndEnabled()) continue;
          Canvas* canvas = rootCanvasOf(o);
          // A button outside any canvas has no root canvas, and the group alpha can hide one whose
          // own components are all enabled.
          if (!canvas || !canvas->isActiveAndEnabled() || groupStateOf(o).alpha <= 0.0f) continue;
          add(o.name());
        }
      });
    } else {
      throw ScriptError("usage: show scenes|buttons");
    }
    s.out() << what << " = " << (list.empty() ? "none" : list) << "\n";
  });
  // The last frame drawn, as a PNG file (relative paths from the current folder).
  addCommand("screenshot", [](Session& s, const Args& a) {
    need(a, 2, "screenshot \"FILE\"");
    const std::filesystem::path file = s.text(a[1]);
    Graphics& g = s.engine().graphics();
    // Before the first frame there are no pixels to read, so this is reported instead of saving an
    // empty picture.
    if (g.framesRendered() == 0) throw ScriptError("screenshot: no frame has been drawn yet");
    const Screen& screen = s.engine().input().screen();
    const int w = screen.width();
    const int h = screen.height();
    Texture image(w, h, TextureFormat::RGB24, false);
    image.pixels = g.readPixels(Rect{0, 0, static_cast<float>(w), static_cast<float>(h)});
    const std::vector<std::uint8_t> png = encodePng(image);
    // A failure to create the folder is not reported here; the file then cannot be opened, and the
    // check after close catches it. A bare file name has no parent path and skips this step.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closed before the test so that errors from writing out the last buffered bytes are seen too.
    // A file that never opened also fails there.
    out.close();
    if (!out) throw ScriptError("screenshot: cannot write " + file.string());
    s.out() << "screenshot " << file.string() << " (" << w << "x" << h << ")\n";
  });
  addCommand("log", [](Session& s, const Args& a) {
    if (a.size() != 2 || word(a, 1) != "clear") throw ScriptError("usage: log clear");
    s.engine().log().clear();
  });
  addCheck("log", [](Session& s, const Args& a) {
    const LineLog& log = s.engine().log();
    // The token count, command word included, tells the forms apart: 3 for a line, 4 for
    // "contains", 5 for "count".
    if (a.size() == 3) {
      std::string t = s.text(a[2]);
      s.expectation(log.contains(t), "log " + Value(t).toString(), "no such line");
    } else if (a.size() == 4 && word(a, 2) == "contains") {
      std::string t = s.text(a[3]);
      s.expectation(log.anyContains(t), "log contains " + Value(t).toString(), "no such line");
    } else if (a.size() == 5 && word(a, 2) == "count") {
      std::string t = s.text(a[3]);
      auto n = static_cast<std::size_t>(s.integer(a[4]));
      std::size_t got = log.count(t);
      s.expectation(got == n, "log count " + Value(t).toString() + " " + std::to_string(n), std::to_string(got));
    } else {
      throw ScriptError("usage: expect log \"TEXT\" | expect log contains \"TEXT\" | expect log count \"TEXT\" N");
    }
  });
  addCheck("no", [](Session& s, const Args& a) {
    const LineLog& log = s.engine().log();
    if (a.size() == 4 && word(a, 2) == "log") {
      std::string t = s.text(a[3]);
      s.expectation(!log.contains(t), "no log " + Value(t).toString(), "that line");
    } else if (a.size() == 5 && word(a, 2) == "log" && word(a, 3) == "contains") {
      std::string t = s.text(a[4]);
      s.expectation(!log.anyContains(t), "no log contains " + Value(t).toString(), "such a line");
    } else {
      throw ScriptError("usage: expect no log \"TEXT\" | expect no log contains \"TEXT\"");
    }
  });
  addCheck("scene", [](Session& s, const Args& a) {
    bool wantLoaded;
    if (a.size() == 4 && word(a, 3) == "loaded") {
      wantLoaded = true;
    } else if (a.size() == 5 && word(a, 3) == "not" && word(a, 4) == "loaded") {
      wantLoaded = false;
    } else {
      throw ScriptError("usage: expect scene \"NAME\" loaded | not loaded");
    }
    std::string name = s.text(a[2]);
    bool loaded = s.engine().sceneByName(name) != nullptr;
    s.expectation(loaded == wantLoaded, "scene " + Value(name).toString() + (wantLoaded ? " loaded" : " not loaded"),
                  loaded ? "it loaded" : "it not loaded");
  });
  // The engine's own error reports (bad scene data, failed tasks) fail a file unless a line
  // expects them.
  addCheck("diagnostic", [](Session& s, const Args& a) {
    if (a.size() != 4 || word(a, 2) != "contains") throw ScriptError("usage: expect diagnostic contains \"TEXT\"");
    // Takes in whatever was reported since the last line was drained, so the search covers
    // everything up to now.
    s.drainDiagnostics();
    std::string t = s.text(a[3]);
    auto it = std::find_if(s.unacknowledged_.begin(), s.unacknowledged_.end(),
                           [&](const Report& d) { return d.message.find(t) != std::string::npos; });
    bool found = it != s.unacknowledged_.end();
    // Each line acknowledges a single report, the oldest that matches. If the same report came
    // twice, two such lines are needed, or the second one still fails the file.
    if (found) s.unacknowledged_.erase(it);
    s.expectation(found, "diagnostic contains " + Value(t).toString(), "no such report");
  });
  for (const char* w : {"http", "dialog", "dialogs", "toast", "url", "gallery", "share", "upload"}) {
    std::string what = std::string("expect ") + w + " (platform services)";
    addCheck(w, [what](Session&, const Args&) { throw ScriptError("not available: " + what); });
  }
}

// ------------------------------------------------------------------ runner

Runner::Runner(const TypeRegistry& registry, RunnerOptions options, std::ostream& out, std::ostream& err)
    : registry_(registry), options_(std::move(options)), out_(out), err_(err) {}

// Runs one script in a fresh session and prints its verdict. Failures of any kind end up in the
// return value, so one bad file does not stop the files after it.
bool Runner::runFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    err_ << file.string() << ": error: cannot read the file\n";
    return false;
  }
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  namespace fs = std::filesystem;
  fs::path data;
  bool keep = options_.keepDir.has_value();
  if (keep) {
    // Scripts from different folders may share a name: the first "login" keeps its data in
    // "login", the second in "login-2".
    std::string stem = file.stem().string();
    int n = ++keptNames_[stem];
    data = *options_.keepDir / (n == 1 ? stem : stem + "-" + std::to_string(n));
    std::error_code ec;
    // Clears what an earlier run left in the kept folder, so old data cannot influence this one.
    fs::remove_all(data, ec);
  } else {
    std::random_device rd;
    // The random name keeps runs that happen at the same time out of each other's data.
    data = fs::temp_directory_path() / ("dolvik-script-" + std::to_string(rd()) + std::to_string(rd()));
  }
  bool passed = false;
  try {
    HeadlessPlatform::Options opts;
    opts.assetsDir = options_.assetsDir;
    opts.dataDir = data;
    // Lives inside the try block, so the session is destroyed before its data folder is removed
    // below, and a failure while it is being set up is caught as well.
    Session session(registry_, opts, file.string(), out_, err_);
    // Extensions have to come before run, so that the commands they add are known when the lines
    // are looked up.
    for (const auto& ext : options_.extensions) ext(session);
    passed = session.run(lines);
  } catch (const std::exception& e) {
    // Script errors are already handled inside run; this catches the rest, such as a failed setup
    // or an exception from the engine.
    err_ << file.string() << ": error: " << e.what() << "\n";
    passed = false;
  }
  if (!keep) {
    std::error_code ec;
    // A temporary folder that cannot be removed is left behind without changing the verdict.
    fs::remove_all(data, ec);
  }
  out_ << (passed ? "ok   " : "FAIL ") << file.string() << "\n";
  return passed;
}

int Runner::runAll(const std::vector<std::filesystem::path>& files) {
  int passed = 0, failed = 0;
  // The conditional picks which of the two counters to increment. Every file is run, whatever
  // happened to those before it.
  for (const auto& f : files) (runFile(f) ? passed : failed)++;
  out_ << passed << " passed, " << failed << " failed\n";
  out_.flush();
  // Suits a process exit status: 0 when nothing failed, which includes an empty list of files.
  return failed == 0 ? 0 : 1;
}

}  // namespace dolvik::script
