// The image tracker at 640 x 480 on one core: following a found print from frame to frame,
// full detection (with the print, and over frames without any), and the accuracy on synthetic
// views (position and angle errors from 0.5 to 1.5 m, the share found up to 60 degrees of
// tilt, poses given for frames without a print) as counters.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "platform/vision/image_tracker.hpp"
#include "vision/synthetic_view.hpp"

namespace {

using namespace dolvik;
using namespace dolvik::vision;
using namespace dolvik::vision::test;

const cv::Size kFrame(640, 480);
const char* const kTargets[] = {"MarkerA3", "marker04b", "markerSOL", "markerSOLV2", "MarkerBigRollUpv2"};

const std::vector<TrackingImage>& targets() {
  static const std::vector<TrackingImage> all = datasetTargets();
  return all;
}

CameraIntrinsics intrinsics() { return CameraIntrinsics::fromVerticalFov(kFrame.width, kFrame.height, 60); }

void addAll(ImageTracker& t) {
  for (const auto& i : targets()) t.addTarget(i.name, i.size, i.width, i.height, i.grey.data());
}

const ViewEffects kCamera{2.0, 0.6, 0.9, 8, false, true};

// A print swaying slowly in front of the camera, forth then back so that the frames loop
// without a jump.
std::vector<cv::Mat> swaying(const std::string& name, double distance) {
  SyntheticView view;
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 60; ++i) {
    const int j = i < 30 ? i : 59 - i;
    frames.push_back(view.render(datasetTarget(targets(), name), ViewPose::facing(distance, 25 + 0.3 * j, 0.2 * j, {0.004 * j, 0}),
                                 intrinsics(), kFrame, kCamera, static_cast<std::uint32_t>(i)));
  }
  return frames;
}

void BM_TrackFoundTarget(benchmark::State& state) {
  cv::setNumThreads(1);
  const std::string name = kTargets[state.range(0)];
  const auto frames = swaying(name, 0.9);
  ImageTracker tracker;
  addAll(tracker);
  tracker.process(frames[0]);
  std::size_t i = 1;
  const auto detectionsBefore = tracker.detectionFrames();
  int lost = 0;
  for (auto _ : state) {
    const auto reports = tracker.process(frames[i]);
    for (const auto& r : reports) lost += r.pose ? 0 : 1;
    i = (i + 1) % frames.size();
  }
  state.SetLabel(name);
  state.counters["detections"] = static_cast<double>(tracker.detectionFrames() - detectionsBefore);
  state.counters["lost"] = lost;
}
BENCHMARK(BM_TrackFoundTarget)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_TrackFoundTargetExtended(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto frames = swaying("markerSOL", 0.9);
  ImageTracker tracker;
  addAll(tracker);
  tracker.setExtendedTracking("markerSOL", true);
  tracker.process(frames[0]);
  std::size_t i = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tracker.process(frames[i]));
    i = (i + 1) % frames.size();
  }
}
BENCHMARK(BM_TrackFoundTargetExtended)->Unit(benchmark::kMillisecond);

// Full detection of one print among the five targets (the last one looked for: the worst case).
void BM_FullDetection(benchmark::State& state) {
  cv::setNumThreads(1);
  SyntheticView view;
  const cv::Mat frame = view.render(datasetTarget(targets(), "MarkerBigRollUpv2"), ViewPose::facing(1.8, 20), intrinsics(),
                                    kFrame, kCamera);
  ImageTracker tracker;
  addAll(tracker);
  int found = 0;
  for (auto _ : state) {
    tracker.reset();
    for (const auto& r : tracker.process(frame)) found += r.pose ? 1 : 0;
  }
  state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullDetection)->Unit(benchmark::kMillisecond);

// Full detection over frames without a print: every target looked for, none found.
void BM_FullDetectionNothingThere(benchmark::State& state) {
  cv::setNumThreads(1);
  SyntheticView view(11);
  ViewEffects fx = kCamera;
  fx.showTarget = false;
  const cv::Mat frame = view.render(targets().front(), ViewPose::facing(1.0, 30), intrinsics(), kFrame, fx);
  ImageTracker tracker;
  addAll(tracker);
  int poses = 0;
  for (auto _ : state) {
    for (const auto& r : tracker.process(frame)) poses += r.pose ? 1 : 0;
  }
  state.counters["falsePoses"] = poses;
}
BENCHMARK(BM_FullDetectionNothingThere)->Unit(benchmark::kMillisecond);

// Accuracy of the first pose of a print, over distances, tilts, turns and camera effects.
void BM_Accuracy(benchmark::State& state) {
  cv::setNumThreads(1);
  SyntheticView view;
  const ViewEffects effects[] = {{0, 0, 1, 0, false, true}, {3, 0.8, 0.7, 15, false, true}, {2, 0.5, 1.25, -12, false, true}};
  double sumPosition = 0, maxPosition = 0, sumAngle = 0, maxAngle = 0;
  int views = 0, found = 0;
  for (auto _ : state) {
    sumPosition = maxPosition = sumAngle = maxAngle = 0;
    views = found = 0;
    for (const char* name : kTargets) {
      for (double distance : {0.5, 0.75, 1.0, 1.25, 1.5}) {
        for (double tilt : {0.0, 20.0, 40.0}) {
          for (std::size_t e = 0; e < 3; ++e) {
            ImageTracker tracker;
            const auto& t = datasetTarget(targets(), name);
            tracker.addTarget(t.name, t.size, t.width, t.height, t.grey.data());
            const ViewPose pose = ViewPose::facing(distance, tilt, 10.0 * static_cast<double>(e) - 10, {0.02, -0.03});
            ++views;
            for (const auto& r : tracker.process(view.render(t, pose, intrinsics(), kFrame, effects[e], views))) {
              if (!r.pose) continue;
              ++found;
              const TargetPose truth = targetPoseFromOpenCv(pose.rvec.val, pose.tvec.val);
              const double p = positionError(*r.pose, truth), a = angleError(*r.pose, truth);
              sumPosition += p;
              sumAngle += a;
              maxPosition = std::max(maxPosition, p);
              maxAngle = std::max(maxAngle, a);
            }
          }
        }
      }
    }
  }
  state.counters["views"] = views;
  state.counters["found%"] = 100.0 * found / views;
  state.counters["meanCm"] = found ? 100.0 * sumPosition / found : 0;
  state.counters["maxCm"] = 100.0 * maxPosition;
  state.counters["meanDeg"] = found ? sumAngle / found : 0;
  state.counters["maxDeg"] = maxAngle;
}
BENCHMARK(BM_Accuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

// The share of views found from 0 to 60 degrees of tilt, and poses given over frames without
// any print (the floor alone and other scenes), all five targets looked for.
void BM_FoundByTiltAndFalsePoses(benchmark::State& state) {
  cv::setNumThreads(1);
  const ViewEffects fx{2, 0.6, 1, 0, false, true};
  int views = 0, found = 0, empty = 0, falsePoses = 0;
  for (auto _ : state) {
    views = found = empty = falsePoses = 0;
    SyntheticView view;
    for (const char* name : kTargets) {
      for (double tilt = 0; tilt <= 60; tilt += 10) {
        for (double distance : {0.6, 1.0}) {
          ImageTracker tracker;
          const auto& t = datasetTarget(targets(), name);
          tracker.addTarget(t.name, t.size, t.width, t.height, t.grey.data());
          ++views;
          for (const auto& r : tracker.process(view.render(t, ViewPose::facing(distance, tilt), intrinsics(), kFrame, fx, views))) {
            found += r.pose ? 1 : 0;
          }
        }
      }
    }
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      SyntheticView other(100 + seed);
      ImageTracker tracker;
      addAll(tracker);
      ViewEffects none = fx;
      none.showTarget = false;
      for (int i = 0; i < 10; ++i) {
        ++empty;
        const ViewPose pose = ViewPose::facing(0.5 + 0.1 * i, 6.0 * i, 0);
        for (const auto& r : tracker.process(other.render(targets().front(), pose, intrinsics(), kFrame, none, seed * 10 + i))) {
          falsePoses += r.pose ? 1 : 0;
        }
      }
    }
  }
  state.counters["views"] = views;
  state.counters["found%"] = 100.0 * found / views;
  state.counters["emptyFrames"] = empty;
  state.counters["falsePoses"] = falsePoses;
}
BENCHMARK(BM_FoundByTiltAndFalsePoses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
