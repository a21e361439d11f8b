/*
 * Gives scenario scripts their words for the headless device: gallery, shares, native dialogs,
 * toasts, image picker, opened addresses, Wi-Fi, microphone permission and clock. One function
 * registers the settings, commands, checks and readable states on the session; no service is
 * looked up until a script uses one of them. A check hands Session::expectation whether it held,
 * what was expected and what was found, while a malformed line throws a ScriptError. Checks and
 * states read the same records, so `expect share count` and `share.count` agree.
 */
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <regex>

#include "platform/engine/engine.hpp"
#include "platform/headless/headless_device.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

// Looks T up in the engine's services at the moment of use and turns a null result into a
// ScriptError that names `what`, so callers can use the reference without a check of their own.
template <class T>
T& service(Session& s, const char* what) {
  auto* t = s.engine().services().find<T>();
  if (!t) throw ScriptError(std::string("not available: ") + what);
  return *t;
}

HeadlessGallery& gallery(Session& s) { return service<HeadlessGallery>(s, "the headless gallery"); }
HeadlessDialogs& dialogs(Session& s) { return service<HeadlessDialogs>(s, "the headless native dialogs"); }
HeadlessShares& shares(Session& s) { return service<HeadlessShares>(s, "the headless share service"); }
HeadlessImagePicker& picker(Session& s) { return service<HeadlessImagePicker>(s, "the headless image picker"); }
HeadlessUrlOpener& urls(Session& s) { return service<HeadlessUrlOpener>(s, "the headless URL opener"); }
HeadlessWifiService& wifi(Session& s) { return service<HeadlessWifiService>(s, "the headless Wi-Fi service"); }
HeadlessPermissions& permissions(Session& s) { return service<HeadlessPermissions>(s, "the headless permissions"); }

// Gives an empty string when the index is past the end or the token is not a bare word. A quoted
// "last" therefore does not pass for the keyword, and callers may ask before checking the count.
// The string is static because a reference to it is returned.
const std::string& word(const Args& a, std::size_t i) {
  static const std::string kEmpty;
  return i < a.size() && a[i].kind == Token::Kind::Word ? a[i].text : kEmpty;
}

std::string quoted(const std::string& s) { return Value(s).toString(); }

// Reads the third token, as in `system wifi on`. A misspelt word is refused and cannot pass for
// off.
bool onOff(const Args& a, const std::string& usage) {
  Session::need(a, 3, usage.c_str());
  const std::string& w = word(a, 2);
  if (w != "on" && w != "off") throw ScriptError("usage: " + usage);
  return w == "on";
}

// Points into the caller's vector, which must stay alive and unchanged while the pointer is used;
// null for an empty gallery.
const GalleryItem* lastItem(const std::vector<GalleryItem>& items) { return items.empty() ? nullptr : &items.back(); }

// The newest request, or null when nothing was shared. The pointer leads into the list of
// requests, so use it before that list can change.
const ShareRequest* lastShare(Session& s) {
  const auto& r = shares(s).requests();
  return r.empty() ? nullptr : &r.back();
}

// A NAME written bare or as a TEXT.
std::string nameOrText(Session& s, const Token& t) {
  // A bare `Image` is taken as it stands; `$name` and the other kinds of token go through
  // Session::text.
  if (t.kind == Token::Kind::Word && !t.text.empty() && t.text[0] != '$') return t.text;
  return s.text(t);
}

constexpr const char* kGalleryUsage =
    "expect gallery count N | expect gallery last title \"TEXT\" | expect gallery last title matches \"REGEX\" | "
    "expect gallery last description \"TEXT\"";
constexpr const char* kShareUsage =
    "expect share count N | expect share last subject|body|app \"TEXT\" | expect share last kind NAME";

// Tokens 0 and 1 are `expect gallery`, so `expect gallery last title matches "IMG.*"` has six
// tokens with the pattern at index 5. A form is recognised by its token count and its keywords
// together.
void expectGallery(Session& s, const Args& a) {
  const auto items = gallery(s).items();
  if (a.size() == 4 && word(a, 2) == "count") {
    const long long n = s.integer(a[3]);
    // The size is made signed for the comparison, so a negative N fails the expectation instead of
    // wrapping round to a large number.
    s.expectation(static_cast<long long>(items.size()) == n, "gallery count " + std::to_string(n),
                  std::to_string(items.size()));
    return;
  }
  if (word(a, 2) != "last") throw ScriptError(std::string("usage: ") + kGalleryUsage);
  const GalleryItem* last = lastItem(items);
  const std::string what = word(a, 3);
  if (a.size() == 6 && what == "title" && word(a, 4) == "matches") {
    const std::string pattern = s.text(a[5]);
    // Declared outside the try because it is used after it. The pattern is compiled before the
    // image is looked at, so a malformed one is reported even with an empty gallery.
    std::regex re;
    try {
      re = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
      throw ScriptError("bad regular expression " + quoted(pattern) + ": " + e.what());
    }
    // The whole title must match, as in a test framework's "matches".
    const bool held = last && std::regex_match(last->title, re);
    s.expectation(held, "gallery last title matches " + quoted(pattern), last ? quoted(last->title) : "no image");
    return;
  }
  if (a.size() != 5 || (what != "title" && what != "description")) {
    throw ScriptError(std::string("usage: ") + kGalleryUsage);
  }
  const std::string expected = s.text(a[4]);
  const std::string* actual = !last ? nullptr : what == "title" ? &last->title : &last->description;
  s.expectation(actual && *actual == expected, "gallery last " + what + " " + quoted(expected),
                actual ? quoted(*actual) : "no image");
}

// Tries the count form first, then the five tokens of `expect share last FIELD VALUE`. With no
// share yet, the `last` forms fail with `no share` and do not throw.
void expectShare(Session& s, const Args& a) {
  if (a.size() == 4 && word(a, 2) == "count") {
    const long long n = s.integer(a[3]);
    const std::size_t got = shares(s).requests().size();
    s.expectation(static_cast<long long>(got) == n, "share count " + std::to_string(n), std::to_string(got));
    return;
  }
  if (a.size() != 5 || word(a, 2) != "last") throw ScriptError(std::string("usage: ") + kShareUsage);
  const std::string what = word(a, 3);
  const ShareRequest* r = lastShare(s);
  // kind is compared by its toString name, so it cannot go through the string members chosen
  // below. Its value may also be a bare name.
  if (what == "kind") {
    const std::string expected = nameOrText(s, a[4]);
    const std::string actual = r ? toString(r->kind) : "";
    s.expectation(r && actual == expected, "share last kind " + expected, r ? actual : "no share");
    return;
  }
  // A pointer to the member named by the word, so one comparison serves subject, body and app. An
  // unknown word leaves it null and ends in the usage error before the value is read.
  const std::string ShareRequest::*field = what == "subject" ? &ShareRequest::subject
                                           : what == "body"  ? &ShareRequest::body
                                           : what == "app"   ? &ShareRequest::app
                                                             : nullptr;
  if (!field) throw ScriptError(std::string("usage: ") + kShareUsage);
  const std::string expected = s.text(a[4]);
  s.expectation(r && r->*field == expected, "share last " + what + " " + quoted(expected),
                r ? quoted(r->*field) : "no share");
}

// The entries keep a pointer to the session, which must outlive them, and look the service up at
// each read, so they show the current state. An entry pairs a reader with a writer, and the writer
// is left empty for all but device.wifi.
void addStates(Session& session) {
  PathEvaluator& pe = session.paths();
  Session* s = &session;
  // Builds an entry from a function that picks one field of the newest image; being generic, it
  // accepts readers of text and of numbers. While the gallery is empty the entry gives a default
  // Value.
  auto galleryLast = [s](auto read) {
    return StateEntry{[s, read] {
                        const auto items = gallery(*s).items();
                        return items.empty() ? Value() : Value(read(items.back()));
                      },
                      {}};
  };
  pe.addState("gallery.count", {[s] { return Value(static_cast<std::int64_t>(gallery(*s).items().size())); }, {}});
  pe.addState("gallery.last.title", galleryLast([](const GalleryItem& i) { return i.title; }));
  pe.addState("gallery.last.description", galleryLast([](const GalleryItem& i) { return i.description; }));
  pe.addState("gallery.last.width", galleryLast([](const GalleryItem& i) { return i.width; }));
  pe.addState("gallery.last.height", galleryLast([](const GalleryItem& i) { return i.height; }));
  pe.addState("gallery.last.address", galleryLast([](const GalleryItem& i) { return i.address; }));

  auto shareLast = [s](auto read) {
    return StateEntry{[s, read] {
                        const ShareRequest* r = lastShare(*s);
                        return r ? Value(read(*r)) : Value();
                      },
                      {}};
  };
  pe.addState("share.count", {[s] { return Value(static_cast<std::int64_t>(shares(*s).requests().size())); }, {}});
  pe.addState("share.last.kind", shareLast([](const ShareRequest& r) { return std::string(toString(r.kind)); }));
  pe.addState("share.last.subject", shareLast([](const ShareRequest& r) { return r.subject; }));
  pe.addState("share.last.body", shareLast([](const ShareRequest& r) { return r.body; }));
  pe.addState("share.last.app", shareLast([](const ShareRequest& r) { return r.app; }));
  pe.addState("share.last.file", shareLast([](const ShareRequest& r) { return r.file.string(); }));
  pe.addState("share.last.chooserTitle", shareLast([](const ShareRequest& r) { return r.chooserTitle; }));
  pe.addState("share.last.imageName", shareLast([](const ShareRequest& r) { return r.imageName; }));

  pe.addState("dialog.count", {[s] { return Value(static_cast<std::int64_t>(dialogs(*s).shownCount())); }, {}});
  pe.addState("dialog.open", {[s] { return Value(static_cast<std::int64_t>(dialogs(*s).onScreen().size())); }, {}});
  // With no dialog on screen the state is a default Value and not an empty message.
  pe.addState("dialog.top.message", {[s] {
                                       const auto* d = dialogs(*s).top();
                                       return d ? Value(d->message) : Value();
                                     },
                                     {}});
  pe.addState("dialog.top.title", {[s] {
                                     const auto* d = dialogs(*s).top();
                                     return d ? Value(d->title) : Value();
                                   },
                                   {}});
  pe.addState("toast.last", {[s] {
                               const auto& t = dialogs(*s).toasts();
                               return t.empty() ? Value() : Value(t.back().text);
                             },
                             {}});
  pe.addState("toast.count", {[s] { return Value(static_cast<std::int64_t>(dialogs(*s).toasts().size())); }, {}});
  pe.addState("url.last", {[s] {
                             const auto& u = urls(*s).opened();
                             return u.empty() ? Value() : Value(u.back());
                           },
                           {}});
  pe.addState("url.count", {[s] { return Value(static_cast<std::int64_t>(urls(*s).opened().size())); }, {}});
  // The one state here with a writer: assigning to it ends in the same setEnabled call as `system
  // wifi on|off`.
  pe.addState("device.wifi",
              {[s] { return Value(wifi(*s).isEnabled()); }, [s](const Value& v) { wifi(*s).setEnabled(v.asBool()); }});
}

}  // namespace

void installDeviceCommands(Session& session) {
  // ---- setting up ----
  session.addSystemSetting("wifi",
                           [](Session& s, const Args& a) { wifi(s).setEnabled(onOff(a, "system wifi on|off")); });
  session.addSystemSetting(
      "gallery", [](Session& s, const Args& a) { gallery(s).setInsertsSucceed(onOff(a, "system gallery on|off")); });
  session.addSystemSetting("microphone-permission", [](Session& s, const Args& a) {
    permissions(s).setGranted(kMicrophonePermission, onOff(a, "system microphone-permission on|off"));
  });

  // ---- acting ----
  session.addCommand("dialog", [](Session& s, const Args& a) {
    Session::need(a, 2, "dialog ok|dismiss");
    const std::string& w = word(a, 1);
    if (w != "ok" && w != "dismiss") throw ScriptError("usage: dialog ok|dismiss");
    HeadlessDialogs& d = dialogs(s);
    // Both calls return false when there was no dialog to act on, and the script then stops
    // instead of going on as if the press had worked.
    if (!(w == "ok" ? d.pressButton() : d.dismiss())) throw ScriptError("there is no native dialog on screen");
  });
  session.addCommand("picker", [](Session& s, const Args& a) {
    const std::string& w = word(a, 1);
    // Each accepted form below overwrites this and the others throw, so the single test after the
    // branches covers all three deliveries.
    HeadlessImagePicker::Delivered to = HeadlessImagePicker::Delivered::Nowhere;
    if (w == "image") {
      Session::need(a, 4, "picker image W H");
      const long long width = s.integer(a[2]), height = s.integer(a[3]);
      // Checked as long long before the casts to int, so an oversized number is refused and cannot
      // be narrowed into a valid size. `picker image 0 64` is an error too.
      if (width < 1 || height < 1 || width > kMaxTextureSize || height > kMaxTextureSize) {
        throw ScriptError("picker image: a size of 1.." + std::to_string(kMaxTextureSize) + " was expected");
      }
      to = picker(s).deliverImage(static_cast<int>(width), static_cast<int>(height));
    } else if (w == "fail") {
      Session::need(a, 3, "picker fail \"ERROR\"");
      to = picker(s).deliverFailure(s.text(a[2]));
    } else if (w == "file") {
      // A picture file (relative to the current folder), decoded as the platform would; one
      // that cannot be read arrives as the picker's failure.
      Session::need(a, 3, "picker file \"PATH\"");
      to = picker(s).deliverFile(s.text(a[2]));
    } else {
      throw ScriptError("usage: picker image W H | picker file \"PATH\" | picker fail \"ERROR\"");
    }
    if (to == HeadlessImagePicker::Delivered::Nowhere) {
      throw ScriptError("the image picker is not open and has no default handlers");
    }
  });

  // `clock "YYYY-MM-DD HH:MM:SS"`: the device's local time from now on (it moves with the app's
  // time); before or after start.
  session.addCommand("clock", [](Session& s, const Args& a) {
    Session::need(a, 2, "clock \"YYYY-MM-DD HH:MM:SS\"");
    const std::string text = s.text(a[1]);
    std::tm t{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    char tail = 0;
    // The final %c catches whatever follows the seconds: exactly 6 conversions means six numbers
    // and nothing more, while `2024-03-05 07:08:09x` gives 7 and a text cut short gives fewer.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6 || mo < 1 || mo > 12 ||
        d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) {
      throw ScriptError("usage: clock \"YYYY-MM-DD HH:MM:SS\"");
    }
    // std::tm counts years from 1900 and months from 0, so 2024-03-05 is stored as tm_year 124,
    // tm_mon 2 and tm_mday 5.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = se;
    service<HeadlessClock>(s, "the headless clock").set(t);
  });

  // ---- checking ----
  session.addCheck("dialog", [](Session& s, const Args& a) {
    Session::need(a, 3, "expect dialog \"TEXT\"");
    const std::string expected = s.text(a[2]);
    const auto* top = dialogs(s).top();
    // The message alone is compared; the title can be read as dialog.top.title.
    s.expectation(top && top->message == expected, "dialog " + quoted(expected),
                  top ? quoted(top->message) : "no dialog on screen");
  });
  session.addCheck("dialogs", [](Session& s, const Args& a) {
    Session::need(a, 3, "expect dialogs N");
    const long long n = s.integer(a[2]);
    // The same number as dialog.count. For the dialogs on screen at this moment a script reads
    // dialog.open.
    const std::size_t got = dialogs(s).shownCount();
    s.expectation(static_cast<long long>(got) == n, "dialogs " + std::to_string(n), std::to_string(got));
  });
  session.addCheck("toast", [](Session& s, const Args& a) {
    Session::need(a, 3, "expect toast \"TEXT\"");
    const std::string expected = s.text(a[2]);
    const auto& t = dialogs(s).toasts();
    // The newest toast is compared and earlier ones are not searched. The emptiness test comes
    // first because back() on an empty list is undefined.
    s.expectation(!t.empty() && t.back().text == expected, "toast " + quoted(expected),
                  t.empty() ? "no toast" : quoted(t.back().text));
  });
  session.addCheck("url", [](Session& s, const Args& a) {
    Session::need(a, 3, "expect url \"TEXT\"");
    const std::string expected = s.text(a[2]);
    const auto& u = urls(s).opened();
    s.expectation(!u.empty() && u.back() == expected, "url " + quoted(expected),
                  u.empty() ? "no address opened" : quoted(u.back()));
  });
  session.addCheck("gallery", expectGallery);
  session.addCheck("share", expectShare);

  addStates(session);
}

}  // namespace dolvik::script
