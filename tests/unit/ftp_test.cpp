// The scenario FTP server, its script commands, and the libcurl client's checks that need no
// server (the client against a real server is in tests/integration/ftp_test.cpp).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/curl_ftp.hpp"
#include "platform/headless/headless_ftp.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/services.hpp"
#include "platform/tasks/task.hpp"
#include "support/script_session.hpp"

namespace dolvik {
namespace {

// Uploads here run through one interface: store opens an upload, write and finish feed it, and the
// in-memory client moves bytes and completes only when pumped, so the tests advance by pumps or
// frames. The declared-size cases that must fail also run on the libcurl client, against a silent
// loopback socket. Scripts drive an upload through a reflected component that spreads its writes
// over frames, then check both that component and the server's record. Larger payloads come from
// this pattern, which repeats every 251 bytes; a 4097-byte chunk is no multiple of that, so
// swapped or repeated chunks would change the stored bytes.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251);
  return v;
}

// Stores a file of patterned bytes the way the app does: one step a frame, up to 4097 bytes a
// step, then finish, giving up after a fixed number of steps.
class Uploader : public Component {
 public:
  std::string state = "idle";
  std::string error;
  std::string response;
  int sent = 0;

  // A coroutine, so name and size are taken by value: their copies live in its frame across each
  // suspension. It runs up to the first co_await inside the call itself, which is why a script
  // sees the first chunk sent after a single frame. It needs an FtpClient among the services.
  Task Send(std::string name, int size) {
    auto* ftp = engine().services().find<FtpClient>();
    auto up =
        ftp->store("ftp://ftp.invalid/img/photoshalvane/" + name, {"shop", "secret"}, static_cast<std::uint64_t>(size));
    const auto bytes = pattern(static_cast<std::size_t>(size));
    std::size_t offset = 0;
    state = "sending";
    // The step limit keeps a stalled upload from suspending forever. A refusal ends the loop early
    // through done(), even with bytes left to write. A size of 0 skips the writes and goes
    // straight to finish.
    for (int step = 0; step < 100 && !up->done(); ++step) {
      if (offset < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(4097, bytes.size() - offset);
        up->write(std::span(bytes).subspan(offset, n));
        offset += n;
      } else {
        up->finish();
      }
      // Read before the next pump, so this leaves out the chunk just written: after the first step
      // it is still 0, after the second 4097.
      sent = static_cast<int>(up->bytesSent());
      co_await nextFrame();
    }
    // The last pump may have moved bytes or ended the upload after the sample in the loop, so the
    // count is read again. done() is tested before failed(), which keeps an unfinished upload
    // apart from a refused one.
    sent = static_cast<int>(up->bytesSent());
    state = !up->done() ? "gave up" : up->failed() ? "failed" : "stored";
    error = up->error();
    response = up->response();
  }

  // Scripts reach the component by these strings, as in "call Uploader Send" and "expect
  // Uploader.state", so renaming one breaks the script cases below.
  static void reflect(TypeBuilder<Uploader>& t) {
    t.field("state", &Uploader::state)
        .field("error", &Uploader::error)
        .field("response", &Uploader::response)
        .field("sent", &Uploader::sent)
        .op("Send", &Uploader::Send);
  }
};

// ------------------------------------------------------------------ the scenario server

TEST(FtpHeadless, WrittenBytesReachTheServerAtTheNextPump) {
  HeadlessFtpClient ftp;
  const auto data = pattern(10'000);
  auto up = ftp.store("ftp://ftp.invalid/img/photoshalvane/a.jpg", {"shop", "secret"}, data.size());
  std::size_t written = 0;
  // The three sizes add up to the declared 10000. Each write only queues its bytes, so bytesSent
  // stays at the old total until the pump: 0 then 4097, 4097 then 8194, 8194 then 10000. Even with
  // the full count delivered the upload stays open, because finish has not been called.
  for (std::size_t n : {4097u, 4097u, 1806u}) {
    up->write(std::span(data).subspan(written, n));
    EXPECT_EQ(up->bytesSent(), written) << "before the pump";
    written += n;
    ftp.pump();
    EXPECT_EQ(up->bytesSent(), written) << "after the pump";
    EXPECT_FALSE(up->done());
  }
  up->finish();
  EXPECT_FALSE(up->done()) << "an upload completes only at a pump";
  // A file is listed only once its upload completes, though its bytes have already arrived.
  EXPECT_TRUE(ftp.files().empty());
  ftp.pump();
  ASSERT_TRUE(up->done());
  EXPECT_FALSE(up->failed()) << up->error();
  EXPECT_EQ(up->response(), "226 Transfer complete.");
  ASSERT_EQ(ftp.files().size(), 1u);
  const StoredFile& f = ftp.files()[0];
  EXPECT_EQ(f.name, "a.jpg");
  EXPECT_EQ(f.url, "ftp://ftp.invalid/img/photoshalvane/a.jpg");
  EXPECT_EQ(f.user, "shop");
  EXPECT_EQ(f.size, data.size());
  EXPECT_EQ(f.bytes, data);
  EXPECT_EQ(ftp.activeUploads(), 0u);
}

TEST(FtpHeadless, RefusalsApplyToTheNextRequestsInOrder) {
  HeadlessFtpClient ftp;
  ftp.refuseNext("530 Login incorrect.");
  ftp.refuseNext("550 Permission denied.");
  auto first = ftp.store("ftp://h/a", {"u", "p"}, 0);
  auto second = ftp.store("ftp://h/b", {"u", "p"}, 0);
  auto third = ftp.store("ftp://h/c", {"u", "p"}, 0);
  // Each refusal is taken from the queue when store is called, not when the failure shows. The
  // queue is therefore empty before any pump, and the third request finds none left.
  EXPECT_EQ(ftp.pendingRefusals(), 0u);
  for (auto* up : {first.get(), second.get(), third.get()}) up->finish();
  EXPECT_FALSE(first->done()) << "a refusal arrives at the next pump, like a server's reply";
  ftp.pump();
  EXPECT_TRUE(first->failed());
  EXPECT_EQ(first->error(), "530 Login incorrect.");
  EXPECT_TRUE(second->failed());
  EXPECT_EQ(second->error(), "550 Permission denied.");
  ASSERT_TRUE(third->done());
  EXPECT_FALSE(third->failed());
  ASSERT_EQ(ftp.files().size(), 1u);
  EXPECT_EQ(ftp.files()[0].name, "c");
  // Refused requests count too, so this is 3 while only one file was stored.
  EXPECT_EQ(ftp.requests(), 3u);
}

// The two ways a caller can walk away halfway: ending the upload explicitly while keeping the
// handle, or just destroying the handle.
enum class End { Abort, Drop };

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages in
// place of raw bytes.
void PrintTo(End e, std::ostream* os) { *os << (e == End::Abort ? "Abort" : "Drop"); }

class FtpHeadlessGiveUp : public ::testing::TestWithParam<End> {};

TEST_P(FtpHeadlessGiveUp, StoresNothing) {
  HeadlessFtpClient ftp;
  const auto data = pattern(100);
  auto up = ftp.store("ftp://h/a", {"u", "p"}, data.size());
  // Half of the declared 100 bytes are delivered before the upload ends, so the server already
  // holds data that it must discard.
  up->write(std::span(data).first(50));
  ftp.pump();
  if (GetParam() == End::Abort) {
    up->abort();
    // Abort takes effect at once, unlike completion and refusal, which wait for a pump.
    EXPECT_TRUE(up->done());
    EXPECT_TRUE(up->failed());
    EXPECT_FALSE(up->error().empty());
    up->write(std::span(data).subspan(50));
    up->finish();
    EXPECT_EQ(up->bytesSent(), 50u) << "writes after the end are ignored";
  } else {
    // The handle is null from here on, so the remaining checks may ask only the client.
    up.reset();
  }
  ftp.pump();
  EXPECT_TRUE(ftp.files().empty());
  EXPECT_EQ(ftp.activeUploads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpHeadlessGiveUp, ::testing::Values(End::Abort, End::Drop),
                         [](const ::testing::TestParamInfo<End>& i) {
                           return std::string(i.param == End::Abort ? "Abort" : "Drop");
                         });

TEST(FtpHeadless, InstalledUnderBothTypesAndPumpedEveryFrame) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  test::TempDir dir;
  HeadlessPlatform::Options o;
  o.assetsDir = test::engineTestAssets();
  o.dataDir = dir.path() / "data";
  HeadlessPlatform platform(reg, o);
  auto& services = platform.engine().services();
  auto* headless = services.find<HeadlessFtpClient>();
  ASSERT_NE(headless, nullptr);
  ASSERT_EQ(services.find<FtpClient>(), headless);

  auto up = services.find<FtpClient>()->store("ftp://h/a.jpg", {"u", "p"}, 3);
  const std::uint8_t bytes[] = {1, 2, 3};
  // Bytes and finish are both queued before the single frame below, so one pump has to deliver the
  // data and complete the upload. Nothing here pumps the client directly; the frame does.
  up->write(bytes);
  up->finish();
  platform.frame();
  ASSERT_TRUE(up->done());
  EXPECT_EQ(up->bytesSent(), 3u);
  ASSERT_EQ(headless->files().size(), 1u);
}

// ------------------------------------------------------------------ sizes, on both clients

struct SizeCase {
  // Becomes part of the generated test name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::uint64_t declared;
  // Sizes of successive writes, cut from one 64-byte buffer; their sum must not exceed 64.
  std::vector<std::size_t> writes;
  const char* error;  // "" when the file is stored
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class FtpDeclaredSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FtpDeclaredSize, OnlyTheDeclaredNumberOfBytesIsStored) {
  const SizeCase& c = GetParam();
  const auto data = pattern(64);
  // A server that takes the connection and never says a word: the libcurl client's worker can
  // connect at once, but nothing it hears may end the upload before the caller's mistake does.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // accept is never called: the kernel completes the handshake for connections waiting in the
  // backlog, so a client connects but hears nothing.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof a;
  // The port was left at 0 for the kernel to choose a free one, and this reads back which it
  // chose. Fixed ports could clash between parallel test runs.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string url = "ftp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/img/a.bin";
  // The same steps serve both clients. Pumping is passed in and used only for cases that should
  // succeed, so a failing case proves that the error needs no pump.
  auto run = [&](FtpClient& ftp, const std::function<void()>& pump) {
    auto up = ftp.store(url, {"u", "p"}, c.declared);
    std::size_t at = 0;
    for (std::size_t n : c.writes) {
      up->write(std::span(data).subspan(at, n));
      at += n;
    }
    // Too few bytes can be known only here, since another write might still have come. Too many
    // are known earlier: 4 + 7 = 11 passes 10 at the second write, and this later finish must not
    // replace that error.
    up->finish();
    if (*c.error) {
      // Both clients know at once, before any network round trip.
      EXPECT_TRUE(up->done());
      EXPECT_TRUE(up->failed());
      EXPECT_EQ(up->error(), c.error);
    } else {
      pump();
      EXPECT_TRUE(up->done());
      EXPECT_FALSE(up->failed()) << up->error();
    }
  };
  HeadlessFtpClient headless;
  run(headless, [&] { headless.pump(); });
  EXPECT_EQ(headless.files().size(), *c.error ? 0u : 1u);
  // A successful store over libcurl would need a server that answers, so only the failing cases
  // run on that client. Its scope ends before the listener is closed.
  if (*c.error) {
    CurlFtpClient curl(false);
    run(curl, [] {});
    EXPECT_EQ(curl.activeUploads(), 0u);
  }
  close(listener);
}

// Exact reaches 10 as 4 + 6, which shows that the limit applies to the sum and not to one write. A
// declared size of 0 is a valid empty file, but then even one byte is too many.
INSTANTIATE_TEST_SUITE_P(Ftp, FtpDeclaredSize,
                         ::testing::Values(SizeCase{"Exact", 10, {4, 6}, ""}, SizeCase{"Empty", 0, {}, ""},
                                           SizeCase{"Short", 10, {4}, "finished after 4 of 10 declared bytes"},
                                           SizeCase{"Long", 10, {4, 7}, "11 bytes written for a declared size of 10"},
                                           SizeCase{
                                               "LongFromTheStart", 0, {1}, "1 bytes written for a declared size of 0"}),
                         [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ the libcurl client, no server

TEST(FtpCurl, StoresOnlyOverFtp) {
  test::TempDir dir;
  const auto target = dir.path() / "written.bin";
  CurlFtpClient ftp(false);
  // libcurl can handle both schemes, and a file URL would make it write to the local disk; the
  // check after the loop makes sure that no such file appears.
  for (const std::string& url : {"file://" + target.string(), std::string("http://127.0.0.1:1/a.bin")}) {
    auto up = ftp.store(url, {"u", "p"}, 3);
    const std::uint8_t bytes[] = {1, 2, 3};
    up->write(bytes);
    up->finish();
    // The transfer runs on the client's worker; the pumps only keep the caller's side going.
    for (int i = 0; i < 5000 && !up->done(); ++i) {
      ftp.pump();
      // 5000 rounds of at least 1 ms give the worker five seconds or more before the test gives
      // up.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(up->done()) << url;
    EXPECT_TRUE(up->failed()) << url;
    // The missing first letter lets the check match both "Protocol" and "protocol", so it does not
    // depend on how the message starts.
    EXPECT_NE(up->error().find("rotocol"), std::string::npos) << up->error();
  }
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(FtpCurl, InstalledUnderBothTypesAndPumpedByTheServices) {
  Services services;
  auto client = installCurlFtp(services, true);
  EXPECT_EQ(services.find<FtpClient>(), client.get());
  EXPECT_EQ(services.find<CurlFtpClient>(), client.get());
  EXPECT_TRUE(client->allowsPlain());
  // A scheme the client rejects makes the upload end without any server, which is enough to show
  // that the pump is connected.
  auto up = client->store("http://127.0.0.1:1/a.bin", {"u", "p"}, 0);
  up->finish();
  for (int i = 0; i < 5000 && !up->done(); ++i) {
    // Only the services are pumped, so the upload can finish for the caller just because
    // installation hooked the client into them.
    services.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(up->failed());
  EXPECT_EQ(client->activeUploads(), 0u);
}

struct RedactCase {
  const char* text;
  const char* secret;
  const char* expected;
};

class FtpRedact : public ::testing::TestWithParam<RedactCase> {};

TEST_P(FtpRedact, MasksEveryFormOfTheSecret) {
  EXPECT_EQ(redactSecret(GetParam().text, GetParam().secret), GetParam().expected);
}

// In the second case "+" and "/" appear percent-encoded, as %2B and %2F, with upper-case and then
// lower-case hex digits, and both must be masked. The case whose secret is itself "*" shows that
// the inserted mask is not searched again: "a*b" becomes "a***b" and stops there.
INSTANTIATE_TEST_SUITE_P(Ftp, FtpRedact,
                         ::testing::Values(RedactCase{"PASS Pw+S/x failed", "Pw+S/x", "PASS *** failed"},
                                           RedactCase{"ftp://u:Pw%2BS%2Fx@h/ and ftp://u:Pw%2bS%2fx@h/", "Pw+S/x",
                                                      "ftp://u:***@h/ and ftp://u:***@h/"},
                                           RedactCase{"ab ab ab", "ab", "*** *** ***"}, RedactCase{"a*b", "*", "a***b"},
                                           RedactCase{"nothing to hide", "", "nothing to hide"}));

// ------------------------------------------------------------------ script commands

void withUploader(TypeRegistry& reg) { registerComponent<Uploader>(reg, "Uploader"); }

// A test-only command: puts an Uploader into the running scene.
void attachCommand(script::Session& session) {
  session.addCommand("attach-uploader", [](script::Session& s, const script::Args&) {
    // The object's name plays no part in the scripts, which find the component by its type name. A
    // scene must be running, so "start Stage" comes before this command.
    s.engine().createObject("Uploads")->addComponent<Uploader>();
  });
}

struct ScriptCase {
  const char* name;
  std::vector<std::string> lines;
  bool passes;
  const char* output;  // what the runner printed must contain this
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class FtpScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(FtpScript, Runs) {
  const ScriptCase& c = GetParam();
  auto r = test::runScript(c.lines, withUploader, attachCommand);
  EXPECT_EQ(r.passed, c.passes) << r.output;
  EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
}

const std::vector<std::string> kSetUp = {"start Stage", "attach-uploader"};

std::vector<std::string> lines(std::vector<std::string> more, std::vector<std::string> before = kSetUp) {
  before.insert(before.end(), more.begin(), more.end());
  return before;
}

// Frame counts leave some room. For 10000 bytes the call writes 4097, frame 1 writes 4097, frame 2
// writes 1806, frame 3 finishes and frame 4 sees the result, so 6 are enough. RefusalBeforeStart
// passes its own set-up lines because its refusal must be queued before the scene starts and still
// be there afterwards.
INSTANTIATE_TEST_SUITE_P(
    Ftp, FtpScript,
    ::testing::Values(
        ScriptCase{"StoredFileIsCountedAndDescribed",
                   lines({"call Uploader Send \"a.jpg\" 10000", "frames 6", "expect Uploader.state == \"stored\"",
                          "expect Uploader.response == \"226 Transfer complete.\"", "expect Uploader.sent == 10000",
                          "expect upload count 1", "expect upload last name \"a.jpg\"", "expect upload.count == 1",
                          "expect upload.last.name == \"a.jpg\"", "expect upload.last.size == 10000",
                          "expect upload.last.url == \"ftp://ftp.invalid/img/photoshalvane/a.jpg\"",
                          "expect upload.last.user == \"shop\""}),
                   true, ""},
        ScriptCase{"ChunksGoOutOneFrameAtATime",
                   lines({"call Uploader Send \"a.jpg\" 10000", "expect Uploader.sent == 0", "frames 1",
                          "expect Uploader.sent == 4097", "frames 1", "expect Uploader.sent == 8194",
                          "expect upload count 0"}),
                   true, ""},
        ScriptCase{"RefusalBeforeStart",
                   lines({"call Uploader Send \"a.jpg\" 10000", "frames 6", "expect Uploader.state == \"failed\"",
                          "expect Uploader.error == \"550 Permission denied.\"", "expect upload count 0",
                          "expect upload.last.name !exists"},
                         {"ftp fail \"550 Permission denied.\"", "start Stage", "attach-uploader"}),
                   true, ""},
        ScriptCase{"RefusalAfterStartHitsOnlyTheNextRequest",
                   lines({"ftp fail \"530 Login incorrect.\"", "call Uploader Send \"a.jpg\" 100", "frames 3",
                          "expect Uploader.error == \"530 Login incorrect.\"", "call Uploader Send \"b.jpg\" 5000",
                          "frames 5", "expect Uploader.state == \"stored\"", "expect upload count 1",
                          "expect upload last name \"b.jpg\""}),
                   true, ""},
        ScriptCase{"WrongCountFails", lines({"call Uploader Send \"a.jpg\" 10", "frames 3", "expect upload count 2"}),
                   false, "test.scenario:5: expected upload count 2, found 1"},
        ScriptCase{"WrongNameFails",
                   lines({"call Uploader Send \"a.jpg\" 10", "frames 3", "expect upload last name \"b.jpg\""}), false,
                   "expected upload last name \"b.jpg\", found \"a.jpg\""},
        ScriptCase{"LastNameWithoutAnUploadFails",
                   {"start Stage", "expect upload last name \"a.jpg\""},
                   false,
                   "expected upload last name \"a.jpg\", found no upload"},
        ScriptCase{"FtpNeedsAnError", {"ftp fail"}, false, "usage: ftp fail \"ERROR\""},
        ScriptCase{"FtpKnowsOnlyFail", {"ftp refuse \"x\""}, false, "usage: ftp fail \"ERROR\""},
        ScriptCase{
            "UnknownUploadCheck", {"start Stage", "expect upload size 3"}, false, "usage: expect upload count N"}),
    [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace dolvik
