#pragma once
// Camera pictures of a printed target made at test time: the target lying in a textured plane
// (a floor of random blobs and strokes), seen by a pinhole camera from a known pose, with
// noise, blur, a change of light and an optional cover over part of the print.

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "platform/services/tracking_data.hpp"
#include "platform/vision/image_tracker.hpp"

namespace dolvik::vision::test {

// The target's pose in the camera, as OpenCV numbers it (plane x right, y down, z into the
// print; camera x right, y down, z forward).
struct ViewPose {
  cv::Vec3d rvec{0, 0, 0};
  cv::Vec3d tvec{0, 0, 1};
  // Facing the camera at `distance`, turned about the print's horizontal axis by `tilt`
  // degrees and about its vertical axis by `yaw`, its centre `offset` (metres) off the axis.
  static ViewPose facing(double distance, double tiltDegrees = 0, double yawDegrees = 0, cv::Vec2d offset = {0, 0});
};

struct ViewEffects {
  double noise = 0;  // standard deviation, grey levels
  double blur = 0;   // Gaussian sigma, pixels
  double gain = 1;   // light: picture = gain * scene + offset
  double offset = 0;
  bool covered = false;    // a hand-like patch over a corner of the print (a fifth of it)
  bool showTarget = true;  // false: the floor alone, no print on it
};

class SyntheticView {
 public:
  // The floor's texture is drawn from `seed`; it spans `floorMetres` on each side round the print.
  explicit SyntheticView(std::uint32_t seed = 7, double floorMetres = 6.0);

  cv::Mat render(const TrackingImage& target, const ViewPose& pose, const CameraIntrinsics& k, cv::Size size,
                 const ViewEffects& effects = {}, std::uint32_t noiseSeed = 1) const;

 private:
  cv::Mat floor_;
  double floorMetres_;
};

// The Dolvik dataset's targets, read from the committed tracking data.
std::vector<TrackingImage> datasetTargets();
const TrackingImage& datasetTarget(const std::vector<TrackingImage>& all, const std::string& name);

// Distance between positions (metres) and angle between rotations (degrees).
double positionError(const TargetPose& a, const TargetPose& b);
double angleError(const TargetPose& a, const TargetPose& b);

}  // namespace dolvik::vision::test
