/*
 * Draws grey pictures of a flat print on a textured floor as a pinhole camera at a given pose
 * would see them, and measures how far one pose is from another. A pose's rotation and translation
 * become one homography for the floor and one for the print, so both lie in the same plane with
 * the same centre. The floor is drawn once at construction and only read by rendering, which lays
 * the print over it, then the cover, then blur, light and noise. The target looked up by name is a
 * reference into the caller's list, which must outlive it.
 */
#include "vision/synthetic_view.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace dolvik::vision::test {

namespace {

double rad(double deg) { return deg * std::numbers::pi / 180.0; }

// The homography from a plane's pixels (w × h pixels spanning sx × sy metres, centred on the
// plane's origin) to the picture.
cv::Matx33d planeToPicture(const ViewPose& pose, const CameraIntrinsics& k, int w, int h, double sx, double sy) {
  cv::Matx33d r;
  cv::Rodrigues(pose.rvec, r);
  const cv::Matx33d kk(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  // Points of the plane have z = 0, so the rotation's third column drops out and the translation
  // takes its place.
  const cv::Matx33d rt(r(0, 0), r(0, 1), pose.tvec[0], r(1, 0), r(1, 1), pose.tvec[1], r(2, 0), r(2, 1), pose.tvec[2]);
  // Pixels to metres about the centre: column 0 lands at -sx/2 and column w at +sx/2.
  const cv::Matx33d s(sx / w, 0, -sx / 2, 0, sy / h, -sy / 2, 0, 0, 1);
  return kk * rt * s;
}

}  // namespace

ViewPose ViewPose::facing(double distance, double tiltDegrees, double yawDegrees, cv::Vec2d offset) {
  const double a = rad(tiltDegrees), b = rad(yawDegrees);
  const cv::Matx33d rx(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
  const cv::Matx33d ry(std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b));
  ViewPose p;
  // Tilt is applied first, then yaw about the camera's vertical axis; swapping the factors changes
  // every view that has both.
  cv::Rodrigues(ry * rx, p.rvec);
  p.tvec = {offset[0], offset[1], distance};
  return p;
}

SyntheticView::SyntheticView(std::uint32_t seed, double floorMetres) : floorMetres_(floorMetres) {
  const int side = 1536;
  cv::RNG rng(seed);
  floor_ = cv::Mat(side, side, CV_8UC1, cv::Scalar(128));
  // Soft blobs and strokes: corners enough to follow the floor, nothing like the prints.
  for (int i = 0; i < 900; ++i) {
    const cv::Point c(rng.uniform(0, side), rng.uniform(0, side));
    const int grey = rng.uniform(30, 225);
    // One shape in three is a stroke: 300 strokes and 600 ellipses.
    if (i % 3 == 0) {
      cv::line(floor_, c, c + cv::Point(rng.uniform(-60, 60), rng.uniform(-60, 60)), grey, rng.uniform(2, 6),
               cv::LINE_AA);
    } else {
      cv::ellipse(floor_, c, cv::Size(rng.uniform(3, 28), rng.uniform(3, 28)), rng.uniform(0, 180), 0, 360, grey,
                  cv::FILLED, cv::LINE_AA);
    }
  }
  cv::GaussianBlur(floor_, floor_, cv::Size(0, 0), 1.2);
}

cv::Mat SyntheticView::render(const TrackingImage& target, const ViewPose& pose, const CameraIntrinsics& k,
                              cv::Size size, const ViewEffects& fx, std::uint32_t noiseSeed) const {
  cv::Mat picture;
  const cv::Matx33d hf = planeToPicture(pose, k, floor_.cols, floor_.rows, floorMetres_, floorMetres_);
  cv::warpPerspective(floor_, picture, hf, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(90));
  // Wraps the target's pixels without copying, so they must stay alive and hold width × height
  // bytes; the print is only read.
  const cv::Mat print(target.height, target.width, CV_8UC1, const_cast<std::uint8_t*>(target.grey.data()));
  const cv::Matx33d ht = planeToPicture(pose, k, target.width, target.height, target.size.x, target.size.y);
  if (fx.showTarget) {
    cv::Mat warped, mask;
    cv::warpPerspective(print, warped, ht, size, cv::INTER_AREA, cv::BORDER_CONSTANT, 0);
    // Nearest-neighbour keeps the mask at 0 or 255, and without it the warp's black border would
    // wipe out the floor.
    cv::warpPerspective(cv::Mat(print.size(), CV_8UC1, cv::Scalar(255)), mask, ht, size, cv::INTER_NEAREST,
                        cv::BORDER_CONSTANT, 0);
    // Paper reflects less than the screen's white.
    warped.convertTo(warped, CV_8U, 0.9, 10);
    warped.copyTo(picture, mask);
  }
  if (fx.covered) {
    // A skin-toned patch over the print's lower right corner.
    std::vector<cv::Point2f> at;
    const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
    // Set in print pixels, so the patch follows the pose; it hides 0.45 × 0.4 = 18% of the print
    // and runs past its edges.
    cv::perspectiveTransform(
        std::vector<cv::Point2f>{
            {0.55f * w, 0.6f * h}, {1.1f * w, 0.6f * h}, {1.1f * w, 1.2f * h}, {0.55f * w, 1.2f * h}},
        at, cv::Mat(ht));
    std::vector<cv::Point> poly(at.begin(), at.end());
    cv::fillConvexPoly(picture, poly, cv::Scalar(170), cv::LINE_AA);
  }
  if (fx.blur > 0) cv::GaussianBlur(picture, picture, cv::Size(0, 0), fx.blur);
  cv::Mat f;
  // Floats keep values beyond 0 to 255 until the noise is added; the last conversion clamps them,
  // so 240 × 1.2 - 10 = 278 ends as 255.
  picture.convertTo(f, CV_32F, fx.gain, fx.offset);
  if (fx.noise > 0) {
    cv::Mat n(size, CV_32F);
    cv::RNG rng(noiseSeed);
    rng.fill(n, cv::RNG::NORMAL, 0, fx.noise);
    f += n;
  }
  f.convertTo(picture, CV_8U);
  return picture;
}

std::vector<TrackingImage> datasetTargets() {
  const std::string file = std::string(DOLVIK_SOURCE_DIR) + "/assets/StreamingAssets/Markers/Dolvik.dat";
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parseTrackingData(bytes, file);
}

const TrackingImage& datasetTarget(const std::vector<TrackingImage>& all, const std::string& name) {
  for (const auto& t : all) {
    if (t.name == name) return t;
  }
  throw std::runtime_error("no target " + name);
}

double positionError(const TargetPose& a, const TargetPose& b) { return glm::length(a.position - b.position); }

double angleError(const TargetPose& a, const TargetPose& b) {
  // A quaternion and its negative are the same rotation, hence the absolute value; the cap keeps
  // rounding above 1 from making acos return NaN.
  const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a.rotation), glm::normalize(b.rotation))));
  // The dot product is the cosine of half the angle, so 0.5 gives 120 degrees.
  return 2.0 * std::acos(static_cast<double>(d)) * 180.0 / std::numbers::pi;
}

}  // namespace dolvik::vision::test
