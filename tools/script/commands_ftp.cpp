/*
 * Lets scenario scripts steer the headless FTP server and look at what was uploaded to it. The
 * `ftp` command prepares a refusal, a stall or a transfer rate, `expect upload` compares the
 * stored files, and the upload states expose the same records to path expressions. All of them
 * fetch the server through one helper when they run, so registration itself needs no service.
 */
#include "platform/headless/headless_ftp.hpp"
#include "platform/services/services.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

HeadlessFtpClient& server(Session& s) {
  auto* ftp = s.engine().services().find<HeadlessFtpClient>();
  if (!ftp) throw ScriptError("not available: the scenario FTP server");
  return *ftp;
}

// The index is checked first, so a missing token is simply no match; a quoted "fail" is no match
// either.
bool isWord(const Args& a, std::size_t i, const char* w) {
  return i < a.size() && a[i].kind == Token::Kind::Word && a[i].text == w;
}

}  // namespace

void installFtpCommands(Session& session) {
  // Before and after start alike: a refusal waits for the next store request.
  // `ftp stall N`: the next upload stops moving after N bytes; `ftp rate N`: a file upload
  // moves N bytes a frame.
  session.addCommand("ftp", [](Session& s, const Args& a) {
    constexpr const char* kUsage = "usage: ftp fail \"ERROR\" | ftp stall N | ftp rate N";
    if (a.size() != 3) throw ScriptError(kUsage);
    if (isWord(a, 1, "fail")) {
      server(s).refuseNext(s.text(a[2]));
    } else if (isWord(a, 1, "stall") || isWord(a, 1, "rate")) {
      const long long n = s.integer(a[2]);
      // Stalling after 0 bytes is allowed, but a rate of 0 would keep an upload from moving at
      // all. Negative numbers must be refused before the casts below, where -1 would become
      // 18446744073709551615.
      if (n < 0 || (n == 0 && isWord(a, 1, "rate"))) throw ScriptError(kUsage);
      if (isWord(a, 1, "stall")) {
        server(s).stallNext(static_cast<std::uint64_t>(n));
      } else {
        server(s).setBytesPerPump(static_cast<std::uint64_t>(n));
      }
    } else {
      throw ScriptError(kUsage);
    }
  });

  session.addCheck("upload", [](Session& s, const Args& a) {
    const HeadlessFtpClient& ftp = server(s);
    if (a.size() == 4 && isWord(a, 2, "count")) {
      const long long want = s.integer(a[3]);
      const auto got = static_cast<long long>(ftp.files().size());
      s.expectation(got == want, "upload count " + std::to_string(want), std::to_string(got));
    } else if (a.size() == 5 && isWord(a, 2, "last") && isWord(a, 3, "name")) {
      const std::string want = s.text(a[4]);
      // Null before the first upload, which fails the check with `no upload`.
      const StoredFile* last = ftp.last();
      s.expectation(last && last->name == want, "upload last name " + Value(want).toString(),
                    last ? Value(last->name).toString() : "no upload");
    } else {
      throw ScriptError("usage: expect upload count N | expect upload last name \"NAME\"");
    }
  });

  // The last file's records read as null while nothing was stored.
  Session* s = &session;
  // Takes a plain function pointer, so the field readers passed in cannot capture anything. The
  // entry copies the session pointer, and the session must outlive it.
  auto lastFile = [s](Value (*field)(const StoredFile&)) {
    return StateEntry{[s, field] {
                        const StoredFile* f = server(*s).last();
                        return f ? field(*f) : Value();
                      },
                      {}};
  };
  PathEvaluator& paths = session.paths();
  paths.addState("upload.count", {[s] { return Value(static_cast<std::int64_t>(server(*s).files().size())); }, {}});
  paths.addState("upload.last.name", lastFile([](const StoredFile& f) { return Value(f.name); }));
  paths.addState("upload.last.size",
                 lastFile([](const StoredFile& f) { return Value(static_cast<std::int64_t>(f.size)); }));
  paths.addState("upload.last.url", lastFile([](const StoredFile& f) { return Value(f.url); }));
  paths.addState("upload.last.user", lastFile([](const StoredFile& f) { return Value(f.user); }));
}

}  // namespace dolvik::script
