#include "platform/vision/image_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace dolvik::vision {

namespace {

constexpr int kFlowLevels = 3;
const cv::Size kFlowWindow(21, 21);
const cv::Size kRefineWindow(15, 15);
// Forward-backward disagreement beyond which a flowed point is dropped, pixels.
constexpr float kMaxFlowError = 1.0f;
// Background points kept around a target while extended tracking is on.
constexpr int kBackgroundPoints = 120;

bool inside(const cv::Point2f& p, const cv::Size& s, float margin) {
  return p.x >= margin && p.y >= margin && p.x < static_cast<float>(s.width) - margin &&
         p.y < static_cast<float>(s.height) - margin;
}

cv::Point2f apply(const cv::Matx33d& h, const cv::Point2f& p) {
  const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
  if (std::fabs(v[2]) < 1e-12) return {-1e6f, -1e6f};
  return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// A homography that maps the target's rectangle to a convex, unmirrored, not absurdly thin
// quadrilateral of some size: what a flat print seen from its front can look like.
bool plausible(const cv::Matx33d& h, const cv::Size& target) {
  const float w = static_cast<float>(target.width), ht = static_cast<float>(target.height);
  std::vector<cv::Point2f> quad{apply(h, {0, 0}), apply(h, {w, 0}), apply(h, {w, ht}), apply(h, {0, ht})};
  for (const auto& p : quad) {
    if (std::fabs(p.x) > 1e5f || std::fabs(p.y) > 1e5f) return false;
  }
  if (!cv::isContourConvex(quad)) return false;
  // Clockwise in image coordinates (y down) as the target's own corners are: not seen from
  // behind.
  const double area = cv::contourArea(quad, true);
  if (area < 24.0 * 24.0) return false;
  double shortest = 1e18, longest = 0;
  for (int i = 0; i < 4; ++i) {
    const double side = cv::norm(quad[static_cast<std::size_t>((i + 1) % 4)] - quad[static_cast<std::size_t>(i)]);
    shortest = std::min(shortest, side);
    longest = std::max(longest, side);
  }
  return shortest > 8 && longest / shortest < 12;
}

}  // namespace

CameraIntrinsics CameraIntrinsics::fromVerticalFov(int width, int height, double degrees) {
  CameraIntrinsics k;
  const double f = 0.5 * height / std::tan(0.5 * degrees * std::numbers::pi / 180.0);
  k.fx = k.fy = f;
  k.cx = 0.5 * width;
  k.cy = 0.5 * height;
  return k;
}

TargetPose targetPoseFromOpenCv(const double rvec[3], const double tvec[3]) {
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(rvec[0], rvec[1], rvec[2]), r);
  // The camera's y points down in OpenCV and up here; the target's axes are the plane's x,
  // the plane's -z (out of the face) and -y (up the print).
  const cv::Matx33d c(1, 0, 0, 0, -1, 0, 0, 0, 1);
  const cv::Matx33d m(1, 0, 0, 0, 0, -1, 0, -1, 0);
  const cv::Matx33d e = c * r * m.t();
  Mat4 rot(1.0f);
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) rot[col][row] = static_cast<float>(e(row, col));
  }
  TargetPose pose;
  pose.rotation = glm::normalize(glm::quat_cast(rot));
  pose.position = {static_cast<float>(tvec[0]), static_cast<float>(-tvec[1]), static_cast<float>(tvec[2])};
  return pose;
}

// ---------------------------------------------------------------- state

struct ImageTracker::Target {
  std::string name;
  Vec2 size{0, 0};
  cv::Mat image;  // grey
  std::vector<cv::KeyPoint> keys;
  cv::Mat descriptors;
  std::vector<cv::Point2f> corners;  // in image pixels, followed by optical flow
  bool extended = false;

  enum class Mode { Lost, Tracking, Extended };
  Mode mode = Mode::Lost;
  cv::Matx33d homography = cv::Matx33d::eye();  // target image pixels to frame pixels
  cv::Vec3d rvec{0, 0, 0}, tvec{0, 0, 0};
  // Points of the surface around the target, in target image pixels (outside the image), and
  // where they were in the last frame.
  std::vector<cv::Point2f> backgroundPlane, backgroundImage;
  TargetStatus status = TargetStatus::NoPose;

  [[nodiscard]] cv::Point3f planePoint(const cv::Point2f& p) const {
    return {(p.x / static_cast<float>(image.cols) - 0.5f) * size.x,
            (p.y / static_cast<float>(image.rows) - 0.5f) * size.y, 0.0f};
  }
  void lose() {
    mode = Mode::Lost;
    backgroundPlane.clear();
    backgroundImage.clear();
  }
};

struct ImageTracker::Frame {
  cv::Mat grey;
  std::vector<cv::Mat> pyramid;
  bool featuresDone = false;
  std::vector<cv::KeyPoint> keys;
  cv::Mat descriptors;
};

ImageTracker::ImageTracker(ImageTrackerOptions options) : options_(options) {}
ImageTracker::~ImageTracker() = default;

bool ImageTracker::addTarget(const std::string& name, Vec2 size, int width, int height, const std::uint8_t* grey) {
  removeTarget(name);
  auto t = std::make_unique<Target>();
  t->name = name;
  t->size = size;
  t->image = cv::Mat(height, width, CV_8UC1, const_cast<std::uint8_t*>(grey)).clone();
  // ORB is not made for foreshortening: besides the print seen square on, it is described as
  // seen tilted back and turned aside, each feature kept where it lies on the print.
  auto orb = cv::ORB::create(options_.targetFeatures, 1.2f, 8, 15, 0, 2, cv::ORB::HARRIS_SCORE, 15, 12);
  orb->detectAndCompute(t->image, cv::noArray(), t->keys, t->descriptors);
  const double squash = std::cos(55.0 * std::numbers::pi / 180.0);
  for (const cv::Matx23d& a : {cv::Matx23d(1, 0, 0, 0, squash, 0), cv::Matx23d(squash, 0, 0, 0, 1, 0)}) {
    cv::Mat view;
    const cv::Size seen(static_cast<int>(std::lround(width * a(0, 0))),
                        static_cast<int>(std::lround(height * a(1, 1))));
    cv::warpAffine(t->image, view, cv::Mat(a), seen, cv::INTER_AREA);
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    auto few = cv::ORB::create(options_.targetFeatures / 2, 1.2f, 8, 15, 0, 2, cv::ORB::HARRIS_SCORE, 15, 12);
    few->detectAndCompute(view, cv::noArray(), keys, descriptors);
    for (auto& k : keys) k.pt = {static_cast<float>(k.pt.x / a(0, 0)), static_cast<float>(k.pt.y / a(1, 1))};
    t->keys.insert(t->keys.end(), keys.begin(), keys.end());
    if (!descriptors.empty()) t->descriptors.push_back(descriptors);
  }
  // Corners away from the image's edge, whose flow windows lie on the print.
  cv::Mat mask = cv::Mat::zeros(t->image.size(), CV_8UC1);
  const int margin = 8;
  if (width > 2 * margin && height > 2 * margin) {
    mask(cv::Rect(margin, margin, width - 2 * margin, height - 2 * margin)).setTo(255);
  }
  cv::goodFeaturesToTrack(t->image, t->corners, options_.trackCorners, 0.02, std::max(4.0, width / 40.0), mask, 5);
  if (!t->corners.empty()) {
    cv::cornerSubPix(t->image, t->corners, cv::Size(3, 3), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, 0.03));
  }
  const bool usable = static_cast<int>(t->keys.size()) >= options_.minDetectInliers * 2 &&
                      static_cast<int>(t->corners.size()) >= options_.minTrackInliers * 2;
  if (usable) targets_.push_back(std::move(t));
  return usable;
}

void ImageTracker::removeTarget(const std::string& name) {
  std::erase_if(targets_, [&name](const auto& t) { return t->name == name; });
}

bool ImageTracker::hasTarget(const std::string& name) const {
  return std::any_of(targets_.begin(), targets_.end(), [&name](const auto& t) { return t->name == name; });
}

void ImageTracker::setActiveTargets(const std::vector<std::string>& names) { active_ = names; }

void ImageTracker::setExtendedTracking(const std::string& name, bool on) {
  for (auto& t : targets_) {
    if (t->name != name) continue;
    t->extended = on;
    if (!on) {
      t->backgroundPlane.clear();
      t->backgroundImage.clear();
      if (t->mode == Target::Mode::Extended) t->mode = Target::Mode::Lost;
    }
  }
}

void ImageTracker::setIntrinsics(const CameraIntrinsics& k, int width, int height) {
  intrinsics_ = k;
  intrinsicsWidth_ = width;
  intrinsicsHeight_ = height;
}

CameraIntrinsics ImageTracker::intrinsicsFor(int width, int height) const {
  if (!intrinsics_ || intrinsicsWidth_ <= 0 || intrinsicsHeight_ <= 0) {
    return CameraIntrinsics::fromVerticalFov(width, height, options_.verticalFovDegrees);
  }
  const double sx = static_cast<double>(width) / intrinsicsWidth_, sy = static_cast<double>(height) / intrinsicsHeight_;
  return {intrinsics_->fx * sx, intrinsics_->fy * sy, intrinsics_->cx * sx, intrinsics_->cy * sy};
}

void ImageTracker::reset() {
  for (auto& t : targets_) {
    t->lose();
    t->status = TargetStatus::NoPose;
  }
  previous_.reset();
}

void ImageTracker::computeFrameFeatures(Frame& f) {
  if (f.featuresDone) return;
  f.featuresDone = true;
  auto orb = cv::ORB::create(options_.frameFeatures, 1.2f, 8, 15, 0, 2, cv::ORB::HARRIS_SCORE, 15, 12);
  orb->detectAndCompute(f.grey, cv::noArray(), f.keys, f.descriptors);
}

namespace {

struct Refined {
  cv::Matx33d homography;
  std::vector<cv::Point2f> plane, image;  // the inliers
  double correlation = 0;
};

// Aligns the target image, warped into the frame by `h`, with the frame itself: the corners'
// positions found by optical flow between the two are free of the drift that flow from frame
// to frame gathers. Empty when too few corners agree.
std::optional<Refined> refine(const cv::Mat& target, const std::vector<cv::Point2f>& corners, const cv::Matx33d& h,
                              const cv::Mat& frame, int minInliers, bool wantCorrelation) {
  const cv::Size fs = frame.size();
  const float w = static_cast<float>(target.cols), ht = static_cast<float>(target.rows);
  std::vector<cv::Point2f> quad{apply(h, {0, 0}), apply(h, {w, 0}), apply(h, {w, ht}), apply(h, {0, ht})};
  cv::Rect box = cv::boundingRect(quad);
  box.x -= 16;
  box.y -= 16;
  box.width += 32;
  box.height += 32;
  box &= cv::Rect(0, 0, fs.width, fs.height);
  if (box.width < 32 || box.height < 32) return std::nullopt;
  const cv::Matx33d shift(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1);
  const cv::Matx33d local = shift * h;
  cv::Mat warped, coverage;
  cv::warpPerspective(target, warped, local, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
  cv::warpPerspective(cv::Mat(target.size(), CV_8UC1, cv::Scalar(255)), coverage, local, box.size(), cv::INTER_NEAREST,
                      cv::BORDER_CONSTANT, 0);
  cv::Mat region = frame(box).clone();
  // Light and exposure differ between the print and its picture: match the warped target's
  // brightness and contrast to the frame's where it lies.
  cv::Scalar mt, st, mf, sf;
  cv::meanStdDev(warped, mt, st, coverage);
  cv::meanStdDev(region, mf, sf, coverage);
  if (st[0] < 1 || sf[0] < 1) return std::nullopt;
  const double gain = sf[0] / st[0];
  warped.convertTo(warped, CV_8U, gain, mf[0] - gain * mt[0]);

  std::vector<cv::Point2f> from, at;
  for (const auto& c : corners) {
    const cv::Point2f p = apply(local, c);
    if (inside(p, box.size(), 8)) {
      from.push_back(c);
      at.push_back(p);
    }
  }
  if (static_cast<int>(at.size()) < minInliers) return std::nullopt;
  std::vector<cv::Point2f> found;
  std::vector<unsigned char> ok;
  std::vector<float> err;
  cv::calcOpticalFlowPyrLK(warped, region, at, found, ok, err, kRefineWindow, 1,
                           cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.01));
  std::vector<cv::Point2f> plane, image;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // A corner that moved far from where the homography put it is not the same corner.
    if (!ok[i] || err[i] > 24.0f || cv::norm(found[i] - at[i]) > 6.0) continue;
    plane.push_back(from[i]);
    image.push_back(found[i] + cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y)));
  }
  if (static_cast<int>(plane.size()) < minInliers) return std::nullopt;
  std::vector<unsigned char> inl;
  cv::Mat hm = cv::findHomography(plane, image, cv::RANSAC, 2.0, inl, 500, 0.995);
  if (hm.empty()) return std::nullopt;
  Refined r;
  r.homography = cv::Matx33d(hm);
  for (std::size_t i = 0; i < inl.size(); ++i) {
    if (!inl[i]) continue;
    r.plane.push_back(plane[i]);
    r.image.push_back(image[i]);
  }
  if (static_cast<int>(r.plane.size()) < minInliers) return std::nullopt;
  if (wantCorrelation) {
    cv::Mat a, b;
    warped.convertTo(a, CV_32F);
    region.convertTo(b, CV_32F);
    cv::Scalar ma, sa, mb, sb;
    cv::meanStdDev(a, ma, sa, coverage);
    cv::meanStdDev(b, mb, sb, coverage);
    cv::Mat prod = (a - ma[0]).mul(b - mb[0]);
    const double n = cv::countNonZero(coverage);
    r.correlation =
        n > 0 && sa[0] > 0 && sb[0] > 0 ? cv::sum(prod.setTo(0, coverage == 0))[0] / (n * sa[0] * sb[0]) : 0;
  }
  return r;
}

struct Match {
  int query = 0;
  int train = -1;
  int best = 0, second = 0;  // Hamming distances of the two nearest
};

// The two nearest of each 32-byte ORB descriptor of `query` among those of `train`, by brute
// force. OpenCV's matcher in the distribution's build counts bits without the CPU's popcount
// instruction; this one is cloned for it and picks it where the CPU has it.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void nearestTwo(const std::uint8_t* query, int nq, const std::uint8_t* train, int nt, Match* out) {
  for (int i = 0; i < nq; ++i) {
    std::uint64_t a[4];
    std::memcpy(a, query + 32 * static_cast<std::size_t>(i), 32);
    int best = 1 << 20, second = 1 << 20, index = -1;
    for (int j = 0; j < nt; ++j) {
      std::uint64_t b[4];
      std::memcpy(b, train + 32 * static_cast<std::size_t>(j), 32);
      const int d = __builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) +
                    __builtin_popcountll(a[2] ^ b[2]) + __builtin_popcountll(a[3] ^ b[3]);
      if (d < best) {
        second = best;
        best = d;
        index = j;
      } else if (d < second) {
        second = d;
      }
    }
    out[i] = {i, index, best, second};
  }
}

std::vector<Match> matchHamming(const cv::Mat& query, const cv::Mat& train) {
  std::vector<Match> out(static_cast<std::size_t>(query.rows));
  if (query.cols != 32 || train.cols != 32 || query.type() != CV_8U || train.type() != CV_8U || train.rows < 2)
    return {};
  const cv::Mat q = query.isContinuous() ? query : query.clone();
  const cv::Mat t = train.isContinuous() ? train : train.clone();
  nearestTwo(q.ptr<std::uint8_t>(), q.rows, t.ptr<std::uint8_t>(), t.rows, out.data());
  return out;
}

bool solvePose(const std::vector<cv::Point3f>& object, const std::vector<cv::Point2f>& image, const CameraIntrinsics& k,
               cv::Vec3d& rvec, cv::Vec3d& tvec, bool guess) {
  if (object.size() < 6) return false;
  const cv::Matx33d K(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  bool ok = false;
  try {
    if (guess) {
      ok = cv::solvePnP(object, image, K, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
    } else {
      ok = cv::solvePnP(object, image, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE);
      if (ok) cv::solvePnPRefineLM(object, image, K, cv::noArray(), rvec, tvec);
    }
  } catch (const cv::Exception&) {
    return false;
  }
  // In front of the camera, at a distance a print can be seen from.
  return ok && std::isfinite(tvec[2]) && tvec[2] > 0.05 && tvec[2] < 50.0;
}

}  // namespace

// ---------------------------------------------------------------- following

bool ImageTracker::track(Target& t, Frame& f, TargetReport& report) {
  if (!previous_ || previous_->grey.size() != f.grey.size()) return false;
  const cv::Size fs = f.grey.size();
  // Where the target's corners and the background points were in the last frame.
  std::vector<cv::Point2f> plane, before;
  std::vector<bool> onTarget;
  for (const auto& c : t.corners) {
    const cv::Point2f p = apply(t.homography, c);
    if (!inside(p, fs, 4)) continue;
    plane.push_back(c);
    before.push_back(p);
    onTarget.push_back(true);
  }
  const std::size_t targetCount = plane.size();
  for (std::size_t i = 0; i < t.backgroundPlane.size(); ++i) {
    if (!inside(t.backgroundImage[i], fs, 4)) continue;
    plane.push_back(t.backgroundPlane[i]);
    before.push_back(t.backgroundImage[i]);
    onTarget.push_back(false);
  }
  if (plane.size() < 8) return false;
  std::vector<cv::Point2f> after, back;
  std::vector<unsigned char> ok, okBack;
  std::vector<float> err;
  const auto crit = cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03);
  cv::calcOpticalFlowPyrLK(previous_->pyramid, f.pyramid, before, after, ok, err, kFlowWindow, kFlowLevels, crit);
  cv::calcOpticalFlowPyrLK(f.pyramid, previous_->pyramid, after, back, okBack, err, kFlowWindow, kFlowLevels, crit);
  std::vector<cv::Point2f> gPlane, gImage;
  std::vector<bool> gTarget;
  for (std::size_t i = 0; i < plane.size(); ++i) {
    if (!ok[i] || !okBack[i] || cv::norm(back[i] - before[i]) > kMaxFlowError || !inside(after[i], fs, 2)) continue;
    gPlane.push_back(plane[i]);
    gImage.push_back(after[i]);
    gTarget.push_back(onTarget[i]);
  }
  (void)targetCount;
  if (gPlane.size() < 8) return false;
  std::vector<unsigned char> inl;
  cv::Mat hm = cv::findHomography(gPlane, gImage, cv::RANSAC, 3.0, inl, 500, 0.995);
  if (hm.empty()) return false;
  const cv::Matx33d flow(hm);
  const CameraIntrinsics k = intrinsicsFor(fs.width, fs.height);

  // The target itself in view: aligned against its image, tracked.
  if (plausible(flow, t.image.size())) {
    if (auto r = refine(t.image, t.corners, flow, f.grey, options_.minTrackInliers, false)) {
      std::vector<cv::Point3f> object;
      for (const auto& p : r->plane) object.push_back(t.planePoint(p));
      cv::Vec3d rv = t.rvec, tv = t.tvec;
      if (plausible(r->homography, t.image.size()) && solvePose(object, r->image, k, rv, tv, true)) {
        t.homography = r->homography;
        t.rvec = rv;
        t.tvec = tv;
        t.mode = Target::Mode::Tracking;
        report.status = TargetStatus::Tracked;
        report.points = static_cast<int>(object.size());
      }
    }
  }
  const bool tracked = report.status == TargetStatus::Tracked;
  if (!tracked && !t.extended) return false;

  // The background carries on what the target's own points cannot.
  std::vector<cv::Point2f> keptPlane, keptImage;
  std::vector<cv::Point3f> object;
  std::vector<cv::Point2f> image;
  for (std::size_t i = 0; i < gPlane.size(); ++i) {
    if (!inl[i]) continue;
    object.push_back(t.planePoint(gPlane[i]));
    image.push_back(gImage[i]);
    if (!gTarget[i]) {
      keptPlane.push_back(gPlane[i]);
      keptImage.push_back(gImage[i]);
    }
  }
  if (!tracked) {
    if (static_cast<int>(object.size()) < options_.minExtendedPoints) return false;
    cv::Vec3d rv = t.rvec, tv = t.tvec;
    if (!solvePose(object, image, k, rv, tv, true)) return false;
    t.homography = flow;
    t.rvec = rv;
    t.tvec = tv;
    t.mode = Target::Mode::Extended;
    report.status = TargetStatus::ExtendedTracked;
    report.points = static_cast<int>(object.size());
  }
  if (t.extended) {
    t.backgroundPlane = std::move(keptPlane);
    t.backgroundImage = std::move(keptImage);
    // New points of the surface round the target, their place on the plane known from its
    // homography: while the target is seen, and while the surface alone carries it.
    if (static_cast<int>(t.backgroundPlane.size()) < kBackgroundPoints / 2) {
      const float w = static_cast<float>(t.image.cols), ht = static_cast<float>(t.image.rows);
      std::vector<cv::Point> quad;
      for (const auto& c : {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, ht), cv::Point2f(0, ht)}) {
        quad.push_back(apply(t.homography, c));
      }
      // Anywhere but on the print (the plane's points only; what stands off it fails RANSAC).
      cv::Mat mask(fs, CV_8UC1, cv::Scalar(255));
      cv::fillConvexPoly(mask, quad, 0);
      // Clear of the print's outline, whose corners move with the print, not the surface.
      cv::polylines(mask, quad, true, 0, 12);
      std::vector<cv::Point2f> fresh;
      cv::goodFeaturesToTrack(f.grey, fresh, kBackgroundPoints, 0.02, 8, mask, 5);
      const cv::Matx33d inverse = t.homography.inv();
      for (const auto& p : fresh) {
        t.backgroundPlane.push_back(apply(inverse, p));
        t.backgroundImage.push_back(p);
      }
    }
  }
  return true;
}

bool ImageTracker::detect(Target& t, Frame& f, TargetReport& report) {
  computeFrameFeatures(f);
  if (f.descriptors.empty() || t.descriptors.empty()) return false;
  std::vector<cv::Point2f> ref, img;
  for (const Match& m : matchHamming(f.descriptors, t.descriptors)) {
    if (m.train < 0 || m.best > 50 || m.best >= 0.75 * m.second) continue;
    ref.push_back(t.keys[static_cast<std::size_t>(m.train)].pt);
    img.push_back(f.keys[static_cast<std::size_t>(m.query)].pt);
  }
  if (static_cast<int>(ref.size()) < options_.minDetectInliers) return false;
  std::vector<unsigned char> inl;
  // RHO rather than RANSAC: the other targets' chance matches are rejected several times faster.
  cv::Mat hm = cv::findHomography(ref, img, cv::RHO, 5.0, inl, 500, 0.995);
  if (hm.empty() || cv::countNonZero(inl) < options_.minDetectInliers) return false;
  const cv::Matx33d h(hm);
  if (!plausible(h, t.image.size())) return false;
  // Confirmed only where the target image, laid over the frame, looks like it.
  auto r = refine(t.image, t.corners, h, f.grey, options_.minTrackInliers * 2, true);
  if (!r || r->correlation < 0.45 || !plausible(r->homography, t.image.size())) return false;
  // Once more from the aligned homography: the features' positions were only a first guess.
  if (auto again = refine(t.image, t.corners, r->homography, f.grey, options_.minTrackInliers * 2, false);
      again && plausible(again->homography, t.image.size())) {
    r->homography = again->homography;
    r->plane = std::move(again->plane);
    r->image = std::move(again->image);
  }
  std::vector<cv::Point3f> object;
  for (const auto& p : r->plane) object.push_back(t.planePoint(p));
  cv::Vec3d rv, tv;
  if (!solvePose(object, r->image, intrinsicsFor(f.grey.cols, f.grey.rows), rv, tv, false)) return false;
  t.homography = r->homography;
  t.rvec = rv;
  t.tvec = tv;
  t.mode = Target::Mode::Tracking;
  t.backgroundPlane.clear();
  t.backgroundImage.clear();
  report.status = TargetStatus::Detected;
  report.points = static_cast<int>(object.size());
  return true;
}

std::vector<TargetReport> ImageTracker::process(const cv::Mat& grey) {
  CV_Assert(grey.type() == CV_8UC1);
  auto f = std::make_unique<Frame>();
  f->grey = grey.isContinuous() ? grey : grey.clone();
  cv::buildOpticalFlowPyramid(f->grey, f->pyramid, kFlowWindow, kFlowLevels, true);
  if (previous_ && previous_->grey.size() != f->grey.size()) reset();

  auto isActive = [this](const Target& t) {
    return !active_ || std::find(active_->begin(), active_->end(), t.name) != active_->end();
  };
  std::vector<TargetReport> out;
  std::vector<Target*> lost;
  int followed = 0;
  bool anyTracked = false;
  for (auto& tp : targets_) {
    Target& t = *tp;
    if (!isActive(t)) {
      // A target whose dataset was deactivated while it was seen is lost with it.
      if (t.status != TargetStatus::NoPose) out.push_back({t.name, TargetStatus::NoPose, std::nullopt, 0});
      t.lose();
      t.status = TargetStatus::NoPose;
      continue;
    }
    if (t.mode == Target::Mode::Lost) {
      lost.push_back(&t);
      continue;
    }
    TargetReport r;
    r.name = t.name;
    if (track(t, *f, r)) {
      ++followed;
      anyTracked = true;
      r.pose = targetPoseFromOpenCv(t.rvec.val, t.tvec.val);
    } else {
      t.lose();
      r.status = TargetStatus::NoPose;
    }
    if (r.status != t.status || r.pose) out.push_back(r);
    t.status = r.status;
  }
  bool detected = false;
  for (Target* t : lost) {
    TargetReport r;
    r.name = t->name;
    if (followed < options_.maxSimultaneous) {
      detected = true;
      if (detect(*t, *f, r)) {
        ++followed;
        r.pose = targetPoseFromOpenCv(t->rvec.val, t->tvec.val);
      }
    }
    if (r.status != t->status || r.pose) out.push_back(r);
    t->status = r.status;
  }
  if (detected) ++detectionFrames_;
  if (anyTracked) ++trackingFrames_;
  previous_ = std::move(f);
  return out;
}

}  // namespace dolvik::vision
