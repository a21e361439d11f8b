// The image tracker on synthetic pictures: the pose convention, accuracy at 0.5 to 1.5 m under
// noise, blur and light, tilt, no pose without a print, and the status sequence of a print that
// moves, is covered, leaves the view and comes back, with and without extended tracking.

#include "platform/vision/image_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <opencv2/calib3d.hpp>
#include <string>
#include <vector>

#include "vision/synthetic_view.hpp"

namespace dolvik::vision::test {
namespace {

const cv::Size kFrame(640, 480);

class ImageTrackerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { all_ = new std::vector<TrackingImage>(datasetTargets()); }
  static void TearDownTestSuite() {
    delete all_;
    all_ = nullptr;
  }

  void add(ImageTracker& tracker, const std::string& name) {
    const TrackingImage& t = datasetTarget(*all_, name);
    ASSERT_TRUE(tracker.addTarget(t.name, t.size, t.width, t.height, t.grey.data())) << name;
  }
  const TrackingImage& target(const std::string& name) { return datasetTarget(*all_, name); }
  CameraIntrinsics k() const { return CameraIntrinsics::fromVerticalFov(kFrame.width, kFrame.height, 60); }

  static TargetPose truth(const ViewPose& p) { return targetPoseFromOpenCv(p.rvec.val, p.tvec.val); }

  // The report for `name` in one frame, if any.
  static const TargetReport* find(const std::vector<TargetReport>& reports, const std::string& name) {
    for (const auto& r : reports) {
      if (r.name == name) return &r;
    }
    return nullptr;
  }

  static std::vector<TrackingImage>* all_;
  SyntheticView view_;
};

std::vector<TrackingImage>* ImageTrackerTest::all_ = nullptr;

TEST(TargetPoseConvention, APrintStraightAheadStandsUpFacingTheCamera) {
  // Facing the camera 1 m ahead: the print's width runs along the camera's x, its height up
  // the camera's y, and its face looks back at the camera.
  const ViewPose p = ViewPose::facing(1.0);
  const TargetPose pose = targetPoseFromOpenCv(p.rvec.val, p.tvec.val);
  EXPECT_NEAR(glm::length(pose.position - Vec3(0, 0, 1)), 0, 1e-6);
  const Vec3 x = pose.rotation * Vec3(1, 0, 0), y = pose.rotation * Vec3(0, 1, 0), z = pose.rotation * Vec3(0, 0, 1);
  EXPECT_NEAR(glm::length(x - Vec3(1, 0, 0)), 0, 1e-5);
  EXPECT_NEAR(glm::length(y - Vec3(0, 0, -1)), 0, 1e-5);
  EXPECT_NEAR(glm::length(z - Vec3(0, 1, 0)), 0, 1e-5);
  // Off to the right and below the axis in the picture is right and down here too.
  const ViewPose q = ViewPose::facing(1.0, 0, 0, {0.2, 0.1});
  const TargetPose moved = targetPoseFromOpenCv(q.rvec.val, q.tvec.val);
  EXPECT_GT(moved.position.x, 0.19f);
  EXPECT_LT(moved.position.y, -0.09f);
}

TEST_F(ImageTrackerTest, FindsEachTargetWithinACentimetreAndADegreeFromHalfAMetreToOneAndAHalf) {
  struct Case {
    const char* target;
    double distance, tilt, yaw;
    ViewEffects effects;
  };
  const ViewEffects plain{};
  const ViewEffects rough{3.0, 0.8, 0.75, 12, false, true};
  const ViewEffects bright{2.0, 0.5, 1.2, -10, false, true};
  const Case cases[] = {
      {"MarkerA3", 0.5, 10, 0, plain},
      {"MarkerA3", 1.0, 25, 10, rough},
      {"MarkerA3", 1.5, 20, -5, bright},
      {"marker04b", 0.5, 15, 5, rough},
      {"marker04b", 1.0, 30, 0, bright},
      {"markerSOL", 0.7, 30, 10, rough},
      {"markerSOL", 1.5, 35, 0, rough},
      {"markerSOLV2", 1.2, 20, -15, plain},
      // The 2 m roll-up fits in the picture from 2 m on.
      {"MarkerBigRollUpv2", 2.2, 5, 5, rough},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " at " + std::to_string(c.distance) + " m, tilt " + std::to_string(c.tilt));
    ImageTracker tracker;
    add(tracker, c.target);
    const ViewPose pose = ViewPose::facing(c.distance, c.tilt, c.yaw, {0.03, -0.02});
    const auto reports = tracker.process(view_.render(target(c.target), pose, k(), kFrame, c.effects));
    const TargetReport* r = find(reports, c.target);
    ASSERT_TRUE(r && r->pose);
    EXPECT_EQ(r->status, TargetStatus::Detected);
    EXPECT_LT(positionError(*r->pose, truth(pose)), 0.01);
    EXPECT_LT(angleError(*r->pose, truth(pose)), 1.0);
  }
}

TEST_F(ImageTrackerTest, FindsTheGreatMajorityOfViewsUpToSixtyDegreesOfTilt) {
  int found = 0, shown = 0;
  for (double tilt = 0; tilt <= 60; tilt += 5) {
    for (double distance : {0.6, 1.0}) {
      ImageTracker tracker;
      add(tracker, "markerSOL");
      const ViewPose pose = ViewPose::facing(distance, tilt, 0);
      const ViewEffects fx{2.0, 0.6, 1, 0, false, true};
      ++shown;
      const auto reports = tracker.process(view_.render(target("markerSOL"), pose, k(), kFrame, fx, 3));
      if (const TargetReport* r = find(reports, "markerSOL"); r && r->pose) ++found;
    }
  }
  EXPECT_GE(found * 10, shown * 8) << found << " of " << shown;
}

TEST_F(ImageTrackerTest, NeverGivesAPoseWithoutThePrintNorForAnotherTarget) {
  ImageTracker tracker;
  for (const char* name : {"MarkerA3", "marker04b", "markerSOL", "markerSOLV2", "MarkerBigRollUpv2"})
    add(tracker, name);
  tracker.setActiveTargets({"MarkerA3", "marker04b", "markerSOL", "MarkerBigRollUpv2"});
  int frames = 0;
  for (int i = 0; i < 30; ++i) {
    const ViewPose pose = ViewPose::facing(0.6 + 0.05 * i, 5.0 * (i % 9), 7.0 * (i % 5) - 14, {0.01 * (i % 7), 0});
    ViewEffects fx{2.0, 0.5, 1, 0, false, false};
    // The floor alone, and every third frame the one print that is not active.
    const bool otherPrint = i % 3 == 0;
    fx.showTarget = otherPrint;
    for (const auto& r : tracker.process(view_.render(target("markerSOLV2"), pose, k(), kFrame, fx, 10 + i))) {
      EXPECT_FALSE(r.pose) << r.name << " in frame " << i;
    }
    ++frames;
  }
  EXPECT_EQ(tracker.detectionFrames(), static_cast<std::uint64_t>(frames));
}

// Coming back into view, where the print is found again depends on how much of it shows.
constexpr TargetStatus kEither = TargetStatus::Limited;

// One frame of a sequence and the status the tracker must give it.
struct Step {
  ViewPose pose;
  ViewEffects effects;
  TargetStatus expected;
};

class Sequence {
 public:
  explicit Sequence(ViewPose start) : pose_(start) {}
  // `n` frames moving by `step` (metres) and turning by `tilt` degrees each.
  void move(int n, cv::Vec3d step, double tilt, TargetStatus expected, ViewEffects fx = {}) {
    for (int i = 0; i < n; ++i) {
      pose_.tvec += step;
      cv::Matx33d r;
      cv::Rodrigues(pose_.rvec, r);
      const double a = tilt * 3.14159265358979323846 / 180.0;
      const cv::Matx33d rx(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
      cv::Rodrigues(r * rx, pose_.rvec);
      steps.push_back({pose_, fx, expected});
    }
  }
  std::vector<Step> steps;

 private:
  ViewPose pose_;
};

TEST_F(ImageTrackerTest, DetectsThenTracksFollowsAMovingPrintAndLosesItOutOfView) {
  ImageTracker tracker;
  add(tracker, "MarkerA3");
  const ViewEffects fx{2.0, 0.6, 1, 0, false, true};
  ViewEffects cover = fx;
  cover.covered = true;
  Sequence s(ViewPose::facing(0.8, 20));
  s.move(1, {0, 0, 0}, 0, TargetStatus::Detected, fx);
  s.move(20, {0.004, 0.002, 0.01}, 1.0, TargetStatus::Tracked, fx);
  s.move(8, {0, 0, 0}, 0, TargetStatus::Tracked, cover);  // a hand over a fifth of it
  s.move(14, {0.06, 0, 0}, 0, kEither, fx);               // leaves to the right, tracked while part shows
  s.move(6, {0.06, 0, 0}, 0, TargetStatus::NoPose, fx);   // out of view
  s.move(20, {-0.06, 0, 0}, 0, kEither, fx);              // comes back: found again on the way
  s.move(5, {0, 0, 0.01}, 0, TargetStatus::Tracked, fx);

  std::map<std::pair<int, int>, int> mismatches;
  int i = 0, posesChecked = 0;
  double worstPosition = 0, worstAngle = 0;
  TargetStatus status = TargetStatus::NoPose;
  std::vector<TargetStatus> changes;
  for (const Step& step : s.steps) {
    const auto reports =
        tracker.process(view_.render(target("MarkerA3"), step.pose, k(), kFrame, step.effects, 100 + i));
    const TargetReport* r = find(reports, "MarkerA3");
    const TargetStatus now = r ? r->status : status;
    if (now != status) changes.push_back(now);
    status = now;
    // Leaving, a frame or two on the edge may still have the print.
    const bool edge = step.expected == TargetStatus::NoPose && i > 0 &&
                      s.steps[static_cast<std::size_t>(i - 1)].expected != TargetStatus::NoPose;
    if (!edge && step.expected != kEither && now != step.expected) {
      ADD_FAILURE() << "frame " << i << ": " << static_cast<int>(now);
    }
    if (r && r->pose) {
      worstPosition = std::max(worstPosition, positionError(*r->pose, truth(step.pose)));
      worstAngle = std::max(worstAngle, angleError(*r->pose, truth(step.pose)));
      ++posesChecked;
    }
    ++i;
  }
  EXPECT_EQ(changes, (std::vector<TargetStatus>{TargetStatus::Detected, TargetStatus::Tracked, TargetStatus::NoPose,
                                                TargetStatus::Detected, TargetStatus::Tracked}));
  EXPECT_GE(posesChecked, 36);
  EXPECT_LT(worstPosition, 0.01);
  EXPECT_LT(worstAngle, 1.0);
  // Full detection ran only while the print was not followed.
  EXPECT_LE(tracker.detectionFrames(), 1u + 26u + 1u);
  EXPECT_GE(tracker.trackingFrames(), 33u);
}

TEST_F(ImageTrackerTest, ExtendedTrackingCarriesThePoseOnTheFloorWhileThePrintIsOutOfView) {
  ImageTracker tracker;
  add(tracker, "markerSOL");
  tracker.setExtendedTracking("markerSOL", true);
  const ViewEffects fx{1.5, 0.5, 1, 0, false, true};
  Sequence s(ViewPose::facing(1.0, 40));
  s.move(1, {0, 0, 0}, 0, TargetStatus::Detected, fx);
  s.move(10, {0, 0, 0}, 0, TargetStatus::Tracked, fx);
  s.move(14, {0.1, 0, 0}, 0, kEither, fx);  // the print leaves the view; the floor stays
  s.move(14, {-0.1, 0, 0}, 0, kEither, fx);
  std::vector<TargetStatus> changes;
  TargetStatus status = TargetStatus::NoPose;
  double worstExtended = 0;
  int extendedFrames = 0, i = 0;
  for (const Step& step : s.steps) {
    const auto reports =
        tracker.process(view_.render(target("markerSOL"), step.pose, k(), kFrame, step.effects, 300 + i));
    const TargetReport* r = find(reports, "markerSOL");
    ASSERT_TRUE(r && r->pose) << "frame " << i;
    if (r->status != status) changes.push_back(r->status);
    status = r->status;
    if (r->status == TargetStatus::ExtendedTracked) {
      ++extendedFrames;
      worstExtended = std::max(worstExtended, positionError(*r->pose, truth(step.pose)));
    }
    ++i;
  }
  EXPECT_EQ(changes, (std::vector<TargetStatus>{TargetStatus::Detected, TargetStatus::Tracked,
                                                TargetStatus::ExtendedTracked, TargetStatus::Tracked}));
  EXPECT_GE(extendedFrames, 8);
  // Carried by the floor, the pose drifts more than the print's own, but stays near.
  EXPECT_LT(worstExtended, 0.05);
  EXPECT_EQ(tracker.detectionFrames(), 1u);
}

TEST_F(ImageTrackerTest, ATargetNoLongerActiveIsLostAndNotLookedFor) {
  ImageTracker tracker;
  add(tracker, "markerSOL");
  const cv::Mat frame = view_.render(target("markerSOL"), ViewPose::facing(0.8, 20), k(), kFrame);
  const auto first = tracker.process(frame);
  ASSERT_TRUE(find(first, "markerSOL") && find(first, "markerSOL")->pose);
  tracker.setActiveTargets({});
  const auto second = tracker.process(frame);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].status, TargetStatus::NoPose);
  EXPECT_FALSE(second[0].pose);
  EXPECT_TRUE(tracker.process(frame).empty());
  tracker.setActiveTargets({"markerSOL"});
  const auto again = tracker.process(frame);
  ASSERT_TRUE(find(again, "markerSOL"));
  EXPECT_EQ(find(again, "markerSOL")->status, TargetStatus::Detected);
}

TEST_F(ImageTrackerTest, APlainImageIsRefusedAsATarget) {
  ImageTracker tracker;
  const std::vector<std::uint8_t> grey(200 * 200, 128);
  EXPECT_FALSE(tracker.addTarget("plain", {0.2f, 0.2f}, 200, 200, grey.data()));
  EXPECT_FALSE(tracker.hasTarget("plain"));
}

}  // namespace
}  // namespace dolvik::vision::test
