// The tracking SDK: dataset descriptions and their loading, marker target status callbacks,
// the engine's start, pause and initialization error, the camera's requests and image, video
// rendering, extended tracking, and the script commands and states end to end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/headless/headless_tracking.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking_components.hpp"
#include "support/script_session.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Asking for one of the tracking types stands for the whole set. The check lets this be called on
// a registry that may already have them, both in the fixture and in the script runs.
void addTrackingTypes(TypeRegistry& reg) {
  if (!reg.find("ArCameraEngine")) registerTrackingTypes(reg);
}

// Writes every status change it hears as "previous>current", by number.
class StatusLog : public Component, public TargetStatusHandler {
 public:
  // Reflected below, so that scripts can read it as StatusLog.log.
  std::string log;
  bool registerInAwake = true;
  bool throwOnChange = false;
  void awake() override {
    // Registration happens only if a MarkerTarget is found on the same object when this awakes;
    // otherwise the log stays empty. That is why target() and "spawn-target" add the MarkerTarget
    // first.
    if (auto* t = getComponent<MarkerTarget>(); t && registerInAwake) t->registerHandler(*this);
  }
  void onTargetStatusChanged(TargetStatus previous, TargetStatus current) override {
    if (!log.empty()) log += ",";
    // The numbers, as the tests below fix them, are 0 for NoPose, 1 for Limited, 2 for Detected, 3
    // for Tracked and 4 for ExtendedTracked. So "0>3" is a target going straight from no pose to
    // tracked.
    log += std::to_string(static_cast<int>(previous)) + ">" + std::to_string(static_cast<int>(current));
    // The throw comes after the entry is written, so a test can still see that a throwing handler
    // was called.
    if (throwOnChange) throw std::runtime_error("handler failure");
  }
  static void reflect(TypeBuilder<StatusLog>& t) { t.field("log", &StatusLog::log); }
};

// Counts the SDK's events; subscribes when it awakes, or when told to.
class SdkListener : public Component {
 public:
  int started = 0;
  std::string pauses;  // "p" for a pause, "r" for a resume
  void awake() override { subscribe(); }
  // The SDK service must already exist, as the lookup is not checked. Both callbacks use this
  // component, which is also handed over as the first argument of each subscription.
  void subscribe() {
    auto* sdk = engine().services().find<TrackingSdk>();
    sdk->onEngineStarted(*this, [this] { ++started; });
    sdk->onPaused(*this, [this](bool paused) { pauses += paused ? "p" : "r"; });
  }
};

// What the app does with the SDK, as operations for scripts.
class ArProbe : public Component {
 public:
  // The answer to the last request that gives one. PauseVideo and StopTracker leave it alone, so
  // after them it still tells of the request before.
  bool accepted = false;
  TrackingSdk& sdk() const { return *engine().services().find<TrackingSdk>(); }
  void SetTorch(bool on) { accepted = sdk().camera().setTorch(on); }
  // The mode comes in by its reflected name, such as "continuous", because a script can write text
  // but not the enum.
  void SetFocus(std::string mode) { accepted = sdk().camera().setFocusMode(TypeTraits<FocusMode>::fromName(mode)); }
  void PauseVideo(bool paused) { sdk().setVideoPaused(paused); }
  void StopTracker() { sdk().stopMarkerTracker(); }
  void StartTracker() { accepted = sdk().startMarkerTracker(); }
  void Extend(std::string target) { accepted = sdk().startExtendedTracking(target); }
  void Unextend(std::string target) { accepted = sdk().stopExtendedTracking(target); }
  // Scripts reach the probe by the names given here: "call ArProbe SetTorch true" needs the
  // operation, and "expect ArProbe.accepted" needs the field.
  static void reflect(TypeBuilder<ArProbe>& t) {
    t.field("accepted", &ArProbe::accepted)
        .op("SetTorch", &ArProbe::SetTorch)
        .op("SetFocus", &ArProbe::SetFocus)
        .op("PauseVideo", &ArProbe::PauseVideo)
        .op("StopTracker", &ArProbe::StopTracker)
        .op("StartTracker", &ArProbe::StartTracker)
        .op("Extend", &ArProbe::Extend)
        .op("Unextend", &ArProbe::Unextend);
  }
};

// Holds MarkerA3 and marker04b and no marker SOL in either spelling, so tests can use that name as
// one the dataset does not know.
const char* kGoodXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dataset>
  <Target name="MarkerA3" size="0.297 0.420"/>
  <Target name="marker04b" size="0.21 0.297"/>
</Dataset>
)";

// The name goes into the attribute as it is, without escaping, so it must not hold quotes, "<" or
// "&".
std::string oneTarget(const std::string& name) {
  return "<Dataset><Target name=\"" + name + "\" size=\"1 1\"/></Dataset>";
}

// ---------------------------------------------------------------- descriptions

TEST(TrackingDatasetXml, ReadsTargetsWithTheirSizes) {
  // One text gathers the freedoms a valid description has: a byte order mark, either kind of
  // quote, comments before, inside and after the root, attributes in any order, an unknown
  // attribute, two spaces between the sizes, and an empty element written both ways. The reference
  // &#x21; is hexadecimal 21, the exclamation mark.
  const std::string xml =
      "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- printed markers -->\n<Dataset>\n"
      "  <Target size='0.5  0.25' name='Sol &amp; Co&#x21;' extra=\"ignored\"/>\n"
      "  <Target name=\"B\" size=\"2 3\"></Target>\n"
      "  <!-- more later -->\n</Dataset>\n<!-- end -->\n";
  auto targets = parseDatasetXml(xml, "t.xml");
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].name, "Sol & Co!");
  EXPECT_FLOAT_EQ(targets[0].size.x, 0.5f);
  EXPECT_FLOAT_EQ(targets[0].size.y, 0.25f);
  EXPECT_EQ(targets[1].name, "B");
  EXPECT_FLOAT_EQ(targets[1].size.y, 3.0f);
}

TEST(TrackingDatasetXml, RejectsMalformedDescriptionsWithFileAndLine) {
  struct Case {
    const char* xml;
    const char* error;  // the whole message must contain it
  };
  const Case cases[] = {
      {"", "t.xml:1: no <Dataset> element"},
      {"<Targets><Target name=\"A\" size=\"1 1\"/></Targets>", "root element is <Targets>"},
      {"<Dataset>\n<Target name=\"A\" size=\"1 1\"/>\n", "t.xml:3: <Dataset> is not closed"},
      {"<Dataset>\n\n<Target size=\"1 1\"/></Dataset>", "t.xml:3: a <Target> needs a name"},
      {"<Dataset><Target name=\"\" size=\"1 1\"/></Dataset>", "needs a name"},
      {"<Dataset><Target name=\"A\"/></Dataset>", "\"A\" has no size"},
      {"<Dataset><Target name=\"A\" size=\"1\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"1 2 3\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"0 1\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"-1 1\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"1,1\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"inf 1\"/></Dataset>", "is not two positive numbers"},
      // Sizes are stored as float32: one that is infinite or zero there is refused.
      {"<Dataset><Target name=\"A\" size=\"1e39 1\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"1 1e-50\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"1 1e-40\"/></Dataset>", "is not two positive numbers"},
      {"<Dataset><Target name=\"A\" size=\"1 1\"/>\n<Target name=\"A\" size=\"2 2\"/></Dataset>",
       "t.xml:2: target \"A\" is named twice"},
      {"<Dataset><Marker name=\"A\" size=\"1 1\"/></Dataset>", "unexpected element <Marker>"},
      {"<Dataset>hello<Target name=\"A\" size=\"1 1\"/></Dataset>", "unexpected text"},
      {"<Dataset><Target name=\"A\" size=\"1 1\">x</Target></Dataset>", "a <Target> holds nothing"},
      {"<Dataset><Target name=\"A\" size=\"1 1\"/></Target>", "</Target> closes <Dataset>"},
      {"<Dataset></Dataset>", "names no targets"},
      {"<Dataset/>", "names no targets"},
      {"<!DOCTYPE x [<!ENTITY a \"b\">]><Dataset/>", "document type declarations"},
      {"<Dataset><Target name=\"A\" name=\"B\" size=\"1 1\"/></Dataset>", "attribute name is given twice"},
      {"<Dataset><Target name=\"A&bogus;\" size=\"1 1\"/></Dataset>", "unknown entity &bogus;"},
      {"<Dataset><Target name=\"A&#0;\" size=\"1 1\"/></Dataset>", "bad character reference"},
      {"<Dataset><Target name=A size=\"1 1\"/></Dataset>", "a quoted value was expected"},
      {"<Dataset><Target name=\"A\"size=\"1 1\"/></Dataset>", "a space must come before an attribute"},
      {"<Dataset><Target name=\"A\" size=\"1 1\"/></Dataset><Dataset/>", "unexpected content after </Dataset>"},
      {"<Dataset><!-- never closed <Target name=\"A\" size=\"1 1\"/></Dataset>", "unclosed comment"},
      {"<Dataset><Target name=\"a<b\" size=\"1 1\"/></Dataset>", "\"<\" in an attribute value"},
      {"<Dataset><Target name=\"A\" size=\"1 1\"", "<Target> is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    try {
      parseDatasetXml(c.xml, "t.xml");
      // Reached only when the parser returned without throwing. An exception of another type is
      // not caught below and fails the test as well, so malformed text must end in a DatasetError.
      ADD_FAILURE() << "accepted";
    } catch (const DatasetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // Searching backwards from position 0 can match only at the very start, so this checks that
      // the message begins with the file name.
      EXPECT_EQ(std::string(e.what()).rfind("t.xml:", 0), 0u) << e.what();
    }
  }
}

// ---------------------------------------------------------------- a headless app

class TrackingTest : public ::testing::Test {
 protected:
  // Types and files are prepared here without touching the platform. The .dat file needs some
  // content, since a pair with an empty one is refused.
  TrackingTest() {
    registerPlatformTypes(reg);
    addTrackingTypes(reg);
    registerComponent<StatusLog>(reg, "StatusLog");
    registerComponent<SdkListener>(reg, "SdkListener");
    assets.write("StreamingAssets/Dolvik.xml", kGoodXml);
    assets.write("StreamingAssets/Dolvik.dat", "data");
  }

  // The platform is made on first use, so that a test can write files first.
  HeadlessPlatform& platform() {
    // The helpers engine(), sdk(), tracker() and frame() all come through here, so the first of
    // them to be called makes the platform. The later ones share it.
    if (!platform_) {
      HeadlessPlatform::Options o;
      o.assetsDir = assets.path();
      o.dataDir = assets.path() / "data";
      platform_ = std::make_unique<HeadlessPlatform>(reg, o);
    }
    return *platform_;
  }
  Engine& engine() { return platform().engine(); }
  HeadlessTrackingSdk& sdk() { return *engine().services().find<HeadlessTrackingSdk>(); }
  // Must not be used after setMarkerTrackerPresent(false), when the SDK gives a null tracker. Such
  // a test asks sdk().markerTracker() instead.
  MarkerTracker& tracker() { return *sdk().markerTracker(); }

  // The AR camera, with the datasets to load, activated when it is enabled.
  SceneObject* arCamera(std::vector<std::string> datasets = {"Dolvik.xml"}, bool startTracker = true) {
    SceneObject* o = engine().createObject("AR Camera");
    // Kept inactive while it is put together: the engine component loads its datasets and starts
    // the SDK when it is first enabled, so its fields must be set before that.
    o->setActive(false);
    auto* e = o->addComponent<ArCameraEngine>();
    e->datasets = std::move(datasets);
    e->startTracker = startTracker;
    o->addComponent<CameraImageBackground>();
    o->addComponent<ArInitErrorReporter>();
    o->setActive(true);
    return o;
  }

  // A marker target's object with a handler that registers itself.
  StatusLog* target(const std::string& objectName, const std::string& targetName) {
    SceneObject* o = engine().createObject(objectName);
    // Inactive until both components are on it, so that the target has its name and the log finds
    // the target when it awakes.
    o->setActive(false);
    o->addComponent<MarkerTarget>()->targetName = targetName;
    auto* log = o->addComponent<StatusLog>();
    o->setActive(true);
    return log;
  }

  void frame() { platform().frame(); }

  // The order matters at the end of a test: members are destroyed in reverse, so the platform goes
  // first, while the registry and the asset folder it was given still exist.
  TypeRegistry reg;
  test::TempDir assets;
  std::unique_ptr<HeadlessPlatform> platform_;
};

// ---------------------------------------------------------------- datasets

TEST_F(TrackingTest, LoadsADatasetPairFromTheStreamingAssetsFolderOnce) {
  std::string error;
  Dataset* d = tracker().loadDataset("Dolvik.xml", error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(d->path(), "Dolvik.xml");
  EXPECT_EQ(d->fileName(), "Dolvik.xml");
  EXPECT_EQ(d->name(), "Dolvik");
  ASSERT_EQ(d->targets().size(), 2u);
  EXPECT_NE(d->findTarget("marker04b"), nullptr);
  EXPECT_EQ(d->findTarget("MarkerSOL"), nullptr);
  EXPECT_FALSE(d->active());
  // The same pointer comes back and the list does not grow, so loading a path again is harmless
  // and pointers from the first load stay good.
  EXPECT_EQ(tracker().loadDataset("Dolvik.xml", error), d);
  EXPECT_EQ(tracker().datasets().size(), 1u);
  // An absolute path works as well.
  Dataset* same = tracker().loadDataset((assets.path() / "StreamingAssets/Dolvik.xml").string(), error);
  ASSERT_NE(same, nullptr) << error;
  EXPECT_EQ(same->targets().size(), 2u);
}

TEST_F(TrackingTest, RefusesMissingOrMalformedPairsWithTheReason) {
  assets.write("StreamingAssets/NoData.xml", kGoodXml);
  assets.write("StreamingAssets/EmptyData.xml", kGoodXml);
  assets.write("StreamingAssets/EmptyData.dat", "");
  assets.write("StreamingAssets/Broken.xml", "<Dataset>\n<Target name=\"A\"/>\n</Dataset>");
  assets.write("StreamingAssets/Broken.dat", "data");
  assets.write("StreamingAssets/Wrong.txt", kGoodXml);
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"Missing.xml", "Missing.xml: no such file"},
      {"NoData.xml", "NoData.xml: its tracking data NoData.dat is missing"},
      {"EmptyData.xml", "EmptyData.xml: its tracking data EmptyData.dat is empty"},
      {"Broken.xml", "Broken.xml:2: target \"A\" has no size"},
      {"Wrong.txt", "Wrong.txt: a dataset is loaded from its .xml description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(tracker().loadDataset(c.path, error), nullptr);
    // The whole text is compared, so the message must name the file as it was asked for, without
    // the folder it was looked up in.
    EXPECT_EQ(error, c.error);
  }
  // A refused pair must leave nothing behind in the list.
  EXPECT_TRUE(tracker().datasets().empty());
}

TEST_F(TrackingTest, FindsTheFirstActiveDatasetAndActivatesByPartOfThePath) {
  assets.write("StreamingAssets/brands/DolvikShowroom.xml", oneTarget("Showroom"));
  assets.write("StreamingAssets/brands/DolvikShowroom.dat", "data");
  assets.write("StreamingAssets/Other.xml", oneTarget("Other"));
  assets.write("StreamingAssets/Other.dat", "data");
  std::string error;
  // Other.xml is loaded first on purpose, so that load order and activation order differ further
  // down.
  Dataset* other = tracker().loadDataset("Other.xml", error);
  Dataset* dolvik = tracker().loadDataset("Dolvik.xml", error);
  Dataset* showroom = tracker().loadDataset("brands/DolvikShowroom.xml", error);
  ASSERT_TRUE(other && dolvik && showroom) << error;

  EXPECT_EQ(tracker().firstActiveDatasetFileName(), "");
  // The result counts the datasets that this call switched on: Dolvik.xml and
  // brands/DolvikShowroom.xml contain the text, Other.xml does not. Repeating the call therefore
  // gives 0, although two still match.
  EXPECT_EQ(tracker().activateDatasetsContaining("Dolvik"), 2);
  EXPECT_FALSE(other->active());
  EXPECT_EQ(tracker().activeDatasets(), (std::vector<Dataset*>{dolvik, showroom}));
  EXPECT_EQ(tracker().firstActiveDatasetFileName(), "Dolvik.xml");
  EXPECT_EQ(tracker().activateDatasetsContaining("Dolvik"), 0);  // already active
  EXPECT_EQ(tracker().activateDatasetsContaining("Kesta"), 0);

  ASSERT_TRUE(tracker().activateDataset(*other));
  EXPECT_EQ(tracker().firstActiveDatasetFileName(), "Other.xml");  // load order, not activation order
  ASSERT_TRUE(tracker().deactivateDataset(*other));
  ASSERT_TRUE(tracker().deactivateDataset(*dolvik));
  // Only the file name is returned, without the "brands/" it was loaded with.
  EXPECT_EQ(tracker().firstActiveDatasetFileName(), "DolvikShowroom.xml");

  // Made by hand rather than loaded by the tracker, so the tracker must refuse it and leave its
  // state unchanged.
  Dataset foreign("Foreign.xml", {{"F", {1, 1}}});
  EXPECT_FALSE(tracker().activateDataset(foreign));
  EXPECT_FALSE(foreign.active());
}

TEST_F(TrackingTest, TheEngineComponentLoadsItsDatasetsAndDiagnosesTheBrokenOnes) {
  // The broken dataset costs one diagnostic line and does not keep the good one from being loaded
  // and activated.
  SceneObject* cam = arCamera({"Dolvik.xml", "Missing.xml"});
  EXPECT_EQ(tracker().firstActiveDatasetFileName(), "Dolvik.xml");
  ASSERT_EQ(engine().diagnostics().lines().size(), 1u);
  EXPECT_EQ(engine().diagnostics().lines()[0], "ArCameraEngine on \"AR Camera\": Missing.xml: no such file");
  // Only the first enabling loads them.
  cam->setActive(false);
  cam->setActive(true);
  // Had the second enabling loaded the list again, Missing.xml would have added a second line.
  EXPECT_EQ(engine().diagnostics().lines().size(), 1u);
}

// ---------------------------------------------------------------- status callbacks

TEST_F(TrackingTest, StatusReportsReachHandlersAtTheNextPumpAsPreviousAndNew) {
  StatusLog* a = target("Marker A", "MarkerA3");
  // Two objects may share a target name; a report for that name reaches both.
  StatusLog* twin = target("Marker A again", "MarkerA3");
  StatusLog* b = target("Marker B", "marker04b");
  frame();
  sdk().reportStatus("MarkerA3", TargetStatus::Tracked);
  EXPECT_EQ(a->log, "");  // not before the pump
  frame();
  EXPECT_EQ(a->log, "0>3");
  EXPECT_EQ(twin->log, "0>3");
  EXPECT_EQ(b->log, "");
  EXPECT_EQ(a->getComponent<MarkerTarget>()->status(), TargetStatus::Tracked);

  sdk().reportStatus("MarkerA3", TargetStatus::Tracked);  // no change: no callback
  sdk().reportStatus("MarkerA3", TargetStatus::ExtendedTracked);
  sdk().reportStatus("MarkerA3", TargetStatus::NoPose);
  sdk().reportStatus("marker04b", TargetStatus::Limited);
  frame();
  // Reports waiting for the same pump are delivered one by one in the order they came, not merged
  // into the last. The repeated Tracked leaves no entry, and the next change starts from 3.
  EXPECT_EQ(a->log, "0>3,3>4,4>0");
  EXPECT_EQ(b->log, "0>1");
}

TEST_F(TrackingTest, PosesPlaceTheTargetRelativeToTheArCameraOnlyWhileItHasAPose) {
  SceneObject* cam = arCamera();
  cam->setPosition(Vec3(1, 2, 3));
  // Turning by 90 degrees about y takes the camera's forward axis from +z to +x. A marker 2 in
  // front of the camera at (1, 2, 3) therefore stands at (3, 2, 3).
  cam->setRotation(math::euler(Vec3(0, 90, 0)));
  StatusLog* a = target("Marker A", "MarkerA3");
  SceneObject& marker = a->object();
  frame();
  TargetPose pose;
  pose.position = Vec3(0, 0, 2);  // two metres in front of the camera
  pose.rotation = math::euler(Vec3(-90, 0, 0));
  // The status goes first, because a target at NoPose holds no pose.
  sdk().reportStatus("MarkerA3", TargetStatus::Detected);
  sdk().reportPose("MarkerA3", pose);
  frame();
  // The camera looks along +x, so the marker stands two metres along x from it.
  EXPECT_NEAR(marker.position().x, 3.0f, 1e-5f);
  EXPECT_NEAR(marker.position().y, 2.0f, 1e-5f);
  EXPECT_NEAR(marker.position().z, 3.0f, 1e-5f);
  const Quat expected = cam->rotation() * pose.rotation;
  // A quaternion and its negative describe the same rotation, so the absolute value of the dot
  // product is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(marker.rotation(), expected)), 1.0f, 1e-5f);
  ASSERT_TRUE(sdk().targetPose("MarkerA3").has_value());

  // Lost: the pose is gone, and a stale one never comes back with the next status.
  sdk().reportStatus("MarkerA3", TargetStatus::NoPose);
  frame();
  EXPECT_FALSE(sdk().targetPose("MarkerA3").has_value());
  // Returning to Tracked is not enough to have a pose: the one from before the loss was dropped,
  // and a new one has to be reported.
  sdk().reportStatus("MarkerA3", TargetStatus::Tracked);
  frame();
  EXPECT_FALSE(sdk().targetPose("MarkerA3").has_value());

  // A target that does not follow poses stays where it is.
  a->getComponent<MarkerTarget>()->followPose = false;
  pose.position = Vec3(0, 0, 5);
  sdk().reportPose("MarkerA3", pose);
  frame();
  // Had the marker followed, its x would be 1 + 5 = 6. The SDK still keeps the new pose, as the
  // next check shows; only the placing of the object is switched off.
  EXPECT_NEAR(marker.position().x, 3.0f, 1e-5f);
  EXPECT_NEAR(sdk().targetPose("MarkerA3")->position.z, 5.0f, 1e-6f);
}

TEST_F(TrackingTest, ADisabledTargetIgnoresReportsAndStartsAgainFromNoPose) {
  StatusLog* a = target("Marker A", "MarkerA3");
  auto* t = a->getComponent<MarkerTarget>();
  sdk().reportStatus("MarkerA3", TargetStatus::Detected);
  frame();
  t->setEnabled(false);
  // Disabling resets the status at once, without waiting for a pump, and without telling the
  // handlers: the log below has no "2>0".
  EXPECT_EQ(t->status(), TargetStatus::NoPose);
  sdk().reportStatus("MarkerA3", TargetStatus::Tracked);
  frame();
  t->setEnabled(true);
  sdk().reportStatus("MarkerA3", TargetStatus::Limited);
  frame();
  // The second entry is "0>1". Starting from 2 would mean that the status survived the disabling,
  // and starting from 3 that the report sent meanwhile was kept.
  EXPECT_EQ(a->log, "0>2,0>1");
  // Likewise on an inactive object.
  a->object().setActive(false);
  sdk().reportStatus("MarkerA3", TargetStatus::Tracked);
  frame();
  EXPECT_EQ(a->log, "0>2,0>1");
}

TEST_F(TrackingTest, HandlersLeaveWhenUnregisteredOrDestroyedAndOneThatThrowsIsDiagnosed) {
  StatusLog* first = target("Marker A", "MarkerA3");
  auto* t = first->getComponent<MarkerTarget>();
  auto* second = first->object().addComponent<StatusLog>();  // registers in awake
  auto* third = first->object().addComponent<StatusLog>();
  // The third log has already registered itself when it awoke, so this is its second registration
  // and the count stays at 3.
  t->registerHandler(*third);  // twice: heard once
  EXPECT_EQ(t->handlerCount(), 3u);
  first->throwOnChange = true;
  sdk().reportStatus("MarkerA3", TargetStatus::Tracked);
  frame();
  // The first handler throws in the same round, and the two after it must still be called. The
  // exception ends as a single diagnostic line.
  EXPECT_EQ(second->log, "0>3");
  EXPECT_EQ(third->log, "0>3");
  ASSERT_EQ(engine().diagnostics().lines().size(), 1u);
  EXPECT_NE(engine().diagnostics().lines()[0].find("handler failure"), std::string::npos);

  t->unregisterHandler(*second);
  third->destroy();
  frame();  // the destruction takes effect at the end of the frame
  // Of the three, the second has left by request and the third by being destroyed, so no handler
  // that is gone can be called by the next report.
  EXPECT_EQ(t->handlerCount(), 1u);
  sdk().reportStatus("MarkerA3", TargetStatus::NoPose);
  frame();
  EXPECT_EQ(first->log, "0>3,3>0");
  EXPECT_EQ(second->log, "0>3");
}

// ---------------------------------------------------------------- the engine

TEST_F(TrackingTest, EngineStartedComesOnceAtTheNextPumpAndLateSubscribersHearItToo) {
  // Subscribed before the camera exists, so it shows when the event really comes. Its count stays
  // 0 after the start and becomes 1 with the next frame.
  auto* early = engine().createObject("Early")->addComponent<SdkListener>();
  SceneObject* cam = arCamera();
  EXPECT_TRUE(sdk().running());
  EXPECT_TRUE(sdk().camera().active());  // the camera opens at once
  EXPECT_EQ(early->started, 0);
  EXPECT_FALSE(sdk().engineStarted());
  EXPECT_FALSE(sdk().markerTrackerRunning());
  frame();
  EXPECT_EQ(early->started, 1);
  EXPECT_TRUE(sdk().engineStarted());
  EXPECT_TRUE(sdk().markerTrackerRunning());  // started on the event

  // The event has already been sent by now. A late subscriber is told at the next pump rather than
  // inside its own subscribe call, and the early one is not told again.
  auto* late = engine().createObject("Late")->addComponent<SdkListener>();
  EXPECT_EQ(late->started, 0);
  frame();
  EXPECT_EQ(late->started, 1);

  cam->setActive(false);
  EXPECT_FALSE(sdk().running());
  EXPECT_FALSE(sdk().camera().active());
  EXPECT_FALSE(sdk().markerTrackerRunning());
  cam->setActive(true);
  EXPECT_TRUE(sdk().camera().active());
  // No frame has run since the camera was switched on again, so a tracker that ran before comes
  // back with the restart itself and not with a started event.
  EXPECT_TRUE(sdk().markerTrackerRunning());  // it ran before the stop
  frame();
  frame();
  // Restarting does not send the event a second time, even after two more pumps, so set-up hung on
  // it runs once for each subscriber.
  EXPECT_EQ(early->started, 1);
  EXPECT_EQ(late->started, 1);
}

// With startTracker off, the started event alone must leave the tracker stopped; the app may start
// it afterwards.
TEST_F(TrackingTest, TheTrackerWaitsForTheAppWhenNotStartedWithTheEngine) {
  arCamera({"Dolvik.xml"}, false);
  frame();
  EXPECT_TRUE(sdk().engineStarted());
  EXPECT_FALSE(sdk().markerTrackerRunning());
  EXPECT_TRUE(sdk().startMarkerTracker());
  EXPECT_TRUE(sdk().markerTrackerRunning());
  sdk().stopMarkerTracker();
  EXPECT_FALSE(sdk().markerTrackerRunning());
}

TEST_F(TrackingTest, WithoutAMarkerTrackerStartAndStopDoNothing) {
  // Comes before the camera is made, because enabling the camera's component is what would load
  // the datasets.
  sdk().setMarkerTrackerPresent(false);
  StatusLog* a = target("Marker A", "MarkerA3");
  arCamera({"Dolvik.xml"});
  frame();
  EXPECT_TRUE(sdk().engineStarted());
  EXPECT_EQ(sdk().markerTracker(), nullptr);
  EXPECT_FALSE(sdk().startMarkerTracker());
  sdk().stopMarkerTracker();
  EXPECT_FALSE(sdk().markerTrackerRunning());
  // Without a tracker there is no dataset to find the target in, so the request is refused with
  // false instead of failing.
  EXPECT_FALSE(a->getComponent<MarkerTarget>()->startExtendedTracking());
  EXPECT_TRUE(engine().diagnostics().lines().empty());  // the datasets are skipped, not failed
}

TEST_F(TrackingTest, AStartFailureIsReportedByAnEnabledReporterAndTheNextStartWorks) {
  auto* listener = engine().createObject("Listener")->addComponent<SdkListener>();
  // Must be set before arCamera(), which starts the SDK as it activates the object.
  sdk().failNextStart("Camera access denied");
  SceneObject* cam = arCamera();
  auto* reporter = cam->getComponent<ArInitErrorReporter>();
  EXPECT_FALSE(sdk().running());
  EXPECT_FALSE(sdk().camera().active());
  // The failure is known at once, but like the started event it is passed on at the next pump, so
  // the reporter is still empty here.
  EXPECT_EQ(reporter->message, "");
  frame();
  EXPECT_EQ(reporter->message, "Camera access denied");
  EXPECT_TRUE(engine().log().contains("AR initialization error: Camera access denied"));
  EXPECT_EQ(listener->started, 0);
  EXPECT_FALSE(sdk().engineStarted());

  // Switching the object off and on makes a new start. The failure set above counted for one start
  // only, so this one succeeds and the started event comes for the first time.
  cam->setActive(false);
  cam->setActive(true);
  frame();
  EXPECT_TRUE(sdk().running());
  EXPECT_EQ(listener->started, 1);

  // A disabled reporter shows nothing.
  reporter->message.clear();
  reporter->setEnabled(false);
  cam->setActive(false);
  sdk().failNextStart("License invalid");
  cam->setActive(true);
  frame();
  EXPECT_EQ(reporter->message, "");
  EXPECT_FALSE(engine().log().contains("AR initialization error: License invalid"));
}

TEST_F(TrackingTest, PausingTheAppReleasesTheCameraAndTellsSubscribersAtOnce) {
  auto* listener = engine().createObject("Listener")->addComponent<SdkListener>();
  arCamera();
  frame();
  ASSERT_TRUE(sdk().camera().setTorch(true));
  // No frame runs between the pause and the checks: the subscribers, the camera and the video must
  // all have changed when the call returns.
  engine().setPaused(true);
  EXPECT_EQ(listener->pauses, "p");
  EXPECT_FALSE(sdk().camera().active());
  // The torch goes out together with the camera it belongs to.
  EXPECT_FALSE(sdk().camera().torch());
  EXPECT_FALSE(sdk().videoRendering());
  engine().setPaused(false);
  EXPECT_EQ(listener->pauses, "pr");
  EXPECT_TRUE(sdk().camera().active());
  EXPECT_TRUE(sdk().videoRendering());
}

// ---------------------------------------------------------------- camera and video

TEST_F(TrackingTest, TorchAndFocusRequestsAreAcceptedOrRefusedByTheDevice) {
  struct Case {
    const char* what;
    bool torchSupported, autofocusSupported;
    bool cameraOn;
    bool torchOn;  // the torch request
    FocusMode focus;
    bool torchAccepted, focusAccepted;
  };
  // Without autofocus only Continuous is refused. A stopped camera refuses a focus mode and
  // lighting the torch. Putting the torch out is accepted even on a stopped device that has none,
  // since it is dark already.
  const Case cases[] = {
      {"all supported", true, true, true, true, FocusMode::Continuous, true, true},
      {"no torch", false, true, true, true, FocusMode::Continuous, false, true},
      {"no autofocus: continuous", true, false, true, true, FocusMode::Continuous, true, false},
      {"no autofocus: triggered", true, false, true, true, FocusMode::Triggered, true, true},
      {"no autofocus: normal", true, false, true, true, FocusMode::Normal, true, true},
      {"camera stopped", true, true, false, true, FocusMode::Continuous, false, false},
      {"putting the torch out", false, true, false, false, FocusMode::Normal, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A camera of its own for each case, so no torch or focus setting carries over to the next
    // one.
    HeadlessDeviceCamera cam;
    cam.setTorchSupported(c.torchSupported);
    cam.setAutofocusSupported(c.autofocusSupported);
    if (c.cameraOn) cam.start();
    EXPECT_EQ(cam.setTorch(c.torchOn), c.torchAccepted);
    EXPECT_EQ(cam.torch(), c.torchOn && c.torchAccepted);
    EXPECT_EQ(cam.setFocusMode(c.focus), c.focusAccepted);
    // A refused mode leaves the one before it, which for a new camera is Normal.
    EXPECT_EQ(cam.focusMode(), c.focusAccepted ? c.focus : FocusMode::Normal);
  }
}

TEST_F(TrackingTest, TheCameraImageIsTheTestPatternWhileTheCameraRuns) {
  HeadlessDeviceCamera cam;
  EXPECT_EQ(cam.image(), nullptr);
  cam.start();
  auto img = cam.image();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, HeadlessDeviceCamera::kImageWidth);
  EXPECT_EQ(img->height, HeadlessDeviceCamera::kImageHeight);
  // The pattern has squares of 8 pixels: pixel (63, 47) lies in square (7, 5), whose sum of 12 is
  // even, so its blue is 0. Red and green start at 0 in this corner and reach 1 in the opposite
  // one.
  EXPECT_EQ(img->getPixel(0, 0), Color(0, 0, 0, 1));
  EXPECT_EQ(img->getPixel(8, 0).b, 1.0f);  // square (1, 0): odd
  EXPECT_NEAR(img->getPixel(63, 47).r, 1.0f, 1e-6);
  EXPECT_NEAR(img->getPixel(63, 47).g, 1.0f, 1e-6);
  EXPECT_EQ(img->getPixel(63, 47).b, 0.0f);  // square (7, 5): even
  // The steps 5 and 3 share no factor with the 8 pixels of a square, so the samples fall on
  // different places within the squares and not just on their edges.
  for (int y = 0; y < img->height; y += 5) {
    for (int x = 0; x < img->width; x += 3) {
      Color want = HeadlessDeviceCamera::patternAt(x, y);
      Color got = img->getPixel(x, y);
      // Red and green may differ by one step of an 8-bit channel. Blue is only 0 or 1, which such
      // a channel holds exactly, so it is compared without tolerance.
      ASSERT_NEAR(got.r, want.r, 1.0 / 255) << x << "," << y;
      ASSERT_NEAR(got.g, want.g, 1.0 / 255) << x << "," << y;
      ASSERT_EQ(got.b, want.b) << x << "," << y;
    }
  }
  cam.stop();
  EXPECT_EQ(cam.image(), nullptr);
}

TEST_F(TrackingTest, PausedVideoRenderingKeepsTheLastImageOnScreen) {
  SceneObject* cam = arCamera();
  auto* background = cam->getComponent<CameraImageBackground>();
  frame();
  ASSERT_TRUE(sdk().videoRendering());
  // Holds on to the texture shown now, to compare it with the one on screen after the pause.
  auto shown = background->texture();
  ASSERT_NE(shown, nullptr);
  const auto before = sdk().headlessCamera().frames();
  frame();
  EXPECT_EQ(sdk().headlessCamera().frames(), before + 1);

  sdk().setVideoPaused(true);
  EXPECT_FALSE(sdk().videoRendering());
  frame();
  frame();
  EXPECT_EQ(sdk().headlessCamera().frames(), before + 1);  // frozen
  EXPECT_EQ(background->texture(), shown);                 // still on screen

  sdk().setVideoPaused(false);
  EXPECT_TRUE(sdk().videoRendering());
  frame();
  // Only one image is added after the two frozen frames, so the pause skips images and does not
  // save them up.
  EXPECT_EQ(sdk().headlessCamera().frames(), before + 2);

  background->setEnabled(false);
  EXPECT_EQ(background->texture(), nullptr);
  EXPECT_TRUE(sdk().videoRendering());  // the SDK still renders; the background just hides it
}

// ---------------------------------------------------------------- extended tracking

TEST_F(TrackingTest, ExtendedTrackingIsListedInStartOrderAndRefusedForUnknownTargets) {
  StatusLog* a = target("Marker A", "MarkerA3");
  auto* t = a->getComponent<MarkerTarget>();
  // The target's object exists, but its name is looked up in the loaded datasets, and there are
  // none yet.
  EXPECT_FALSE(t->startExtendedTracking());  // no dataset loaded yet
  arCamera({"Dolvik.xml"});
  // No object in the scene has this target name. Being named in a dataset is enough.
  EXPECT_TRUE(sdk().startExtendedTracking("marker04b"));
  EXPECT_TRUE(t->startExtendedTracking());
  EXPECT_TRUE(t->startExtendedTracking());  // once in the list
  EXPECT_FALSE(sdk().startExtendedTracking("markerSOL"));
  // The list keeps the order of the first requests, and asking twice for MarkerA3 neither repeats
  // it nor moves it.
  EXPECT_EQ(sdk().extendedTrackingTargets(), (std::vector<std::string>{"marker04b", "MarkerA3"}));
  EXPECT_TRUE(t->extendedTracking());
  EXPECT_TRUE(sdk().stopExtendedTracking("marker04b"));
  EXPECT_FALSE(sdk().stopExtendedTracking("markerSOL"));
  EXPECT_EQ(sdk().extendedTrackingTargets(), (std::vector<std::string>{"MarkerA3"}));
}

// ---------------------------------------------------------------- scenes

TEST_F(TrackingTest, TheComponentsLoadFromSceneData) {
  assets.write("scenes/build.json", R"({"scenes": ["AR"]})");
  assets.write("scenes/AR.json", R"({"objects": [
    {"name": "AR Camera", "components": [
      {"type": "ArCameraEngine", "fields": {"datasets": ["Dolvik.xml"], "startTracker": false}},
      {"type": "CameraImageBackground"}, {"type": "ArInitErrorReporter"}]},
    {"name": "Sol", "components": [{"type": "MarkerTarget", "fields": {"targetName": "marker04b"}},
                                   {"type": "StatusLog"}]}
  ]})");
  // Loads at once, so the dataset is already active on the next line without a frame in between.
  engine().loadSceneNow("AR");
  EXPECT_EQ(tracker().firstActiveDatasetFileName(), "Dolvik.xml");
  sdk().reportStatus("marker04b", TargetStatus::Detected);
  frame();
  EXPECT_EQ(engine().find("Sol")->getComponent<StatusLog>()->log, "0>2");
  // A frame has passed, in which the tracker would have started. It did not, so the false written
  // in the scene reached the component before it was enabled.
  EXPECT_FALSE(sdk().markerTrackerRunning());
}

// ---------------------------------------------------------------- scripts

// Test-only script commands: "spawn-ar" makes the AR camera (datasets Dolvik.xml) with an
// ArProbe; "spawn-target NAME" a marker target of that name with a StatusLog.
void arCommands(script::Session& session) {
  session.addCommand("spawn-ar", [](script::Session& s, const script::Args&) {
    SceneObject* o = s.engine().createObject("AR Camera");
    // Inactive until it is complete, as in the fixture, so that the datasets are set before the
    // engine component is enabled.
    o->setActive(false);
    o->addComponent<ArCameraEngine>()->datasets = {"Dolvik.xml"};
    o->addComponent<CameraImageBackground>();
    o->addComponent<ArInitErrorReporter>();
    o->addComponent<ArProbe>();
    o->setActive(true);
  });
  session.addCommand("spawn-target", [](script::Session& s, const script::Args& a) {
    // The one argument names both the object and its target, so "@MarkerA3" and "ar MarkerA3" in a
    // script mean the same marker.
    SceneObject* o = s.engine().createObject(a.at(1).text);
    o->setActive(false);
    o->addComponent<MarkerTarget>()->targetName = a.at(1).text;
    o->addComponent<StatusLog>();
    o->setActive(true);
  });
}

// Runs the lines as one scenario with the tracking types, both helper components and the two spawn
// commands added. Errors are numbered by the position of a line in the list, starting from 1.
test::ScriptRun runAr(std::vector<std::string> lines) {
  return test::runScript(
      lines,
      [](TypeRegistry& reg) {
        addTrackingTypes(reg);
        registerComponent<StatusLog>(reg, "StatusLog");
        registerComponent<ArProbe>(reg, "ArProbe");
      },
      arCommands);
}

TEST(TrackingScript, StatusCommandsReachTargetsOfThatNameAtTheNextFrame) {
  // The same chain as in the fixture tests, driven by script lines: a report changes nothing until
  // "frames 1" runs the pump. The camera stands unmoved, so a pose of 0 0 1.5 puts the marker at z
  // 1.5 in the world.
  auto r = runAr({
      "start Stage",
      "spawn-ar",
      "spawn-target MarkerA3",
      "spawn-target markerSOL",
      "frames 1",
      "expect ar.trackerRunning == true",
      "expect ar.activeDataset == \"Dolvik.xml\"",
      "ar MarkerA3 status 3",
      "ar \"markerSOL\" status 1",
      "expect @MarkerA3:StatusLog.log == \"\"",
      "frames 1",
      "expect @MarkerA3:StatusLog.log == \"0>3\"",
      "expect @MarkerA3:MarkerTarget.status == \"tracked\"",
      "expect @markerSOL:StatusLog.log == \"0>1\"",
      "ar MarkerA3 status 0",
      "frames 1",
      "expect @MarkerA3:StatusLog.log == \"0>3,3>0\"",
      "ar MarkerA3 status 2",
      "ar MarkerA3 pose 0 0 1.5",
      "frames 1",
      "expect object:\"MarkerA3\".position.z ~= 1.5 within 0.0001",
  });
  EXPECT_TRUE(r.passed) << r.output;
}

TEST(TrackingScript, BadStatusLinesAreScriptErrors) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The bad line follows three good ones, so it is the fourth, and the message says
  // "test.scenario:4". Both ends of the status range are tried, just above 4 and just below 0. An
  // incomplete line gets the usage text instead.
  const Case cases[] = {
      {"ar Nowhere status 2", "test.scenario:4: error: no MarkerTarget in the loaded scenes is named \"Nowhere\""},
      {"ar MarkerA3 status 5", "test.scenario:4: error: a target status is 0 to 4, not 5"},
      {"ar MarkerA3 status -1", "a target status is 0 to 4, not -1"},
      {"ar MarkerA3 pose 2", "usage: ar TARGETNAME status N"},
      {"ar MarkerA3 status", "usage: ar TARGETNAME status N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = runAr({"start Stage", "spawn-ar", "spawn-target MarkerA3", c.line});
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
  }
}

TEST(TrackingScript, SystemSettingsShapeTheDeviceAndStatesFollowIt) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // after "start Stage", "spawn-ar", "frames 1"
    // Kept apart from the other lines because these must run before "start". Cases that leave it
    // out run on the device's defaults.
    std::vector<std::string> settings = {};
  };
  // A refusal is checked twice, by the answer in ArProbe.accepted and by the state, which must not
  // have moved. The case without autofocus also shows that "triggered" still works, and the video
  // pause that the background keeps showing its image while rendering is off.
  const Case cases[] = {
      {"defaults",
       {"expect device.cameraActive == true", "expect device.torch == false", "expect device.focusMode == \"normal\"",
        "call ArProbe SetTorch true", "expect ArProbe.accepted == true", "expect device.torch == true",
        "call ArProbe SetFocus \"continuous\"", "expect device.focusMode == \"continuous\"",
        "expect ar.videoRendering == true", "expect ar.engineStarted == true"}},
      {"no torch",
       {"call ArProbe SetTorch true", "expect ArProbe.accepted == false", "expect device.torch == false"},
       {"system torch off"}},
      {"no autofocus",
       {"call ArProbe SetFocus \"continuous\"", "expect ArProbe.accepted == false",
        "expect device.focusMode == \"normal\"", "call ArProbe SetFocus \"triggered\"",
        "expect device.focusMode == \"triggered\""},
       {"system autofocus off"}},
      {"no marker tracker",
       {"expect ar.trackerRunning == false", "expect ar.activeDataset == \"\"", "call ArProbe StartTracker",
        "expect ArProbe.accepted == false", "call ArProbe Extend \"MarkerA3\"", "expect ArProbe.accepted == false",
        "expect ar.extendedTracking == \"\""},
       {"system marker-tracker off"}},
      {"marker tracker on",
       {"expect ar.trackerRunning == true", "call ArProbe StopTracker", "expect ar.trackerRunning == false",
        "call ArProbe StartTracker", "expect ar.trackerRunning == true"},
       {"system marker-tracker on"}},
      {"extended tracking",
       {"call ArProbe Extend \"markerSOL\"", "call ArProbe Extend \"MarkerA3\"", "call ArProbe Extend \"Nowhere\"",
        "expect ArProbe.accepted == false", "expect ar.extendedTracking == \"markerSOL,MarkerA3\"",
        "call ArProbe Unextend \"markerSOL\"", "expect ar.extendedTracking == \"MarkerA3\""}},
      {"video pause",
       {"call ArProbe PauseVideo true", "expect ar.videoRendering == false", "frames 2",
        "expect ar.videoRendering == false", "expect @\"AR Camera\":CameraImageBackground.showing == true",
        "call ArProbe PauseVideo false", "expect ar.videoRendering == true"}},
      {"app pause",
       {"call ArProbe SetTorch true", "pause", "expect device.cameraActive == false", "expect device.torch == false",
        "resume", "expect device.cameraActive == true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The script is put together in the order settings, start, camera, one frame, then the case's
    // own lines. The frame lets the started event through, so the tracker and ar.engineStarted are
    // up by the first check.
    std::vector<std::string> lines = c.settings;
    for (const char* l : {"start Stage", "spawn-ar", "frames 1"}) lines.emplace_back(l);
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    auto r = runAr(lines);
    EXPECT_TRUE(r.passed) << r.output;
  }
}

TEST(TrackingScript, StatesReadBeforeTheArCameraExistsAndSettingsComeBeforeStart) {
  // There is no "start" line here: the states must answer with false or empty text before any AR
  // camera has been made, instead of ending the script with an error.
  auto before = runAr({"expect ar.videoRendering == false", "expect device.cameraActive == false",
                       "expect ar.trackerRunning == false", "expect ar.extendedTracking == \"\""});
  EXPECT_TRUE(before.passed) << before.output;
  auto late = runAr({"start Stage", "system torch off"});
  EXPECT_FALSE(late.passed);
  EXPECT_NE(late.output.find("system settings come before start"), std::string::npos) << late.output;
  // This line comes at a time when settings are allowed, so it is refused for its value alone and
  // gets the usage text.
  auto bad = runAr({"system torch maybe"});
  EXPECT_NE(bad.output.find("usage: system torch on|off"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace dolvik
