/*
 * Checks the engine's observable behaviour by building small objects, advancing frames by hand and
 * comparing what the probe components noted. Recorder writes to the engine's log, while Waiter
 * keeps its own list stamped with frame numbers, so tests can check both order and timing.
 * EngineTest supplies a type registry and an engine over it. SceneTest adds scene files in a
 * temporary directory and swaps in an engine that reads them. Nothing advances between explicit
 * frame calls, so the number of frames run before each expectation is part of the test. At 1/60 s
 * a frame, frame n has time (n - 1)/60.
 */
#include <gtest/gtest.h>

#include "platform/reflection/named_calls.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/services/files.hpp"
#include "platform/services/http.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Writes every call it gets to the platform log as "<object>.<call>".
class Recorder : public Component {
 public:
  int pings = 0;
  // Not registered as a field, so by name it can be changed only through Set.
  int lastValue = 0;
  void note(const std::string& what) { engine().log().write(object().name() + "." + what); }
  void awake() override { note("awake"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void start() override { note("start"); }
  void fixedUpdate() override { note("fixed"); }
  void update() override { note("update"); }
  void lateUpdate() override { note("late"); }
  void onDestroy() override { note("destroy"); }
  void Ping() { ++pings; }
  void Set(int v) { lastValue = v; }
  // The strings are the names used by messages, named calls and the "fields" block of scene files.
  // The error-message cases depend on pings being a registered integer field.
  static void reflect(TypeBuilder<Recorder>& t) {
    t.field("pings", &Recorder::pings).op("Ping", &Recorder::Ping).op("Set", &Recorder::Set);
  }
};

// Another type answering the same message.
class Echo : public Component {
 public:
  // Deliberately left out of reflect: the named-call test needs a type whose pings cannot be read
  // or written by name, although Ping can be called.
  int pings = 0;
  void Ping() { ++pings; }
  static void reflect(TypeBuilder<Echo>& t) { t.op("Ping", &Echo::Ping); }
};

// A component that drives tasks and notes when each resumes.
class Waiter : public Component {
 public:
  // Entries have the form "<what>@<frame>", in the order they happened, so position gives order
  // within a frame and the suffix gives the frame.
  std::vector<std::string> events;
  bool endOfFrameFromUpdate = false;
  void note(const std::string& what) { events.push_back(what + "@" + std::to_string(engine().time().frameCount())); }
  void update() override {
    note("update");
    if (endOfFrameFromUpdate) {
      // Cleared before the task starts, so one request from a test gives one task rather than a
      // new one in each update.
      endOfFrameFromUpdate = false;
      startTask("e2", EndOfFrame());
    }
  }
  void lateUpdate() override { note("late"); }

  // "begin" is noted inside the startTask call itself, because the body runs up to its first
  // co_await; "resumed" comes from a later frame.
  Task Seconds(double s) {
    note("begin");
    co_await wait(s);
    note("resumed");
  }
  Task NextFrame() {
    co_await nextFrame();
    note("next");
  }
  Task EndOfFrame() {
    co_await endOfFrame();
    note("eof");
  }
  Task Child() {
    co_await wait(0.05);
    note("child");
  }
  // Awaiting Child runs it as part of this task. When its 0.05 s wait ends, "child" and then
  // "parent-end" are noted in the same frame.
  Task Parent() {
    note("parent-begin");
    co_await Child();
    note("parent-end");
  }
  // The name passed to stopTask must match the one the test starts it under. Stopping does not cut
  // the body off at once: it runs on to the co_await and is never resumed, so "self-2" stays
  // absent.
  Task StopsItself() {
    note("self-1");
    stopTask("self");
    co_await nextFrame();
    note("self-2");
  }
  // Has no exit of its own; it ends by being stopped or with its object. The wait comes before the
  // note, so starting it adds no tick until the next frame.
  Task Forever() {
    for (;;) {
      co_await nextFrame();
      note("tick");
    }
  }
  // The request is the task's own, as a sign-in's is.
  Task Request(std::shared_ptr<HttpRequest> request) {
    // The shared_ptr is a by-value parameter, so the coroutine keeps a share of the request across
    // the suspension even if the caller drops its own. The reply's body becomes the event name:
    // body "later" seen in frame 4 gives "later@4".
    co_await *request;
    note(request->reply().body);
  }
  // Notes the error text, so a failed request is shown to resume its waiter just as a completed
  // one does: fail("gone") gives "read gone".
  Task Read(std::shared_ptr<FileRequest> request) {
    co_await *request;
    note("read " + request->error());
  }
  Task DelayRepeat() {
    co_await wait(0.0);
    note("zero");
  }
  void Beep() { note("beep"); }
  // Only operations that tests start by bare name need registering: DelayRepeat through startTask,
  // Beep through invokeRepeating. The other tasks are passed as Task values with a name of the
  // test's choosing.
  static void reflect(TypeBuilder<Waiter>& t) { t.op("DelayRepeat", &Waiter::DelayRepeat).op("Beep", &Waiter::Beep); }

  // rfind with position 0 is a prefix test. Including the "@" makes the whole name match, so "e"
  // does not count "eof@2".
  [[nodiscard]] int countOf(const std::string& what) const {
    int n = 0;
    for (const auto& e : events) n += e.rfind(what + "@", 0) == 0 ? 1 : 0;
    return n;
  }
  // Gives the earliest match with its frame, or an empty string if there is none, so a missing
  // event shows up as an ordinary failed comparison.
  [[nodiscard]] std::string first(const std::string& what) const {
    for (const auto& e : events) {
      if (e.rfind(what + "@", 0) == 0) return e;
    }
    return "";
  }
};

// Unloads a scene from its first run.
class Unloader : public Component {
 public:
  // Tests set this after addComponent returns. That is early enough because start does not run
  // until the next frame.
  std::string scene;
  void start() override { engine().unloadScene(scene); }
  static void reflect(TypeBuilder<Unloader>& t) { t.field("scene", &Unloader::scene); }
};

// A singleton component. Claiming happens in awake, so the first live Hub holds the place, and a
// later one has its own object destroyed.
class Hub : public Component {
 public:
  struct Statics {
    // A Ref rather than a raw pointer, since it tests as empty once the Hub is destroyed; after a
    // scene unload the singleton then counts as absent.
    Ref<Hub> singleton;
  };
  void awake() override { claimSingleton(*this); }
  static void reflect(TypeBuilder<Hub>& t) { t.staticField("singleton", &Statics::singleton); }
};

class EngineTest : public ::testing::Test {
 protected:
  // Member initialisers run before this body, so the default engine is built over a registry that
  // is filled only here. Types must be registered before a test adds components or loads scenes.
  EngineTest() {
    registerPlatformTypes(reg);
    registerComponent<Recorder>(reg, "Recorder");
    registerComponent<Echo>(reg, "Echo");
    registerComponent<Waiter>(reg, "Waiter");
    registerComponent<Hub>(reg, "Hub");
    registerComponent<Unloader>(reg, "Unloader");
  }
  // Returns a copy, so a saved result does not change when later frames write more lines.
  std::vector<std::string> log() const { return engine->log().lines(); }
  // The new engine is built before the old one is destroyed. Pointers to objects of the previous
  // engine must not be used afterwards.
  void makeEngine(EngineConfig cfg = {}) { engine = std::make_unique<Engine>(reg, std::move(cfg)); }
  // Declared before engine so that it is constructed first and destroyed last; the engine is given
  // this registry and must not outlive it.
  TypeRegistry reg;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(reg, EngineConfig{});
};

TEST_F(EngineTest, LifecycleRunsInOrder) {
  SceneObject* o = engine->createObject("A");
  // The object is active, so awake and onEnable run inside this call; start waits for the next
  // frame.
  o->addComponent<Recorder>();
  EXPECT_EQ(log(), (std::vector<std::string>{"A.awake", "A.enable"}));
  engine->log().clear();
  engine->frame(1.0 / 60);  // the first frame has a physics step at time 0
  EXPECT_EQ(log(), (std::vector<std::string>{"A.start", "A.fixed", "A.update", "A.late"}));
  engine->log().clear();
  engine->frame(1.0 / 60);  // t = 1/60: no physics step is due yet
  EXPECT_EQ(log(), (std::vector<std::string>{"A.update", "A.late"}));
}

TEST_F(EngineTest, PhysicsStepsRunFiftyTimesASecond) {
  SceneObject* o = engine->createObject("A");
  o->addComponent<Recorder>();
  test::frames(*engine, 61);  // times 0 .. 1 s
  // Steps are 0.02 s apart, and both ends count: 1 / 0.02 = 50 intervals, plus the step at time 0,
  // makes 51.
  EXPECT_EQ(engine->log().count("A.fixed"), 51u);
}

TEST_F(EngineTest, InactiveObjectsGetNoCallsUntilActivated) {
  SceneObject* parent = engine->createObject("P");
  parent->setActive(false);
  // Created under an inactive parent, the child is inactive in the hierarchy although its own flag
  // is on. Adding a component therefore does not even awaken it.
  SceneObject* child = engine->createObject("C", parent);
  child->addComponent<Recorder>();
  test::frames(*engine, 2);
  EXPECT_TRUE(log().empty());
  parent->setActive(true);
  EXPECT_EQ(log(), (std::vector<std::string>{"C.awake", "C.enable"}));
  engine->frame(1.0 / 60);
  // Entries 0 and 1 are awake and enable from the activation, so entry 2 is the first call made by
  // the frame.
  EXPECT_EQ(log()[2], "C.start");
  engine->log().clear();
  parent->setActive(false);
  EXPECT_EQ(log(), (std::vector<std::string>{"C.disable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
}

// Awake depends on the object being active; enable, start and the frame calls also need the
// component itself to be enabled.
TEST_F(EngineTest, DisabledComponentIsAwokenButNotStartedOrUpdated) {
  SceneObject* o = engine->createObject("A");
  o->setActive(false);
  auto* r = o->addComponent<Recorder>();
  r->setEnabled(false);
  o->setActive(true);
  test::frames(*engine, 2);
  EXPECT_EQ(log(), (std::vector<std::string>{"A.awake"}));
  r->setEnabled(true);
  // Time is now 2/60, about 0.033, so the physics step at 0.02 has fallen due and "A.fixed"
  // appears.
  engine->frame(1.0 / 60);
  // Frame 4 (t = 0.05) also has a physics step; start comes before all of them.
  EXPECT_EQ(log(), (std::vector<std::string>{"A.awake", "A.enable", "A.start", "A.fixed", "A.update", "A.late"}));
}

TEST_F(EngineTest, DestructionIsDeferredToTheEndOfTheFrame) {
  SceneObject* o = engine->createObject("A");
  SceneObject* child = engine->createObject("B", o);
  child->addComponent<Recorder>();
  engine->frame(1.0 / 60);
  engine->log().clear();
  // A Ref can still be tested after the object is gone; the raw pointer child would dangle after
  // the next frame.
  Ref<SceneObject> ref = child;
  o->destroy();
  EXPECT_TRUE(ref);                       // still there during the frame
  EXPECT_EQ(engine->find("A"), nullptr);  // but no longer found
  engine->frame(1.0 / 60);
  EXPECT_FALSE(ref);
  // Destroying the parent takes the child along. No update is logged, so the doomed object gets
  // only its closing calls in that frame.
  EXPECT_EQ(log(), (std::vector<std::string>{"B.disable", "B.destroy"}));
}

TEST_F(EngineTest, WaitsResumeAtTheDocumentedMoments) {
  SceneObject* o = engine->createObject("A");
  auto* w = o->addComponent<Waiter>();
  engine->frame(1.0 / 60);  // frame 1, t = 0
  w->startTask("s", w->Seconds(0.1));
  w->startTask("n", w->NextFrame());
  w->startTask("e", w->EndOfFrame());
  EXPECT_EQ(w->first("begin"), "begin@1");  // runs synchronously until its first wait
  // The 0.1 s wait began at time 0 and 0.1 = 6/60, which is the time of frame 7. Frame 8 goes one
  // past it to show that nothing depends on stopping exactly there.
  test::frames(*engine, 7);                 // frames 2 .. 8, t = 1/60 .. 7/60
  EXPECT_EQ(w->first("eof"), "eof@2");      // frame 1 had ended when it began
  EXPECT_EQ(w->first("next"), "next@2");
  EXPECT_EQ(w->first("resumed"), "resumed@7");  // frame 7 has t = 0.1
  // Within a frame: updates, then tasks, then the after-update pass.
  auto& ev = w->events;
  // Returns the position of an exact entry, or the list's size if it is absent. ev is a reference,
  // so entries added by later frames are seen as well.
  auto at = [&](const std::string& s) { return std::find(ev.begin(), ev.end(), s) - ev.begin(); };
  EXPECT_LT(at("update@2"), at("next@2"));
  EXPECT_LT(at("next@2"), at("late@2"));
  EXPECT_LT(at("late@2"), at("eof@2"));
  // Begun during an update, the end-of-frame wait resumes at the end of that same frame.
  w->endOfFrameFromUpdate = true;
  engine->frame(1.0 / 60);
  EXPECT_EQ(w->countOf("eof"), 2);
  // Frames so far are 1 + 7 + 1 = 9. Being the last entry shows that it also came after that
  // frame's late pass.
  EXPECT_EQ(ev.back(), "eof@9");
}

TEST_F(EngineTest, AwaitedRequestsResumeInTheFirstLaterFrameInWhichTheyAreDone) {
  SceneObject* o = engine->createObject("A");
  auto* w = o->addComponent<Waiter>();
  engine->frame(1.0 / 60);  // frame 1
  auto pending = std::make_shared<HttpRequest>();
  auto file = std::make_shared<FileRequest>();
  auto done = std::make_shared<HttpRequest>();
  // Completed before anyone awaits it, to check that an already finished request does not let the
  // task run straight through.
  done->complete({200, "done", {}});
  w->startTask("pending", w->Request(pending));
  w->startTask("file", w->Read(file));
  w->startTask("done", w->Request(done));
  test::frames(*engine, 2);               // frames 2 and 3
  EXPECT_EQ(w->first("done"), "done@2");  // done already, it still takes a frame
  EXPECT_EQ(w->countOf("later"), 0);
  pending->complete({200, "later", {}});
  // Completed in one gap between frames and failed in the same gap, so both tasks should resume in
  // frame 4.
  file->fail("gone");
  EXPECT_EQ(w->countOf("later"), 0);  // between frames: nothing runs
  engine->frame(1.0 / 60);
  EXPECT_EQ(w->first("later"), "later@4");
  EXPECT_EQ(w->first("read gone"), "read gone@4");
  EXPECT_FALSE(w->isTaskRunning("pending"));
}

TEST_F(EngineTest, ZeroSecondWaitStillTakesAFrameAndScaledTimeCanStop) {
  SceneObject* o = engine->createObject("A");
  auto* w = o->addComponent<Waiter>();
  engine->frame(1.0 / 60);
  w->startTask("DelayRepeat");  // a registered task operation, by name
  EXPECT_EQ(w->countOf("zero"), 0);
  engine->frame(1.0 / 60);
  EXPECT_EQ(w->first("zero"), "zero@2");

  // At scale 0 scaled time stands still, so 30 frames bring the wait no closer to its end. After
  // the scale returns to 1, four frames add 4/60, about 0.067 s, which covers the 0.05 s.
  engine->time().setTimeScale(0);
  w->startTask("s", w->Seconds(0.05));
  test::frames(*engine, 30);
  EXPECT_EQ(w->countOf("resumed"), 0);
  engine->time().setTimeScale(1);
  test::frames(*engine, 4);
  EXPECT_EQ(w->countOf("resumed"), 1);
}

TEST_F(EngineTest, SubTasksResumeTheirCallerWhenTheyFinish) {
  SceneObject* o = engine->createObject("A");
  auto* w = o->addComponent<Waiter>();
  engine->frame(1.0 / 60);
  w->startTask("p", w->Parent());
  test::frames(*engine, 4);  // frame 4 has t = 0.05
  EXPECT_EQ(w->first("child"), "child@4");
  EXPECT_EQ(w->first("parent-end"), "parent-end@4");
  EXPECT_FALSE(w->isTaskRunning("p"));
}

// Follows one tick counter through each way of ending a task. A frame with the loop alive adds
// exactly one tick, so an unchanged count means the loop did not run.
TEST_F(EngineTest, TasksEndWithTheirObjectAndByName) {
  SceneObject* o = engine->createObject("A");
  auto* w = o->addComponent<Waiter>();
  engine->frame(1.0 / 60);
  w->startTask("loop", w->Forever());
  w->startTask("self", w->StopsItself());
  test::frames(*engine, 3);
  EXPECT_EQ(w->countOf("tick"), 3);
  EXPECT_EQ(w->countOf("self-2"), 0);  // it stopped itself at its next wait
  // Disabling the component does not end its tasks; deactivating the object does.
  w->setEnabled(false);
  engine->frame(1.0 / 60);
  EXPECT_EQ(w->countOf("tick"), 4);
  o->setActive(false);
  engine->frame(1.0 / 60);
  EXPECT_EQ(w->countOf("tick"), 4);
  // Deactivation removes the task rather than pausing it, which is why a new one has to be started
  // after the object is active again.
  EXPECT_FALSE(w->isTaskRunning("loop"));
  // Starting on an inactive object is refused.
  EXPECT_EQ(w->startTask("loop", w->Forever()), 0u);
  o->setActive(true);
  w->setEnabled(true);
  w->startTask("loop", w->Forever());
  engine->frame(1.0 / 60);
  // One more tick, not two: the loop ended by deactivation did not come back beside the new one.
  EXPECT_EQ(w->countOf("tick"), 5);
  w->stopTask("loop");
  engine->frame(1.0 / 60);
  EXPECT_EQ(w->countOf("tick"), 5);
  // A running task dies with its object.
  w->startTask("loop", w->Forever());
  o->destroy();
  engine->frame(1.0 / 60);
  EXPECT_EQ(engine->tasks().liveCount(), 0u);
}

TEST_F(EngineTest, InvokeRepeatingCallsAfterTheDelayThenEveryPeriod) {
  SceneObject* o = engine->createObject("A");
  auto* w = o->addComponent<Waiter>();
  engine->frame(1.0 / 60);  // t = 0
  w->invokeRepeating("Beep", 0.1, 0.5);
  test::frames(*engine, 60);  // up to t = 1.0
  EXPECT_EQ(w->first("beep"), "beep@7");
  // The next call would be due at 1.1, after the last frame at 1.0. The 60 frames after the cancel
  // run to 2.0 and would otherwise bring calls at 1.1 and 1.6.
  EXPECT_EQ(w->countOf("beep"), 2);  // at 0.1 and 0.6
  w->cancelInvoke("Beep");
  test::frames(*engine, 60);
  EXPECT_EQ(w->countOf("beep"), 2);
}

TEST_F(EngineTest, NamedMessagesReachEveryComponentWithThatOperation) {
  SceneObject* o = engine->createObject("Target");
  auto* r = o->addComponent<Recorder>();
  auto* e = o->addComponent<Echo>();
  o->addComponent<Waiter>();  // has no Ping
  // The result counts the components whose operation ran: Recorder and Echo answer, and Waiter is
  // passed over without a diagnostic being needed.
  EXPECT_EQ(engine->sendMessage(*o, "Ping"), 2);
  EXPECT_EQ(r->pings, 1);
  EXPECT_EQ(e->pings, 1);
  // One argument, converted to the parameter's type; an operation without parameters
  // takes the message too.
  EXPECT_EQ(engine->sendMessage(*o, "Set", Value(7)), 1);
  EXPECT_EQ(r->lastValue, 7);
  EXPECT_EQ(engine->sendMessage(*o, "Ping", Value("ignored")), 2);
  EXPECT_EQ(r->pings, 2);
  // A value that does not convert is diagnosed, not thrown.
  EXPECT_EQ(engine->sendMessage(*o, "Set", Value("seven")), 0);
  EXPECT_FALSE(engine->diagnostics().lines().empty());
  // Inactive objects get no messages.
  o->setActive(false);
  EXPECT_EQ(engine->sendMessage(*o, "Ping"), 0);
  EXPECT_EQ(r->pings, 2);
}

TEST_F(EngineTest, CallsByNamePassOverWhatTheTypeDoesNotDeclareAndReportWhatFails) {
  SceneObject* o = engine->createObject("Target");
  auto* r = o->addComponent<Recorder>();
  auto* e = o->addComponent<Echo>();
  EXPECT_TRUE(callNamed(r, "Set", Value(4)));
  EXPECT_EQ(r->lastValue, 4);
  // False means that no call was made, because the type lacks the operation or the target is null.
  // Neither case writes a diagnostic, as the check below shows.
  EXPECT_FALSE(callNamed(e, "Set", Value(5)));  // Echo has no Set
  EXPECT_FALSE(callNamed(nullptr, "Ping"));
  EXPECT_TRUE(engine->diagnostics().lines().empty());
  // An argument that does not convert: the call was made, its failure is reported.
  EXPECT_TRUE(callNamed(r, "Set", Value("four")));
  EXPECT_EQ(r->lastValue, 4);
  ASSERT_EQ(engine->diagnostics().lines().size(), 1u);
  // The report starts with "<type>.<operation>: "; only this prefix is checked, so the wording
  // after it may change.
  EXPECT_EQ(engine->diagnostics().lines()[0].rfind("Recorder.Set: ", 0), 0u) << engine->diagnostics().lines()[0];

  EXPECT_TRUE(writeNamed(r, "pings", Value(3)));
  const std::optional<Value> pings = readNamed(r, "pings");
  ASSERT_TRUE(pings.has_value());
  EXPECT_EQ(pings->asInt(), 3);
  EXPECT_FALSE(readNamed(e, "pings").has_value());
  EXPECT_FALSE(writeNamed(e, "pings", Value(3)));
  EXPECT_FALSE(writeNamed(r, "pings", Value("three")));
  EXPECT_EQ(r->pings, 3);
  // One line from the failed Set and one from the failed write of "three". The missing field on
  // Echo added nothing.
  EXPECT_EQ(engine->diagnostics().lines().size(), 2u);

  // A singleton known only by its type's name; a class-wide field is not an instance's.
  EXPECT_EQ(namedSingleton(*engine, "Hub"), nullptr);
  auto* hub = engine->createObject("Hub")->addComponent<Hub>();
  EXPECT_EQ(namedSingleton(*engine, "Hub"), hub);
  EXPECT_FALSE(readNamed(hub, "singleton").has_value());
  EXPECT_EQ(namedSingleton(*engine, "Recorder"), nullptr);  // no singleton field
  EXPECT_EQ(namedSingleton(*engine, "NoSuchType"), nullptr);
}

// Three failing required lookups give two lines, since the repeated HttpClient request is not
// reported again. The optional lookup stays silent.
TEST_F(EngineTest, AMissingRequiredServiceIsDiagnosedOnceByNameAndAnOptionalOneIsNot) {
  EXPECT_EQ(optionalService<TextLookup>(*engine), nullptr);
  EXPECT_TRUE(engine->diagnostics().lines().empty());
  EXPECT_EQ(requiredService<HttpClient>(*engine), nullptr);
  EXPECT_EQ(requiredService<HttpClient>(*engine), nullptr);
  EXPECT_EQ(requiredService<TextLookup>(*engine), nullptr);
  EXPECT_EQ(engine->diagnostics().lines(),
            (std::vector<std::string>{"missing platform service HttpClient", "missing platform service TextLookup"}));
}

TEST_F(EngineTest, SecondSingletonDestroysItsOwnObject) {
  SceneObject* a = engine->createObject("First");
  auto* first = a->addComponent<Hub>();
  SceneObject* b = engine->createObject("Second");
  b->addComponent<Hub>();
  engine->frame(1.0 / 60);
  EXPECT_EQ(singletonOf<Hub>(*engine), first);
  // findAny also sees inactive objects, so null here means that the object is gone, not merely
  // switched off.
  EXPECT_EQ(engine->findAny("Second"), nullptr);
  EXPECT_EQ(engine->findAny("First"), a);
}

// ---- scenes ----

class SceneTest : public EngineTest {
 protected:
  // The base constructor has already registered the types. The files are written before the engine
  // is replaced, and their order in build.json gives the scene numbers: Boot 0, Main 1, House 2.
  SceneTest() {
    dir.write("scenes/build.json", R"({"scenes": ["Boot", "Main", "House"]})");
    dir.write("scenes/Boot.json", R"({"objects": [{"name": "Loader", "components": [{"type": "Recorder"}]}]})");
    // Spawn has no position of its own, so its world position is that of World, (1, 2, 3). Off is
    // inactive and must load without being awakened.
    dir.write("scenes/Main.json", R"({"objects": [
      {"name": "Hub", "components": [{"type": "Hub"}, {"type": "Recorder"}]},
      {"name": "World", "position": [1, 2, 3], "children": [
        {"name": "Spawn", "rotation": [0, 90, 0], "scale": [5, 5, 5]}]},
      {"name": "Off", "active": false, "components": [{"type": "Recorder"}]}]})");
    // LateHub carries a second Hub so that adding House to Main sets off the singleton conflict.
    dir.write("scenes/House.json", R"({"objects": [
      {"name": "Interior", "components": [{"type": "Recorder"}]},
      {"name": "LateHub", "components": [{"type": "Hub"}]}]})");
    makeEngine(EngineConfig{dir.path(), dir.path() / "data"});
  }
  test::TempDir dir;
};

TEST_F(SceneTest, ScenesLoadByNameOrNumberReplacingTheCurrentOne) {
  engine->loadScene(0);
  engine->frame(1.0 / 60);
  ASSERT_NE(engine->sceneByName("Boot"), nullptr);
  engine->loadScene("Main");
  EXPECT_NE(engine->sceneByName("Boot"), nullptr);  // takes effect at the next frame
  engine->frame(1.0 / 60);
  EXPECT_EQ(engine->sceneByName("Boot"), nullptr);
  ASSERT_NE(engine->sceneByName("Main"), nullptr);
  EXPECT_EQ(engine->sceneByName("Main")->buildIndex(), 1);
  SceneObject* spawn = engine->find("World/Spawn");
  ASSERT_NE(spawn, nullptr);
  EXPECT_NEAR(spawn->position().z, 3.0f, 1e-5f);
  EXPECT_NEAR(spawn->localEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_NEAR(spawn->lossyScale().x, 5.0f, 1e-5f);
  EXPECT_EQ(engine->find("Off"), nullptr);
  EXPECT_NE(engine->findAny("Off"), nullptr);
  EXPECT_TRUE(engine->log().contains("Loader.destroy"));
  EXPECT_FALSE(engine->log().contains("Off.awake"));
}

TEST_F(SceneTest, AdditiveLoadAndUnload) {
  // loadSceneNow finishes within the call, so the Hub can be looked up without running a frame;
  // the additive load below waits for one.
  engine->loadSceneNow("Main");
  Hub* hub = singletonOf<Hub>(*engine);
  ASSERT_NE(hub, nullptr);
  engine->loadSceneAdditive("House");
  engine->frame(1.0 / 60);
  EXPECT_NE(engine->sceneByName("Main"), nullptr);
  EXPECT_NE(engine->sceneByName("House"), nullptr);
  EXPECT_NE(engine->find("Interior"), nullptr);
  // The house brought a second hub, which gave way to the live one.
  EXPECT_EQ(engine->findAny("LateHub"), nullptr);
  EXPECT_EQ(singletonOf<Hub>(*engine), hub);
  Ref<SceneObject> interior = engine->find("Interior");
  EXPECT_TRUE(engine->unloadScene("House"));
  EXPECT_EQ(engine->sceneByName("House"), nullptr);
  // unloadScene also works at once: the Ref is already empty although no frame has run.
  // unloadSceneAsync, by contrast, completes in the next frame.
  EXPECT_FALSE(interior);
  EXPECT_TRUE(engine->log().contains("Interior.destroy"));
  EXPECT_NE(engine->find("Hub"), nullptr);
  EXPECT_FALSE(engine->unloadScene("House"));

  auto op = engine->unloadSceneAsync("Main");
  EXPECT_FALSE(op->isDone());
  engine->frame(1.0 / 60);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(engine->sceneByName("Main"), nullptr);
  // A singleton whose scene was unloaded counts as absent.
  EXPECT_EQ(singletonOf<Hub>(*engine), nullptr);
}

TEST_F(SceneTest, LoadsAndUnloadsOnTheirWayAreSeenAndLoadsCanBeDropped) {
  engine->loadSceneNow("Main");
  EXPECT_FALSE(engine->sceneLoadPending("House"));
  engine->loadSceneAdditive("House");
  EXPECT_TRUE(engine->sceneLoadPending("House"));
  EXPECT_FALSE(engine->sceneLoadPending("Main"));
  // Returns how many queued loads were dropped. The frame below then proves that the cancelled
  // load really does not happen.
  EXPECT_EQ(engine->cancelSceneLoads("House"), 1);
  EXPECT_FALSE(engine->sceneLoadPending("House"));
  engine->frame(1.0 / 60);
  EXPECT_EQ(engine->sceneByName("House"), nullptr);

  auto load = engine->loadSceneAsync("House", true);
  EXPECT_TRUE(engine->sceneLoadPending("House"));
  // Background loads are their callers' to poll: cancelling leaves them.
  EXPECT_EQ(engine->cancelSceneLoads("House"), 0);
  while (!load->isDone()) engine->frame(1.0 / 60);
  EXPECT_FALSE(engine->sceneLoadPending("House"));
  ASSERT_NE(engine->sceneByName("House"), nullptr);

  auto unload = engine->unloadSceneAsync("House");
  EXPECT_TRUE(engine->sceneUnloadPending("House"));
  EXPECT_FALSE(engine->sceneUnloadPending("Main"));
  engine->frame(1.0 / 60);
  EXPECT_TRUE(unload->isDone());
  EXPECT_FALSE(engine->sceneUnloadPending("House"));
  EXPECT_EQ(engine->sceneByName("House"), nullptr);
}

// House's objects exist before Closer does, so Closer's start removes components ahead of itself
// while the pass over first runs is under way. Late comes after it and must be neither skipped nor
// put off to a later frame.
TEST_F(SceneTest, AFirstRunThatUnloadsAnotherSceneLeavesTheOtherFirstRunsInPlace) {
  engine->loadSceneNow("Main");
  engine->loadSceneNow("House", true);
  engine->createObject("Closer")->addComponent<Unloader>()->scene = "House";
  engine->createObject("Late")->addComponent<Recorder>();
  engine->log().clear();
  engine->frame(1.0 / 60);  // the first frame: first runs, then a physics step
  EXPECT_EQ(engine->sceneByName("House"), nullptr);
  auto lines = log();
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  // A missing line gives lines.size(), so this proves presence. The last check does the same for
  // "Late.fixed", because a missing one would satisfy the order comparison between them.
  ASSERT_LT(at("Late.start"), static_cast<long>(lines.size()));
  EXPECT_LT(at("Late.start"), at("Late.fixed"));
  EXPECT_LT(at("Late.fixed"), static_cast<long>(lines.size()));
}

// The old Hub must stop counting as the live singleton before the new one awakes; otherwise the
// new Hub would give way and its object would be destroyed.
TEST_F(SceneTest, ReloadedSceneRegistersItsNewSingleton) {
  engine->loadSceneNow("Main");
  Ref<Hub> first = singletonOf<Hub>(*engine);
  ASSERT_TRUE(first);
  engine->loadScene("Main");
  engine->frame(1.0 / 60);
  EXPECT_FALSE(first);  // destroyed with its scene
  Hub* second = singletonOf<Hub>(*engine);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(&second->object(), engine->find("Hub"));
}

TEST_F(SceneTest, BackgroundLoadReportsProgressAndHoldsActivation) {
  engine->loadSceneNow("Boot");
  auto op = engine->loadSceneAsync("Main");
  op->setAllowSceneActivation(false);
  std::vector<float> seen;
  // The first frame reports 0.09. At that rate ten frames reach 0.9, so 15 leave several in which
  // the value must hold still.
  for (int i = 0; i < 15; ++i) {
    engine->frame(1.0 / 60);
    seen.push_back(op->progress());
  }
  EXPECT_FLOAT_EQ(seen.front(), 0.09f);
  EXPECT_FLOAT_EQ(seen.back(), 0.9f);  // stays there while activation is held
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_FALSE(op->isDone());
  EXPECT_NE(engine->sceneByName("Boot"), nullptr);
  op->setAllowSceneActivation(true);
  engine->frame(1.0 / 60);
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(engine->sceneByName("Boot"), nullptr);
  EXPECT_NE(engine->sceneByName("Main"), nullptr);
}

// Pairs each faulty scene with the exact message expected. The message gives the path through
// parents, as in W/X, and then the component and field where the fault has them.
TEST_F(SceneTest, ErrorsInSceneDataNameTheFileObjectComponentAndField) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"objects": [{"name": "W", "children": [{"name": "X", "components": [{"type": "Recorder", "fields": {"pingz": 1}}]}]}]})",
       "scenes/Bad.json: object W/X: component Recorder: unknown field \"pingz\""},
      {R"({"objects": [{"name": "W", "components": [{"type": "Recorder", "fields": {"pings": "two"}}]}]})",
       "scenes/Bad.json: object W: component Recorder: field pings: expected an integer, found \"two\""},
      {R"({"objects": [{"name": "W", "components": [{"type": "Nope"}]}]})",
       "scenes/Bad.json: object W: component Nope: unknown component type"},
      {R"({"objects": [{"name": "W", "layer": 40}]})", "scenes/Bad.json: object W: layer must be 0 to 31, not 40"},
      {R"({"objects": [{"name": "W", "colour": 1}]})", "scenes/Bad.json: object W: unknown key \"colour\""},
  };
  for (const auto& [json, message] : cases) {
    // A fresh directory and engine for each case keep one failed load from affecting the next. The
    // directory is declared first, so the engine is destroyed before it.
    test::TempDir d;
    d.write("scenes/build.json", R"({"scenes": ["Bad"]})");
    d.write("scenes/Bad.json", json);
    Engine e(reg, EngineConfig{d.path(), d.path() / "data"});
    try {
      e.loadSceneNow("Bad");
      // Records a failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "loaded " << json;
    } catch (const SceneError& err) {
      EXPECT_EQ(std::string(err.what()), message);
    }
    // A load that throws must not leave a partly built scene registered.
    EXPECT_EQ(e.sceneByName("Bad"), nullptr);
  }
}

TEST_F(SceneTest, FramesDiagnoseBadSceneRequestsWithoutThrowing) {
  engine->loadScene("Nowhere");
  engine->loadScene(17);
  engine->frame(1.0 / 60);
  // One line for each bad request: the unknown name and number 17, which is outside 0 to 2. The
  // second request does not hide the first.
  EXPECT_EQ(engine->diagnostics().lines().size(), 2u);
  EXPECT_TRUE(engine->loadedScenes().empty());
}

}  // namespace
}  // namespace dolvik
