// The tracking data container and the tracking SDK on a camera feed in a headless app: the
// checks of a damaged file, confined dataset paths, the camera's refusals, and the found and
// lost reports of a print reaching the marker target's handlers and moving its object.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "platform/engine/engine.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking_components.hpp"
#include "platform/vision/vision_tracking.hpp"
#include "support/test_app.hpp"
#include "vision/synthetic_view.hpp"

namespace dolvik::vision::test {
namespace {

// ---------------------------------------------------------------- the container

struct DatTarget {
  // The text goes into the container as its raw bytes behind a 16-bit length, without a
  // terminator, so an empty name takes just the two length bytes.
  std::string name;
  // The printed size, which the parser hands back as size.x and size.y; iw and ih are the stored
  // picture's width and height in pixels and are independent of it.
  float w, h;
  int iw, ih;
};

// Low byte first, and bits above the sixteenth are dropped: 0x7FFF becomes FF 7F, the two bytes
// the overlong-name case below writes by hand.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies the float's bit pattern rather than converting its value, so infinities, negatives and
// subnormals reach the parser unchanged. For 0.2f the bits are 0x3E4CCCCD, written as CD CC CC 3E.
void putFloat(std::vector<std::uint8_t>& b, float f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  put32(b, v);
}

// A container as the markers tool writes it, the checksum left off.
std::vector<std::uint8_t> body(const std::vector<DatTarget>& targets, unsigned version = 1) {
  // The magic, version and target count fill bytes 0 to 7, so the first target's record begins at
  // byte 8. The damage cases index into this layout by hand and must be changed along with it.
  std::vector<std::uint8_t> b{'D', 'V', 'K', 'M'};
  put16(b, version);
  put16(b, static_cast<unsigned>(targets.size()));
  for (const auto& t : targets) {
    put16(b, static_cast<unsigned>(t.name.size()));
    b.insert(b.end(), t.name.begin(), t.name.end());
    putFloat(b, t.w);
    putFloat(b, t.h);
    put16(b, static_cast<unsigned>(t.iw));
    put16(b, static_cast<unsigned>(t.ih));
    // The pixel count is stored although the two sides already give it, which lets a file
    // contradict itself; one of the damage cases does exactly that.
    put32(b, static_cast<std::uint32_t>(t.iw * t.ih));
    // A ramp that wraps at 256, so a pixel's value tells its position: pixel 3 is 21, and pixel 37
    // is 259 - 256 = 3.
    for (int i = 0; i < t.iw * t.ih; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  }
  return b;
}
// The checksum is computed over everything in the buffer before its own four bytes are appended.
// Any change to the bytes must therefore come before sealing if the checksum is to fit.
std::vector<std::uint8_t> sealed(std::vector<std::uint8_t> b) {
  put32(b, crc32(b));
  return b;
}

TEST(TrackingData, TheCommittedDatasetHoldsItsDescriptionsTargets) {
  const std::string folder = std::string(DOLVIK_SOURCE_DIR) + "/assets/StreamingAssets/Markers/";
  const auto targets = parseDatasetXml(dolvik::test::readFile(folder + "Dolvik.xml"), "Dolvik.xml");
  const auto images = datasetTargets();
  EXPECT_NO_THROW(checkTrackingDataMatches(targets, images, "Dolvik.dat"));
  ASSERT_EQ(images.size(), 5u);
  // Compares each pair once, ten pairs for five targets, so a picture stored under two names is
  // noticed.
  for (std::size_t i = 0; i < images.size(); ++i) {
    for (std::size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i].grey, images[j].grey);
  }
}

TEST(TrackingData, ReadsAWellFormedFile) {
  // The two targets differ in name length, shape and pixel count, so the second is read correctly
  // only if the first record's end was found exactly.
  const auto images = parseTrackingData(sealed(body({{"A", 0.2f, 0.3f, 8, 12}, {"B", 1, 1, 9, 9}})), "t.dat");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].name, "A");
  EXPECT_FLOAT_EQ(images[0].size.y, 0.3f);
  EXPECT_EQ(images[0].width, 8);
  EXPECT_EQ(images[0].height, 12);
  // 9 x 9 pixels, and the fourth of them is 3 * 7 = 21 in the ramp that body() writes.
  EXPECT_EQ(images[1].grey.size(), 81u);
  EXPECT_EQ(images[1].grey[3], 21);
}

TEST(TrackingData, RefusesADamagedFileWithTheFault) {
  const auto good = body({{"A", 0.2f, 0.3f, 8, 12}});
  // Each case works on its own copy of the good body. Resealing gives the changed bytes a checksum
  // that fits, so the refusal has to come from the check of the field itself and not from the
  // checksum.
  auto with = [&](std::function<void(std::vector<std::uint8_t>&)> change, bool reseal = true) {
    auto b = good;
    change(b);
    return reseal ? sealed(b) : b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // For the target "A" of 8 x 12, the name length is at bytes 8 and 9, the name at 10, the printed
  // size at 11 to 18, the image sides at 19 to 22 and the pixel count from 23. Setting byte 6 to 2
  // promises a second target that is not there, and flipping the lowest bit of byte 23 turns 96
  // pixels into 97. The subnormal 1e-40f is above zero but below the smallest normal float, about
  // 1.18e-38.
  const Case cases[] = {
      {"empty", {}, "not tracking data"},
      {"other magic", with([](auto& b) { b[0] = 'X'; }), "not tracking data"},
      {"a flipped byte", with([](auto& b) { b[30] ^= 1; }, false), "checksum does not match"},
      {"cut short",
       [&] {
         auto b = sealed(good);
         b.resize(b.size() - 9);
         return b;
       }(),
       "checksum does not match"},
      {"version 2", sealed(body({{"A", 0.2f, 0.3f, 8, 12}}, 2)), "format version 2 is not 1"},
      {"no targets", sealed(body({})), "holds no targets"},
      {"more targets than there are", with([](auto& b) { b[6] = 2; }), "the file ends inside"},
      {"a name longer than the file", with([](auto& b) {
         b[8] = 0xFF;
         b[9] = 0x7F;
       }),
       "the file ends inside a target's name"},
      {"an empty name", sealed(body({{"", 1, 1, 8, 8}})), "empty name"},
      {"an infinite size", sealed(body({{"A", inf, 1, 8, 8}})), "not two positive numbers"},
      {"a zero size", sealed(body({{"A", 0.2f, 0, 8, 8}})), "not two positive numbers"},
      {"a subnormal size", sealed(body({{"A", 1e-40f, 1, 8, 8}})), "not two positive numbers"},
      {"a negative size", sealed(body({{"A", -1, 1, 8, 8}})), "not two positive numbers"},
      {"a tiny image", sealed(body({{"A", 1, 1, 4, 4}})), "8 to 4096 on each side"},
      {"a pixel count that is not W x H", with([](auto& b) { b[8 + 2 + 1 + 8 + 4] ^= 1; }), "pixel bytes for 8 x 12"},
      {"bytes after the last target", with([](auto& b) { b.push_back(0); }), "1 bytes after the last target"},
      {"a target twice", sealed(body({{"A", 1, 1, 8, 8}, {"A", 1, 1, 8, 8}})), "\"A\" is there twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reaching the line after the parse means nothing was thrown, which is a failure. Only
    // DatasetError is caught, so an exception of an unrelated type fails the test as well.
    try {
      parseTrackingData(c.bytes, "t.dat");
      ADD_FAILURE() << "accepted";
    } catch (const DatasetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // message begins with the file's name.
      EXPECT_EQ(std::string(e.what()).rfind("t.dat: ", 0), 0u) << e.what();
    }
  }
}

TEST(TrackingData, MustMatchItsDescription) {
  const auto images = parseTrackingData(sealed(body({{"A", 0.2f, 0.3f, 8, 12}})), "t.dat");
  struct Case {
    std::vector<DatasetTarget> description;
    const char* error;
  };
  // Each description departs from the data in one respect: the number of targets, then the name,
  // then the printed height, 0.35 against 0.3. Targets are numbered from one in the message.
  const Case cases[] = {
      {{{"A", {0.2f, 0.3f}}, {"B", {1, 1}}}, "holds 1 targets, its description 2"},
      {{{"B", {0.2f, 0.3f}}}, "target 1 is \"A\", the description's \"B\""},
      {{{"A", {0.2f, 0.35f}}}, "another printed size"},
  };
  for (const Case& c : cases) {
    try {
      checkTrackingDataMatches(c.description, images, "t.dat");
      ADD_FAILURE() << "accepted";
    } catch (const DatasetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(checkTrackingDataMatches({{"A", {0.2f, 0.3f}}}, images, "t.dat"));
}

// ---------------------------------------------------------------- the worker

TEST(TrackingWorker, TracksOnItsThreadAndGivesTheNewestResultOfALargePicture) {
  // datasetTarget returns a reference, and the calls below look the same targets up again, so this
  // vector has to stay alive and unchanged through the test.
  const auto all = datasetTargets();
  TrackingWorker worker;
  worker.prepare({datasetTarget(all, "markerSOL"), datasetTarget(all, "MarkerA3")});
  worker.setActiveTargets({"markerSOL", "MarkerA3"});
  SyntheticView view;
  // Twice the usual size: tracked at a smaller one, the pose the same.
  const cv::Size size(1280, 960);
  // Tilt, yaw and a sideways offset together make a pose in which a swapped axis or sign would
  // show in the comparison below.
  const ViewPose pose = ViewPose::facing(0.9, 25, 5, {0.05, 0});
  const cv::Mat picture = view.render(datasetTarget(all, "markerSOL"), pose,
                                      CameraIntrinsics::fromVerticalFov(size.width, size.height, 60), size);
  EXPECT_TRUE(worker.unusableTargets().empty());
  // The call is given no row stride, so the picture's rows must follow each other without gaps.
  // The 7 is the caller's number for the picture and comes back in the result.
  worker.submitGrey(picture.cols, picture.rows, picture.data, 7);
  // The result is asserted right after this, so the test relies on drain to wait for the worker's
  // thread; without it, take could come before the tracking is done.
  worker.drain();
  TrackingWorker::Result r;
  ASSERT_TRUE(worker.take(r));
  EXPECT_EQ(r.picture, 7u);
  // Both targets are active but only one is in the picture: a target that is not seen gets no
  // report at all, rather than one without a pose.
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0].name, "markerSOL");
  EXPECT_EQ(r.reports[0].status, TargetStatus::Detected);
  ASSERT_TRUE(r.reports[0].pose);
  // The allowance is one centimetre at 0.9 m. The worker was given no intrinsics here, so the
  // agreement also depends on what it assumes fitting the 60 degree view rendered above.
  EXPECT_LT(positionError(*r.reports[0].pose, targetPoseFromOpenCv(pose.rvec.val, pose.tvec.val)), 0.01);
  EXPECT_FALSE(worker.take(r));  // taken once
  // A reset drops what was handed over before it.
  worker.submitGrey(picture.cols, picture.rows, picture.data, 8);
  worker.reset();
  worker.drain();
  EXPECT_FALSE(worker.take(r));
  // After a reset the prepared targets need no second prepare call.
  EXPECT_TRUE(worker.ready());
}

// ---------------------------------------------------------------- the SDK in an app

// A camera filming whatever the test gives it, a picture per request.
class ScriptedFeed : public CameraFeed {
 public:
  // While this is empty, latest() reports that there is no picture. It is called anew for each
  // request, so a test can change the scene between frames through the variables its function
  // captures.
  std::function<cv::Mat()> next;  // grey pictures, rows from the top
  bool refuse = false;
  bool opened = false;

  // The text put in error travels on to the initialization error's message, where a later test
  // looks for it word for word.
  bool open(std::string& error) override {
    if (refuse) {
      error = "the webcam is in use";
      return false;
    }
    opened = true;
    return true;
  }
  void close() override { opened = false; }
  bool latest(Texture& image) override {
    if (!next) return false;
    const cv::Mat grey = next();
    cv::Mat rgb, up;
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    // Textures keep their bottom row first while OpenCV keeps the top row first; without this flip
    // the tracker would be given an upside-down print.
    cv::flip(rgb, up, 0);
    image.width = up.cols;
    image.height = up.rows;
    image.format = TextureFormat::RGB24;
    // The pixels are copied because the matrix is gone when the function returns. It is freshly
    // made and so has no gaps between rows, which makes the size simply total() * 3: 921600 bytes
    // for 640 x 480.
    image.pixels.assign(up.data, up.data + up.total() * 3);
    image.markChanged();
    return true;
  }
};

// A device that takes every request except triggered focus. The torch flag is public so that a
// test can compare what reached the device with what the camera object says.
class Controls : public CameraControls {
 public:
  bool torch = false;
  bool setTorch(bool on) override {
    torch = on;
    return true;
  }
  bool setFocusMode(FocusMode mode) override { return mode != FocusMode::Triggered; }
};

class StatusLog : public Component, public TargetStatusHandler {
 public:
  std::vector<std::pair<TargetStatus, TargetStatus>> changes;
  // The MarkerTarget must already be on the object when this runs, otherwise nothing is registered
  // and the log stays empty. That is why target() adds it first and activates the object last.
  void awake() override {
    if (auto* t = getComponent<MarkerTarget>()) t->registerHandler(*this);
  }
  void onTargetStatusChanged(TargetStatus previous, TargetStatus current) override {
    changes.emplace_back(previous, current);
  }
  static void reflect(TypeBuilder<StatusLog>&) {}
};

class VisionSdkTest : public ::testing::Test {
 protected:
  VisionSdkTest() {
    registerPlatformTypes(reg);
    // Registers the tracking types only if registerPlatformTypes has not brought them along, so
    // they are not registered twice.
    if (!reg.find("ArCameraEngine")) registerTrackingTypes(reg);
    registerComponent<StatusLog>(reg, "VisionStatusLog");
    const std::string folder = std::string(DOLVIK_SOURCE_DIR) + "/assets/StreamingAssets/Markers/";
    // The tests work on copies in a temporary folder, so one can damage its tracking file without
    // touching the committed assets.
    assets.write("StreamingAssets/Markers/Dolvik.xml", dolvik::test::readFile(folder + "Dolvik.xml"));
    assets.write("StreamingAssets/Markers/Dolvik.dat", dolvik::test::readFile(folder + "Dolvik.dat"));
    feed = std::make_shared<ScriptedFeed>();
    controls = std::make_shared<Controls>();
  }

  // Builds the platform and installs the SDK on the first call and returns the same engine
  // afterwards. Until then platform_ and sdk are null, so a test that uses either must first call
  // this, arCamera() or target(). Options such as withControls have to be set before that call.
  Engine& engine() {
    if (!platform_) {
      HeadlessPlatform::Options o;
      o.assetsDir = assets.path();
      o.dataDir = assets.path() / "data";
      platform_ = std::make_unique<HeadlessPlatform>(reg, o);
      VisionTrackingOptions v;
      v.streamingAssets = assets.path() / "StreamingAssets";
      v.feed = feed;
      v.controls = withControls ? controls : nullptr;
      sdk = installVisionTracking(platform_->engine(), v);
    }
    return platform_->engine();
  }

  SceneObject* arCamera(std::vector<std::string> datasets = {"Markers/Dolvik.xml"}) {
    SceneObject* o = engine().createObject("ARCamera");
    // The object is kept inactive until its components and their settings are in place, so that
    // they wake up with the dataset list filled in and the error reporter beside them.
    o->setActive(false);
    // Raising the camera by 1.5 keeps its transform from being the identity, so a target placed
    // without applying the camera's pose would end up visibly wrong.
    o->setPosition({0, 1.5f, 0});
    o->addComponent<ArCameraEngine>()->datasets = std::move(datasets);
    o->addComponent<CameraImageBackground>();
    o->addComponent<ArInitErrorReporter>();
    o->setActive(true);
    return o;
  }
  // Places a marker target with a log of its status changes. The returned pointer belongs to the
  // object in the engine and must not be deleted by the test.
  StatusLog* target(const std::string& name) {
    SceneObject* o = engine().createObject(name);
    o->setActive(false);
    o->addComponent<MarkerTarget>()->targetName = name;
    auto* log = o->addComponent<StatusLog>();
    o->setActive(true);
    return log;
  }

  // Frames of the app, each waiting a little for the worker, until `done` or two seconds.
  bool runUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      platform_->frame();
      if (done()) return true;
      // Lets the worker finish with the picture from this frame, so that the next frame can pick
      // up its result. The condition is tested only after a frame, because that is when results
      // reach the handlers.
      sdk->worker().drain();
    }
    return false;
  }

  // Members are destroyed from the last to the first: the fixture's hold on the SDK goes first,
  // then the platform, and only afterwards the assets folder and the registry the platform was
  // built with. Keep that order when adding members.
  TypeRegistry reg;
  dolvik::test::TempDir assets;
  std::shared_ptr<ScriptedFeed> feed;
  std::shared_ptr<Controls> controls;
  bool withControls = true;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::shared_ptr<VisionTrackingSdk> sdk;
};

TEST_F(VisionSdkTest, APrintInFrontOfTheCameraIsFoundFollowedAndLostThroughTheMarkerTarget) {
  const auto all = datasetTargets();
  const TrackingImage& sol = datasetTarget(all, "markerSOL");
  SyntheticView view;
  const CameraIntrinsics k = CameraIntrinsics::fromVerticalFov(640, 480, 60);
  // show and pose are captured by reference in the feed's function, so changing them below changes
  // the next picture without a new feed. They are locals, so no frame may run once the test body
  // has returned.
  bool show = true;
  ViewPose pose = ViewPose::facing(1.0, 30);
  feed->next = [&] {
    ViewEffects fx;
    fx.showTarget = show;
    return view.render(sol, pose, k, {640, 480}, fx);
  };
  SceneObject* camera = arCamera();
  StatusLog* log = target("markerSOL");
  StatusLog* other = target("MarkerA3");
  // Two changes are awaited because the target passes through Detected on its way to Tracked;
  // waiting for one alone would make the second check below depend on timing.
  ASSERT_TRUE(runUntil([&] { return log->changes.size() >= 2; }));
  EXPECT_EQ(log->changes[0], std::make_pair(TargetStatus::NoPose, TargetStatus::Detected));
  EXPECT_EQ(log->changes[1], std::make_pair(TargetStatus::Detected, TargetStatus::Tracked));
  // The target's object stands where the print is: the AR camera's pose times the print's.
  const TargetPose truth = targetPoseFromOpenCv(pose.rvec.val, pose.tvec.val);
  const Vec3 expected = camera->transformPoint(truth.position);
  EXPECT_LT(glm::length(log->object().position() - expected), 0.01f);
  // It follows the print as it moves.
  pose.tvec[0] += 0.1;
  const Vec3 moved = camera->transformPoint(targetPoseFromOpenCv(pose.rvec.val, pose.tvec.val).position);
  // The print has moved 0.1 and the object stood within 0.01 of the old place, so it is still at
  // least 0.09 away from the new one. The condition therefore cannot hold until the object has
  // really followed.
  ASSERT_TRUE(runUntil([&] { return glm::length(log->object().position() - moved) < 0.01f; }));
  // Only the print disappears; the textured floor stays in view, so the loss cannot be put down to
  // an empty picture.
  show = false;
  ASSERT_TRUE(runUntil([&] { return log->changes.size() >= 3; }));
  // As the third entry, this also shows that the target was not lost and found again while the
  // print moved.
  EXPECT_EQ(log->changes[2], std::make_pair(TargetStatus::Tracked, TargetStatus::NoPose));
  // A target that was never seen hears nothing, not even an initial NoPose.
  EXPECT_TRUE(other->changes.empty());
  EXPECT_FALSE(sdk->targetPose("markerSOL"));
  EXPECT_TRUE(engine().diagnostics().lines().empty());
}

TEST_F(VisionSdkTest, StoppingTheTrackerLosesWhatItFound) {
  const auto all = datasetTargets();
  SyntheticView view;
  const CameraIntrinsics k = CameraIntrinsics::fromVerticalFov(640, 480, 60);
  feed->next = [&] { return view.render(datasetTarget(all, "MarkerA3"), ViewPose::facing(0.7, 10), k, {640, 480}); };
  arCamera();
  StatusLog* log = target("MarkerA3");
  ASSERT_TRUE(runUntil([&] { return !log->changes.empty(); }));
  sdk->stopMarkerTracker();
  // The loss may be reported in a later frame than the stop, hence the wait. back() is valid
  // because the log was found non-empty above.
  ASSERT_TRUE(runUntil([&] { return log->changes.back().second == TargetStatus::NoPose; }));
  const std::size_t heard = log->changes.size();
  // The feed still shows the print during these frames, so an unchanged log means the stopped
  // tracker does not find it again.
  for (int i = 0; i < 5; ++i) platform_->frame();
  EXPECT_EQ(log->changes.size(), heard);
}

TEST_F(VisionSdkTest, ADamagedTrackingFileIsDiagnosedAndNothingIsTracked) {
  std::string dat = dolvik::test::readFile(assets.path() / "StreamingAssets/Markers/Dolvik.dat");
  // Flips one bit in the middle and keeps the length, and it happens before arCamera() loads the
  // dataset.
  dat[dat.size() / 2] ^= 0x10;
  assets.write("StreamingAssets/Markers/Dolvik.dat", dat);
  // The feed does deliver pictures, so the zero count of submitted pictures at the end comes from
  // the tracker not running and not from a camera without images.
  feed->next = [] { return cv::Mat(480, 640, CV_8UC1, cv::Scalar(100)); };
  arCamera();
  target("MarkerA3");
  for (int i = 0; i < 3; ++i) platform_->frame();
  // Exactly one line after three frames: the fault is reported once and not again in each frame.
  ASSERT_EQ(engine().diagnostics().lines().size(), 1u);
  EXPECT_NE(engine().diagnostics().lines().front().find("Markers/Dolvik.xml: Dolvik.dat: the checksum does not match"),
            std::string::npos)
      << engine().diagnostics().lines().front();
  EXPECT_TRUE(sdk->markerTracker()->datasets().empty());
  // The bad dataset stops only the marker tracker; the SDK itself keeps running.
  EXPECT_TRUE(sdk->running());
  EXPECT_FALSE(sdk->markerTracker()->running());
  EXPECT_EQ(sdk->picturesSubmitted(), 0u);
}

TEST_F(VisionSdkTest, DatasetPathsStayInTheStreamingAssetsFolder) {
  engine();
  // These copies are undamaged, so a refusal below can come only from where the path leads.
  assets.write("Outside/Dolvik.xml", dolvik::test::readFile(assets.path() / "StreamingAssets/Markers/Dolvik.xml"));
  assets.write("Outside/Dolvik.dat", dolvik::test::readFile(assets.path() / "StreamingAssets/Markers/Dolvik.dat"));
  // The path through this link contains no forbidden segment and lies inside the folder by its
  // text; only resolving the link shows that it leads out.
  std::filesystem::create_directory_symlink(assets.path() / "Outside", assets.path() / "StreamingAssets/Link");
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"../Outside/Dolvik.xml", "relative segment in asset path"},
      {"Markers//Dolvik.xml", "empty segment in asset path"},
      {"Markers\\Dolvik.xml", "backslash in asset path"},
      {"Link/Dolvik.xml", "refused: "},
      {"Markers/Dolvik.dat", "loaded from its .xml description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(sdk->markerTracker()->loadDataset(c.path, error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(sdk->markerTracker()->loadDataset((assets.path() / "Outside/Dolvik.xml").string(), error), nullptr);
  EXPECT_NE(error.find("lies outside the streaming-assets folder"), std::string::npos) << error;
  EXPECT_NE(sdk->markerTracker()->loadDataset("Markers/Dolvik.xml", error), nullptr) << error;
  // An absolute path inside the folder is the same dataset file.
  EXPECT_NE(sdk->markerTracker()->loadDataset((assets.path() / "StreamingAssets/Markers/Dolvik.xml").string(), error),
            nullptr)
      << error;
}

TEST_F(VisionSdkTest, TheCameraAnswersTorchAndFocusAsItsControlsDo) {
  engine();
  DeviceCamera& camera = sdk->camera();
  // The controls would accept this, so the refusal comes from the camera not having been started.
  EXPECT_FALSE(camera.setTorch(true));  // not started
  sdk->start();
  EXPECT_TRUE(camera.setTorch(true));
  EXPECT_TRUE(controls->torch);
  EXPECT_TRUE(camera.setFocusMode(FocusMode::Continuous));
  EXPECT_FALSE(camera.setFocusMode(FocusMode::Triggered));
  // A refused mode leaves the last accepted one in place.
  EXPECT_EQ(camera.focusMode(), FocusMode::Continuous);
  sdk->stop();
  // Stopping puts the torch out both in the camera's own state and at the device, so neither is
  // left saying it is on.
  EXPECT_FALSE(camera.torch());
  EXPECT_FALSE(controls->torch);
}

TEST_F(VisionSdkTest, ACameraWithoutControlsRefusesTheTorchAndContinuousFocus) {
  // Must come before engine(), which reads the flag just once, when it installs the SDK.
  withControls = false;
  engine();
  sdk->start();
  DeviceCamera& camera = sdk->camera();
  EXPECT_FALSE(camera.setTorch(true));
  EXPECT_FALSE(camera.setFocusMode(FocusMode::Continuous));
  // Normal focus and a torch that is off ask nothing of a device, so they are accepted without
  // controls, while the two requests above are refused.
  EXPECT_TRUE(camera.setFocusMode(FocusMode::Normal));
  EXPECT_TRUE(camera.setTorch(false));
}

TEST_F(VisionSdkTest, ACameraThatCannotOpenIsAnInitializationError) {
  // Set before the AR camera exists, so that the very first attempt to open the feed fails.
  feed->refuse = true;
  arCamera();
  platform_->frame();
  auto reporters = engine().findObjectsOfType<ArInitErrorReporter>(true);
  ASSERT_EQ(reporters.size(), 1u);
  // The message is a fixed beginning followed by the feed's own error text, so the cause reaches
  // whoever shows it.
  EXPECT_EQ(reporters.front()->message, "the camera cannot be opened: the webcam is in use");
  EXPECT_FALSE(sdk->running());
}

TEST(DesktopVisionTracking, TakesTheCalibrationInTheDataFolderAndDiagnosesABadOne) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  dolvik::test::TempDir dir;
  dir.write("data/camera_calibration.json",
            R"({"width": 640, "height": 480, "fx": 530, "fy": 531, "cx": 318, "cy": 241, "rms": 0.2})");
  HeadlessPlatform::Options o;
  o.assetsDir = dir.path();
  o.dataDir = dir.path() / "data";
  {
    HeadlessPlatform platform(reg, o);
    auto sdk = installVisionTracking(platform.engine(), dir.path(), "clip.avi", std::make_shared<ScriptedFeed>());
    ASSERT_TRUE(sdk->intrinsics());
    // fx is 530 and fy 531, so reading one for the other would be noticed.
    EXPECT_DOUBLE_EQ(sdk->intrinsics()->fy, 531);
    EXPECT_TRUE(platform.engine().diagnostics().lines().empty());
  }
  // This is valid JSON with the other fields left out: installation still succeeds, without
  // intrinsics and with one diagnostic line instead of an exception.
  dir.write("data/camera_calibration.json", "{\"width\": 640}");
  HeadlessPlatform platform(reg, o);
  auto sdk = installVisionTracking(platform.engine(), dir.path(), "clip.avi", std::make_shared<ScriptedFeed>());
  EXPECT_FALSE(sdk->intrinsics());
  ASSERT_EQ(platform.engine().diagnostics().lines().size(), 1u);
  EXPECT_NE(platform.engine().diagnostics().lines().front().find("not a camera calibration"), std::string::npos);
}

TEST(V4l2CameraControls, NamesTheWebcamOfACameraName) {
  // An empty name and "auto" mean the first webcam, a bare number is appended to /dev/video, and a
  // device path is kept as it is. A film file has no device, which is expressed as an empty
  // string.
  EXPECT_EQ(V4l2CameraControls::deviceOf(""), "/dev/video0");
  EXPECT_EQ(V4l2CameraControls::deviceOf("auto"), "/dev/video0");
  EXPECT_EQ(V4l2CameraControls::deviceOf("2"), "/dev/video2");
  EXPECT_EQ(V4l2CameraControls::deviceOf("/dev/video1"), "/dev/video1");
  EXPECT_EQ(V4l2CameraControls::deviceOf("clip.avi"), "");
  // Without such a device every control refuses but putting the torch out.
  V4l2CameraControls none("/dev/video-none");
  EXPECT_FALSE(none.setTorch(true));
  EXPECT_TRUE(none.setTorch(false));
  EXPECT_FALSE(none.setFocusMode(FocusMode::Continuous));
  EXPECT_FALSE(none.setFocusMode(FocusMode::Triggered));
}

}  // namespace
}  // namespace dolvik::vision::test
