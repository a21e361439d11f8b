// Speech: the recognition plug-in's callbacks by name, its need of a service and of the
// microphone permission, release; the cloud speech-to-text client; the script commands.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/headless/headless_speech.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "support/script_session.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Writes the plug-in's callbacks as "event:N|results:TEXT|error:N".
class SpeechLog : public Component {
 public:
  std::string log;
  // The bar goes in only when the log already holds something, so event 3 and then error 7 read
  // "event:3|error:7". An empty log therefore means that no callback arrived.
  void note(const std::string& s) { log += (log.empty() ? "" : "|") + s; }
  // Codes arrive as text, although postEvent and postError take numbers: postEvent(3) is logged as
  // "event:3".
  void OnSpeechEvent(std::string code) { note("event:" + code); }
  void OnSpeechResults(std::string text) { note("results:" + text); }
  void OnSpeechError(std::string code) { note("error:" + code); }
  static void reflect(TypeBuilder<SpeechLog>& t) {
    // The recognizer reaches these methods by the names given here, not through an interface, so a
    // renamed operation would no longer hear its callback.
    t.field("log", &SpeechLog::log)
        .op("OnSpeechEvent", &SpeechLog::OnSpeechEvent)
        .op("OnSpeechResults", &SpeechLog::OnSpeechResults)
        .op("OnSpeechError", &SpeechLog::OnSpeechError);
  }
};

// Listens again after every error, as an app that keeps the microphone open would, a few times.
class Relistener : public Component {
 public:
  int errors = 0;
  void OnSpeechError(std::string /*code*/) {
    // The error is counted before the test, so errors 1 and 2 start listening again and error 3
    // does not. Without the limit a refused permission would keep the chain going for good.
    if (++errors < 3) engine().services().find<SpeechRecognizer>()->startListening(5);
  }
  static void reflect(TypeBuilder<Relistener>& t) { t.op("OnSpeechError", &Relistener::OnSpeechError); }
};

// Keeps the transcript of the best alternative of each reply.
class TranscriptLog : public Component {
 public:
  std::vector<std::string> transcripts;
  // Passing the component as owner ties the handler to its life. The lambda holds a bare this, so
  // it must not be called after the component is destroyed.
  void awake() override {
    engine().services().find<CloudSpeechToText>()->onTranscription(*this, [this](const std::string& json) {
      auto alts = parseTranscription(json);
      // A reply without a usable alternative still adds one entry, "?", so the number and order of
      // replies can be checked. It also keeps alts[0] from being read in an empty list.
      transcripts.push_back(alts.empty() ? "?" : alts[0].transcript);
    });
  }
};

class FakePermissions : public Permissions {
 public:
  // Tests change this flag between calls; it decides the result of granted() and the answer given
  // by request().
  bool grant = true;
  // Mutable because granted() is const in the interface, yet each question has to be recorded
  // here.
  mutable std::vector<std::string> asked;
  bool granted(const std::string& permission) const override {
    asked.push_back(permission);
    return grant;
  }
  // Answers before it returns, with no frame in between, and leaves no trace in asked.
  void request(const std::string& /*permission*/, std::function<void(bool)> onAnswer) override { onAnswer(grant); }
};

// ---------------------------------------------------------------- text formats

TEST(SpeechAlternatives, JoinAndSplitWithTheSeparator) {
  struct Case {
    std::vector<std::string> parts;
    const char* text;
  };
  // An empty list and an empty text stand for each other, so "" splits into no alternatives rather
  // than one empty one. Empty parts beside a separator are kept, and "/:" alone does not split.
  const Case cases[] = {
      {{}, ""},
      {{"bonjour"}, "bonjour"},
      {{"poêle à bois", "poêle a bois", "poil à bois"}, "poêle à bois/::/poêle a bois/::/poil à bois"},
      {{"a", ""}, "a/::/"},
      {{"", "b"}, "/::/b"},
      {{"a/:b", "c"}, "a/:b/::/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(joinSpeechAlternatives(c.parts), c.text);
    EXPECT_EQ(splitSpeechAlternatives(c.text), c.parts);
  }
}

TEST(SpeechTranscription, ReadsTheAlternativesOfTheFirstResult) {
  struct Case {
    const char* json;
    std::vector<std::pair<std::string, double>> want;
  };
  // Only the first entry of "results" is read. An alternative without a transcript is skipped, a
  // missing confidence reads as 0, and an error reply, a wrong shape or broken JSON gives an empty
  // list instead of an exception.
  const Case cases[] = {
      {R"({"results": [{"alternatives": [{"transcript": "four ovra", "confidence": 0.9},
                                         {"transcript": "for ovra", "confidence": 0.4}]},
                       {"alternatives": [{"transcript": "later", "confidence": 1}]}]})",
       {{"four ovra", 0.9}, {"for ovra", 0.4}}},
      {R"({"results": [{"alternatives": [{"transcript": "no confidence"}]}]})", {{"no confidence", 0}}},
      {R"({"results": [{"alternatives": [{"confidence": 0.5}, 3, {"transcript": "kept"}]}]})", {{"kept", 0}}},
      {R"({"results": []})", {}},
      {R"({})", {}},
      {R"({"error": {"code": 400, "message": "bad audio"}})", {}},
      {R"({"results": {"alternatives": []}})", {}},
      {R"([1, 2])", {}},
      {R"({"results": [)", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = parseTranscription(c.json);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the size of
    // one of them.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].transcript, c.want[i].first);
      EXPECT_DOUBLE_EQ(got[i].confidence, c.want[i].second);
    }
  }
}

// ---------------------------------------------------------------- a headless app

class SpeechTest : public ::testing::Test {
 protected:
  // The fake permissions are provided after the platform is built, so that they take the place of
  // the platform's own. The pointer stays in the fixture, which lets a test change the answer
  // while the engine runs.
  SpeechTest() {
    registerPlatformTypes(reg);
    registerComponent<SpeechLog>(reg, "SpeechLog");
    registerComponent<Relistener>(reg, "Relistener");
    registerComponent<TranscriptLog>(reg, "TranscriptLog");
    HeadlessPlatform::Options o;
    o.assetsDir = dir.path();
    o.dataDir = dir.path() / "data";
    platform = std::make_unique<HeadlessPlatform>(reg, o);
    engine().services().provide<Permissions>(permissions);
  }
  Engine& engine() { return platform->engine(); }
  HeadlessSpeechRecognizer& recognizer() { return *engine().services().find<HeadlessSpeechRecognizer>(); }
  HeadlessCloudSpeechToText& cloud() { return *engine().services().find<HeadlessCloudSpeechToText>(); }
  // Makes a new object on each call, so two calls with the same name give two objects and not a
  // second component on the first.
  SpeechLog* listener(const std::string& name) { return engine().createObject(name)->addComponent<SpeechLog>(); }
  void frame() { platform->frame(); }

  // The registry and the folder are declared before the platform because members are destroyed in
  // reverse order: the platform, built on both, has to go first.
  TypeRegistry reg;
  test::TempDir dir;
  std::unique_ptr<HeadlessPlatform> platform;
  std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
};

// Compares addresses: a lookup by interface and one by headless class must give the same object,
// otherwise tests would steer one service while the app listens to another.
TEST_F(SpeechTest, TheServicesAreProvidedUnderTheirInterfaces) {
  EXPECT_EQ(engine().services().find<SpeechRecognizer>(), &recognizer());
  EXPECT_EQ(engine().services().find<CloudSpeechToText>(), &cloud());
}

// Binding is by object name. Both SpeechLog components on "Voice" hear the three callbacks in the
// order they were posted, while the one on "Elsewhere" hears none.
TEST_F(SpeechTest, CallbacksByNameReachEveryComponentOfTheBoundObjectAtThePump) {
  SpeechLog* bound = listener("Voice");
  auto* second = bound->object().addComponent<SpeechLog>();
  SpeechLog* other = listener("Elsewhere");
  recognizer().create("Voice");
  EXPECT_EQ(recognizer().boundObject(), "Voice");
  ASSERT_TRUE(recognizer().postEvent(3));
  ASSERT_TRUE(recognizer().postResults("poêle à bois/::/poil à bois"));
  ASSERT_TRUE(recognizer().postError(7));
  // Posting only queues: nothing is delivered until the frame below pumps the services.
  EXPECT_EQ(bound->log, "");
  frame();
  EXPECT_EQ(bound->log, "event:3|results:poêle à bois/::/poil à bois|error:7");
  EXPECT_EQ(second->log, bound->log);
  EXPECT_EQ(other->log, "");
  frame();
  EXPECT_EQ(bound->log, "event:3|results:poêle à bois/::/poil à bois|error:7");  // delivered once

  // An inactive object of that name gets nothing; the callback is not kept for later.
  bound->object().setActive(false);
  // The object is inactive when the pump runs, so the event is dropped there. Had it been queued
  // until the object came back, the log would end in "|event:4".
  recognizer().postEvent(4);
  frame();
  bound->object().setActive(true);
  frame();
  EXPECT_EQ(bound->log, "event:3|results:poêle à bois/::/poil à bois|error:7");
}

TEST_F(SpeechTest, ListeningNeedsTheServiceAndTheMicrophonePermission) {
  struct Case {
    const char* what;
    bool available;
    int permission;  // 1 granted, 0 refused, -1 no permissions service
    bool listening;
    const char* callbacks;
  };
  // The service is checked before the permission: with neither, the error is 5 and not 9. Having
  // no permissions service at all counts as nothing to ask, and listening starts.
  const Case cases[] = {
      {"ready", true, 1, true, ""},
      {"no permissions to ask for", true, -1, true, ""},
      {"no permission", true, 0, false, "error:9"},
      {"no service", false, 1, false, "error:5"},
      {"neither", false, 0, false, "error:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeechLog* log = listener("Voice");
    // Also false for the case without a permissions service, so a fake that was still consulted
    // there would show up as "error:9".
    permissions->grant = c.permission == 1;
    permissions->asked.clear();
    // Providing null takes the service away; the next round puts the fake back.
    engine().services().provide<Permissions>(c.permission < 0 ? nullptr : permissions);
    recognizer().setAvailable(c.available);
    EXPECT_EQ(recognizer().available(), c.available);
    recognizer().create("Voice");
    recognizer().startListening(5);
    EXPECT_EQ(recognizer().listening(), c.listening);
    // The requested number of results is recorded even when listening is refused.
    EXPECT_EQ(recognizer().maxResults(), 5);
    EXPECT_EQ(recognizer().language(), "");
    // The permission is asked for exactly once per start. The check is left out when the service
    // is missing or there is nobody to ask.
    if (c.available && c.permission >= 0) {
      EXPECT_EQ(permissions->asked, std::vector<std::string>{"android.permission.RECORD_AUDIO"});
    }
    frame();
    EXPECT_EQ(log->log, c.callbacks);
    // Each round creates its own "Voice", so the old one must be gone before the next bind by
    // name. The frame after it lets the destruction take effect.
    engine().destroy(&log->object());
    frame();
  }
}

// No frame runs in this test, so each change of listening() happens inside the call itself and not
// when the callback is delivered.
TEST_F(SpeechTest, ResultsAndErrorsEndListeningWhileStopAndCancelDoItAtOnce) {
  listener("Voice");
  recognizer().create("Voice");
  recognizer().startListening(5, "fr-FR");
  EXPECT_EQ(recognizer().language(), "fr-FR");
  EXPECT_TRUE(recognizer().listening());
  recognizer().postEvent(1);
  EXPECT_TRUE(recognizer().listening());
  recognizer().postResults("oui");
  EXPECT_FALSE(recognizer().listening());
  recognizer().startListening(5);
  recognizer().stopListening();
  EXPECT_FALSE(recognizer().listening());
  recognizer().startListening(5);
  recognizer().cancel();
  EXPECT_FALSE(recognizer().listening());
  // Counts the three startListening calls; stopping and cancelling take nothing off.
  EXPECT_EQ(recognizer().listenRequests(), 3);
}

TEST_F(SpeechTest, ReleaseStopsCallbacksEvenThoseAlreadyPosted) {
  SpeechLog* log = listener("Voice");
  recognizer().create("Voice");
  recognizer().startListening(5);
  // Posted while the recognizer is still bound but not yet delivered, so release() has to discard
  // it as well as refuse later posts.
  recognizer().postResults("trop tard");
  recognizer().release();
  EXPECT_FALSE(recognizer().listening());
  EXPECT_EQ(recognizer().boundObject(), "");
  EXPECT_FALSE(recognizer().postEvent(1));
  frame();
  EXPECT_EQ(log->log, "");
  // Listening needs a recognizer again.
  recognizer().startListening(5);
  // release() undoes create(), so startListening() has no effect until create() is called again.
  EXPECT_FALSE(recognizer().listening());
}

TEST_F(SpeechTest, ARestartInACallbackIsAnsweredAtTheNextPump) {
  auto* r = engine().createObject("Voice")->addComponent<Relistener>();
  // With the permission refused, each startListening() answers with an error, which is what drives
  // the chain of restarts.
  permissions->grant = false;
  recognizer().create("Voice");
  recognizer().startListening(5);
  // The handler restarts during this pump, and the error from that restart waits for the next one.
  // If the pump also took callbacks posted while it runs, the count would jump to 3 here.
  frame();
  EXPECT_EQ(r->errors, 1);
  frame();
  EXPECT_EQ(r->errors, 2);
  frame();
  // One frame more than the third error needs, to show that the count stays at 3.
  frame();
  EXPECT_EQ(r->errors, 3);
}

TEST_F(SpeechTest, CloudRecordingNeedsThePermissionAndRepliesPairWithRecordingsInOrder) {
  auto* log = engine().createObject("Dictation")->addComponent<TranscriptLog>();
  // Before the first recording there is nothing to play and nothing to stop; both calls report
  // this with false.
  EXPECT_FALSE(cloud().playLastRecording());
  EXPECT_FALSE(cloud().stopRecording());
  permissions->grant = false;
  EXPECT_FALSE(cloud().startRecording());
  permissions->grant = true;

  // A reply that comes before the recording waits for it.
  cloud().queueReply(R"({"results": [{"alternatives": [{"transcript": "first"}]}]})");
  frame();
  EXPECT_TRUE(log->transcripts.empty());
  ASSERT_TRUE(cloud().startRecording());
  // A second start is refused while one runs, and the running recording goes on undisturbed.
  EXPECT_FALSE(cloud().startRecording());
  EXPECT_TRUE(cloud().recording());
  platform->wait(1.5);
  ASSERT_TRUE(cloud().stopRecording());
  // Recording time follows the engine's clock, which moves in whole frames, hence a tolerance of
  // one frame of 1/60 s.
  EXPECT_NEAR(cloud().lastRecordingSeconds(), 1.5, 1.0 / 60);
  EXPECT_TRUE(log->transcripts.empty());  // not before the pump
  frame();
  EXPECT_EQ(log->transcripts, std::vector<std::string>{"first"});

  // Recordings sent before their replies.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cloud().startRecording());
    ASSERT_TRUE(cloud().stopRecording());
  }
  frame();
  // Two recordings are now waiting without replies, so the handlers hear nothing and the list
  // still holds only "first".
  EXPECT_EQ(log->transcripts.size(), 1u);
  cloud().queueReply(R"({"results": [{"alternatives": [{"transcript": "second"}]}]})");
  cloud().queueReply("not json");
  frame();
  // The oldest waiting recording gets the oldest reply. Text that is not JSON still uses up a
  // recording and reaches the handler, which notes it as "?".
  EXPECT_EQ(log->transcripts, (std::vector<std::string>{"first", "second", "?"}));
  // One recording from the first part and two from the loop; the refused starts do not count.
  EXPECT_EQ(cloud().recordingsSent(), 3);

  EXPECT_TRUE(cloud().playLastRecording());
  EXPECT_EQ(cloud().playbacks(), 1);
}

TEST_F(SpeechTest, TranscriptionHandlersGoWithTheirComponent) {
  auto* gone = engine().createObject("Gone")->addComponent<TranscriptLog>();
  auto* kept = engine().createObject("Kept")->addComponent<TranscriptLog>();
  engine().destroy(&gone->object());
  // Lets the destruction finish, so that the handler's owner is really gone before the reply
  // arrives.
  frame();
  cloud().startRecording();
  cloud().stopRecording();
  cloud().queueReply(R"({"results": [{"alternatives": [{"transcript": "only one"}]}]})");
  frame();  // would touch freed memory if the handler had stayed
  EXPECT_EQ(kept->transcripts, std::vector<std::string>{"only one"});
}

TEST_F(SpeechTest, AHandlerThatThrowsIsDiagnosedAndTheOthersStillHearTheReply) {
  auto* thrower = engine().createObject("Thrower")->addComponent<TranscriptLog>();
  // A further handler with the same owner, beside the one its TranscriptLog registers. The throw
  // must cost neither that one nor the handler on "Kept" the reply.
  cloud().onTranscription(*thrower, [](const std::string&) { throw std::runtime_error("no room"); });
  auto* kept = engine().createObject("Kept")->addComponent<TranscriptLog>();
  cloud().startRecording();
  cloud().stopRecording();
  cloud().queueReply(R"({"results": [{"alternatives": [{"transcript": "encore"}]}]})");
  frame();
  EXPECT_EQ(thrower->transcripts, std::vector<std::string>{"encore"});
  EXPECT_EQ(kept->transcripts, std::vector<std::string>{"encore"});
  // The exception ends as a single diagnostic line that names the owner's object, and it does not
  // leave the frame.
  ASSERT_EQ(engine().diagnostics().lines().size(), 1u);
  EXPECT_EQ(engine().diagnostics().lines()[0], "transcription callback of \"Thrower\" threw: no room");
}

// ---------------------------------------------------------------- scripts

// The app's use of both services, as operations for scripts.
class Dictation : public Component {
 public:
  std::string log;
  std::string transcript;
  // Holds the result of the latest Record or Send, each overwriting the other's, so a script has
  // to check it right after the call.
  bool accepted = false;
  SpeechRecognizer& recognizer() const { return *engine().services().find<SpeechRecognizer>(); }
  CloudSpeechToText& cloud() const { return *engine().services().find<CloudSpeechToText>(); }
  // Keeps the latest transcript only, with "?" for a reply that gives no alternative.
  void awake() override {
    cloud().onTranscription(*this, [this](const std::string& json) {
      auto alts = parseTranscription(json);
      transcript = alts.empty() ? "?" : alts[0].transcript;
    });
  }
  // Binds the recognizer to the name of this component's own object, so its callbacks come back
  // here. The bind comes first because listening without a recognizer does not start.
  void Listen() {
    recognizer().create(object().name());
    recognizer().startListening(5);
  }
  void Release() { recognizer().release(); }
  void Record() { accepted = cloud().startRecording(); }
  void Send() { accepted = cloud().stopRecording(); }
  void note(const std::string& s) { log += (log.empty() ? "" : "|") + s; }
  void OnSpeechEvent(std::string code) { note("event:" + code); }
  void OnSpeechResults(std::string text) { note("results:" + text); }
  void OnSpeechError(std::string code) { note("error:" + code); }
  static void reflect(TypeBuilder<Dictation>& t) {
    // Fields can be read in scripts as "Dictation.log", and operations run with "call Dictation
    // Listen". The three OnSpeech operations are called by the recognizer instead.
    t.field("log", &Dictation::log)
        .field("transcript", &Dictation::transcript)
        .field("accepted", &Dictation::accepted)
        .op("Listen", &Dictation::Listen)
        .op("Release", &Dictation::Release)
        .op("Record", &Dictation::Record)
        .op("Send", &Dictation::Send)
        .op("OnSpeechEvent", &Dictation::OnSpeechEvent)
        .op("OnSpeechResults", &Dictation::OnSpeechResults)
        .op("OnSpeechError", &Dictation::OnSpeechError);
  }
};

// With the platform's own permissions ("system microphone-permission on|off").
test::ScriptRun runSpeech(const std::vector<std::string>& lines) {
  // The first function registers the component type, the second adds the command that makes
  // objects with it, since scripts have no other way to get a Dictation here.
  return test::runScript(
      lines, [](TypeRegistry& reg) { registerComponent<Dictation>(reg, "Dictation"); },
      [](script::Session& session) {
        // "spawn-dictation NAME": an object of that name with a Dictation.
        session.addCommand("spawn-dictation", [](script::Session& s, const script::Args& a) {
          // Index 1 is NAME. Listen later binds the recognizer to this name.
          s.engine().createObject(a.at(1).text)->addComponent<Dictation>();
        });
      });
}

TEST(SpeechScript, CallbacksComeToTheBoundObjectAtTheNextFrame) {
  // "speech" lines only post, like the recognizer's post methods, so the log stays empty until
  // "frames 1" delivers both callbacks in order.
  auto r = runSpeech({
      "start Stage",
      "spawn-dictation Mic",
      "call Dictation Listen",
      "speech event 1",
      "speech results \"bonjour/::/bon jour\"",
      "expect Dictation.log == \"\"",
      "frames 1",
      "expect Dictation.log == \"event:1|results:bonjour/::/bon jour\"",
      "speech error 7",
      "frames 1",
      "expect Dictation.log == \"event:1|results:bonjour/::/bon jour|error:7\"",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(SpeechScript, TheDeviceDecidesWhetherListeningStarts) {
  // The device is set up before "start", and the refusal reaches the app as an error callback one
  // frame after Listen.
  auto noService = runSpeech({"system speech off", "start Stage", "spawn-dictation Mic", "call Dictation Listen",
                              "frames 1", "expect Dictation.log == \"error:5\""});
  EXPECT_TRUE(noService.passed) << noService.output;
  auto noPermission = runSpeech({"system microphone-permission off", "start Stage", "spawn-dictation Mic",
                                 "call Dictation Listen", "frames 1", "expect Dictation.log == \"error:9\""});
  EXPECT_TRUE(noPermission.passed) << noPermission.output;
}

TEST(SpeechScript, TranscriptRepliesReachTheHandlers) {
  // The reply is queued before the scene starts and waits for the first recording. The backslashes
  // are part of the script line: they let the quotes of the JSON stand inside a quoted script
  // text.
  auto r = runSpeech({
      R"(speech transcript "{\"results\": [{\"alternatives\": [{\"transcript\": \"un poêle Mirel\", \"confidence\": 0.9}]}]}")",
      "start Stage",
      "spawn-dictation Mic",
      "call Dictation Record",
      "expect Dictation.accepted == true",
      "wait 1",
      "call Dictation Send",
      "expect Dictation.transcript == \"\"",
      "frames 1",
      "expect Dictation.transcript == \"un poêle Mirel\"",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(SpeechScript, CallbacksWithoutABoundRecognizerAndBadLinesAreScriptErrors) {
  struct Case {
    std::vector<std::string> lines;
    const char* error;
  };
  // "test.scenario:5" is the place of the failing line counted from 1: after "start Stage" come
  // spawn, Listen and Release, and the fifth line posts without a bound recognizer. Wrong or
  // incomplete speech lines give the usage text.
  const Case cases[] = {
      {{"start Stage", "speech event 1"}, "test.scenario:2: error: no speech recognizer is bound"},
      {{"start Stage", "spawn-dictation Mic", "call Dictation Listen", "call Dictation Release",
        "speech results \"x\""},
       "test.scenario:5: error: no speech recognizer is bound"},
      {{"start Stage", "spawn-dictation Mic", "call Dictation Listen", "speech shout 1"}, "usage: speech event N"},
      {{"start Stage", "spawn-dictation Mic", "call Dictation Listen", "speech event loud"}, "bad value loud"},
      {{"start Stage", "spawn-dictation Mic", "call Dictation Listen", "speech results"}, "usage: speech event N"},
      {{"system speech maybe"}, "usage: system speech on|off"},
  };
  for (const Case& c : cases) {
    // In each case the last line is the one meant to fail, so it names the case.
    SCOPED_TRACE(c.lines.back());
    auto r = runSpeech(c.lines);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace dolvik
