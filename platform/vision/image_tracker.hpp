#pragma once
// Finds printed image targets in camera frames and follows them, one frame at a time, on
// whichever thread calls it (the tracking worker, a test, a benchmark).
//
// Each target's features (ORB) and the corners it is followed by are computed once, when it
// is added. A target that is not being followed is looked for by full detection: the frame's
// ORB features matched against the target's, a homography by RANSAC, checked for a plausible
// shape. Once found it is followed from frame to frame by optical flow on its corners, each
// frame's homography refined against the target image itself so that the pose does not drift,
// and full detection does not run for it again until it is lost. The pose comes from solvePnP
// on the target's printed size and the camera's intrinsics.
//
// With extended tracking on, points of the surface around the target (assumed to lie in the
// target's plane, as the floor round a floor marker does) are followed as well; when the
// target leaves the view or is covered, they carry its pose.
//
//   ImageTracker tracker;
//   tracker.addTarget("MarkerA3", {0.297f, 0.420f}, greyImage);
//   for (const TargetReport& r : tracker.process(frame)) use(r.name, r.status, r.pose);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/tracking.hpp"

namespace cv {
class Mat;
}

namespace dolvik::vision {

// A pinhole camera, in pixels of the frames it takes.
struct CameraIntrinsics {
  double fx = 0, fy = 0, cx = 0, cy = 0;
  // An uncalibrated camera of that vertical field of view, its centre in the middle.
  static CameraIntrinsics fromVerticalFov(int width, int height, double degrees);
};

struct TargetReport {
  std::string name;
  TargetStatus status = TargetStatus::NoPose;
  std::optional<TargetPose> pose;  // with detected, tracked and extended-tracked
  int points = 0;                  // the correspondences the pose rests on
};

struct ImageTrackerOptions {
  int frameFeatures = 700;   // ORB features looked for in a frame during detection
  int targetFeatures = 800;  // ORB features of a target image
  int trackCorners = 160;    // corners of a target image followed by optical flow
  int minDetectInliers = 15;
  int minTrackInliers = 12;
  int minExtendedPoints = 16;
  // Targets followed at once; while that many are followed no detection runs for the others.
  int maxSimultaneous = 1;
  // The field of view assumed until intrinsics are set (that of the AR camera of the scene).
  double verticalFovDegrees = 60;
};

class ImageTracker {
 public:
  explicit ImageTracker(ImageTrackerOptions options = {});
  ~ImageTracker();
  ImageTracker(const ImageTracker&) = delete;
  ImageTracker& operator=(const ImageTracker&) = delete;

  // Adds a target, or replaces the one of that name: 8-bit grey pixels, rows from the top,
  // printed at `size` (metres). Its features are computed here. False when the image has too
  // little texture to be found.
  bool addTarget(const std::string& name, Vec2 size, int width, int height, const std::uint8_t* grey);
  void removeTarget(const std::string& name);
  [[nodiscard]] bool hasTarget(const std::string& name) const;
  // Only targets whose names are given are looked for (all added targets by default).
  void setActiveTargets(const std::vector<std::string>& names);
  void setExtendedTracking(const std::string& name, bool on);

  // Calibrated intrinsics, for frames of the size they were measured at; frames of another
  // size scale them. Without them the field of view of the options is assumed.
  void setIntrinsics(const CameraIntrinsics& k, int width, int height);
  [[nodiscard]] CameraIntrinsics intrinsicsFor(int width, int height) const;

  // One frame (8-bit grey, CV_8UC1): a report for every active target whose status changed
  // or which has a pose in this frame.
  std::vector<TargetReport> process(const cv::Mat& grey);
  // Every target lost: the next frame starts from detection.
  void reset();

  // How many frames ran full detection, and how many followed a target without it.
  [[nodiscard]] std::uint64_t detectionFrames() const { return detectionFrames_; }
  [[nodiscard]] std::uint64_t trackingFrames() const { return trackingFrames_; }

 private:
  struct Target;
  struct Frame;
  bool track(Target& t, Frame& f, TargetReport& report);
  bool detect(Target& t, Frame& f, TargetReport& report);
  void computeFrameFeatures(Frame& f);

  ImageTrackerOptions options_;
  std::vector<std::unique_ptr<Target>> targets_;
  std::optional<std::vector<std::string>> active_;
  std::optional<CameraIntrinsics> intrinsics_;
  int intrinsicsWidth_ = 0;
  int intrinsicsHeight_ = 0;
  std::unique_ptr<Frame> previous_;
  std::uint64_t detectionFrames_ = 0;
  std::uint64_t trackingFrames_ = 0;
};

// The pose of a target's frame in the camera's (the engine's convention: x right, y up, z
// forward for the camera; x along the printed width, z up the printed height, y out of the
// face for the target), from OpenCV's rotation vector and translation of the target plane
// (x right, y down the image, z into the print) in the camera (x right, y down, z forward).
TargetPose targetPoseFromOpenCv(const double rvec[3], const double tvec[3]);

}  // namespace dolvik::vision
