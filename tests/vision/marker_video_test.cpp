// The whole app, headless, filming a video file made here through the desktop camera source:
// in the marker view of the main scene the marker target's object stands where the print is
// in each picture, and follows it as it slides across the floor, and the stove's base with it.

#include <gtest/gtest.h>

#include <chrono>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <thread>

#include "app/app_types.hpp"
#include "app/staging/image_target_trackable_event_handler_dolvik.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "host/camera_source.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"
#include "platform/services/tracking_components.hpp"
#include "platform/vision/vision_tracking.hpp"
#include "support/test_app.hpp"
#include "vision/synthetic_view.hpp"

namespace dolvik::vision::test {
namespace {

constexpr int kStill = 12;  // pictures of the print at rest, to be found in
constexpr int kSlide = 48;  // pictures of it sliding to the right
constexpr double kFps = 30;

ViewPose poseAt(int picture) {
  const int moving = std::max(0, picture - kStill);
  // A print on the floor seen from 1.1 m, 50 degrees down; it slides 24 cm to the right.
  return ViewPose::facing(1.1, 50, 0, {-0.12 + 0.24 * moving / kSlide, 0.05});
}

TEST(MarkerVideo, TheMarkerTargetFollowsThePrintFilmedInTheMarkerView) {
  dolvik::test::TempDir dir;
  const auto all = datasetTargets();
  const TrackingImage& sol = datasetTarget(all, "markerSOL");
  const CameraIntrinsics k = CameraIntrinsics::fromVerticalFov(640, 480, 60);
  const std::filesystem::path video = dir.path() / "marker.avi";
  {
    SyntheticView view;
    cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFps, cv::Size(640, 480));
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < kStill + kSlide; ++i) {
      cv::Mat grey =
          view.render(sol, poseAt(i), k, {640, 480}, {1.5, 0.5, 1, 0, false, true}, static_cast<std::uint32_t>(i));
      cv::Mat bgr;
      cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
      writer.write(bgr);
    }
  }

  TypeRegistry reg;
  app::registerAllTypes(reg);
  HeadlessPlatform::Options o;
  o.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  o.dataDir = dir.path() / "data";
  HeadlessPlatform platform(reg, o);
  Engine& engine = platform.engine();
  engine.services().provide<TextLookup>(std::shared_ptr<TextLookup>());
  VisionTrackingOptions v;
  v.streamingAssets = o.assetsDir / "StreamingAssets";
  v.feed = std::make_shared<host::CameraSource>(video.string());
  auto sdk = installVisionTracking(engine, v);

  engine.loadScene(app::SceneManagerCatalogueAR::kMainScene);
  platform.wait(1.1);
  auto* hub = singletonOf<app::SceneManagerCatalogueAR>(engine);
  ASSERT_NE(hub, nullptr);
  hub->ViewAR();

  SceneObject* marker = engine.find("markerSOL");
  ASSERT_NE(marker, nullptr);
  auto* target = marker->getComponent<MarkerTarget>();
  SceneObject* camera = engine.find("GyroRig/ARCamera");
  SceneObject* socle = engine.find("World/SolOmbre/Socle");
  SceneObject* group = engine.find("markerSOL/GroupLoadObject");
  ASSERT_TRUE(target && camera && socle && group);

  // The app runs at its own pace while the video plays in real time: a little over two
  // passes of it.
  std::vector<Vec3> seen;  // the target's position in the camera, while it has a pose
  bool tracked = false;
  float socleApart = 0;  // the farthest the stove's base stood from the print
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
  while (std::chrono::steady_clock::now() < until) {
    platform.frame();
    if (target->status() == TargetStatus::Tracked) {
      tracked = true;
      seen.push_back(camera->inverseTransformPoint(marker->position()));
      // The marker handler put the stove's base on the print: it moves with it.
      EXPECT_EQ(socle->parent(), group);
      socleApart = std::max(socleApart, glm::length(socle->position() - marker->position()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  ASSERT_TRUE(tracked);
  ASSERT_GT(seen.size(), 20u);
  // Every place it stood is a place the print was, within a centimetre and a half (the video
  // is JPEG-compressed), and it went from one end of the slide to the other.
  float leftmost = 1e9f, rightmost = -1e9f;
  for (const Vec3& p : seen) {
    double nearest = 1e9;
    for (int i = 0; i < kStill + kSlide; ++i) {
      const ViewPose q = poseAt(i);
      nearest = std::min(nearest, positionError({p, {}}, targetPoseFromOpenCv(q.rvec.val, q.tvec.val)));
    }
    EXPECT_LT(nearest, 0.015) << p.x << " " << p.y << " " << p.z;
    leftmost = std::min(leftmost, p.x);
    rightmost = std::max(rightmost, p.x);
  }
  EXPECT_LT(leftmost, -0.09f);
  EXPECT_GT(rightmost, 0.09f);
  EXPECT_GT(sdk->resultsTaken(), 20u);
  EXPECT_LT(socleApart, 0.001f);
  EXPECT_TRUE(app::ImageTargetTrackableEventHandlerDolvik::isBeingTracked(engine));
  EXPECT_TRUE(engine.diagnostics().lines().empty()) << engine.diagnostics().lines().front();
}

}  // namespace
}  // namespace dolvik::vision::test
