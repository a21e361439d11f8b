/*
 * Estimates a camera's focal lengths and optical centre from chessboard pictures with OpenCV, and
 * converts the result to and from JSON. Lens distortion is neither estimated nor stored.
 * Calibrating and reading return no value on failure and put the reason in error.
 */
#include "platform/vision/camera_calibration.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace dolvik::vision {

std::optional<CameraCalibration> calibrateFromChessboard(const std::vector<cv::Mat>& pictures, int columns, int rows,
                                                         double square, std::string& error, int minViews) {
  // Written as !(square > 0) so that NaN is refused as well.
  if (columns < 3 || rows < 3 || !(square > 0)) {
    error = "a board needs at least 3 x 3 inner corners and a positive square size";
    return std::nullopt;
  }
  std::vector<cv::Point3f> board;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      // Corners go row by row on the plane z = 0, the order in which OpenCV reports them. With 4
      // columns and a square of 25, index 5 is (25, 25, 0).
      board.emplace_back(static_cast<float>(x * square), static_cast<float>(y * square), 0.0f);
    }
  }
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  cv::Size size;
  for (const cv::Mat& p : pictures) {
    if (p.empty() || p.type() != CV_8UC1) continue;
    // The first 8-bit grey picture fixes the size, even if no board is found in it. Others must
    // match, as calibrateCamera takes one size for all views.
    if (size.width == 0) size = p.size();
    if (p.size() != size) continue;
    std::vector<cv::Point2f> corners;
    if (!cv::findChessboardCorners(p, cv::Size(columns, rows), corners,
                                   cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE)) {
      continue;
    }
    // Refines within 11 pixels either side of each corner, for at most 30 rounds or until the
    // shift is below 0.01.
    cv::cornerSubPix(p, corners, cv::Size(11, 11), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    object.push_back(board);
    image.push_back(std::move(corners));
  }
  if (static_cast<int>(image.size()) < minViews) {
    error = "the board was found in " + std::to_string(image.size()) + " pictures; " + std::to_string(minViews) +
            " are needed, from different angles";
    return std::nullopt;
  }
  cv::Mat k = cv::Mat::eye(3, 3, CV_64F), dist = cv::Mat::zeros(5, 1, CV_64F);
  std::vector<cv::Mat> rvecs, tvecs;
  // The radial terms stay fixed at the zeros in dist and the tangential ones are held at zero, so
  // any real distortion shows up as a larger rms.
  const int flags = cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K1 | cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3;
  CameraCalibration c;
  c.rms = cv::calibrateCamera(object, image, size, k, dist, rvecs, tvecs, flags);
  c.width = size.width;
  c.height = size.height;
  c.views = static_cast<int>(image.size());
  c.intrinsics = {k.at<double>(0, 0), k.at<double>(1, 1), k.at<double>(0, 2), k.at<double>(1, 2)};
  return c;
}

std::string calibrationJson(const CameraCalibration& c) {
  nlohmann::json j = {{"width", c.width},      {"height", c.height},    {"fx", c.intrinsics.fx},
                      {"fy", c.intrinsics.fy}, {"cx", c.intrinsics.cx}, {"cy", c.intrinsics.cy},
                      {"rms", c.rms},          {"views", c.views}};
  return j.dump(2) + "\n";
}

std::optional<CameraCalibration> readCalibration(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": no such file";
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // With exceptions off, malformed text gives a discarded value. It is not an object, so the first
  // number() call fails and the error below covers it.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  auto number = [&j](const char* key, double& out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return false;
    out = j[key].get<double>();
    return std::isfinite(out);
  };
  CameraCalibration c;
  double w = 0, h = 0;
  // The size is bounded before the casts to int, which drop any fraction: 640.5 becomes 640.
  if (!number("width", w) || !number("height", h) || !number("fx", c.intrinsics.fx) || !number("fy", c.intrinsics.fy) ||
      !number("cx", c.intrinsics.cx) || !number("cy", c.intrinsics.cy) || w < 1 || h < 1 || w > 1e5 || h > 1e5 ||
      c.intrinsics.fx <= 0 || c.intrinsics.fy <= 0) {
    error = file.string() + ": not a camera calibration (width, height, fx, fy, cx, cy)";
    return std::nullopt;
  }
  c.width = static_cast<int>(w);
  c.height = static_cast<int>(h);
  // Optional: a file without rms is still accepted, and views is not read back.
  number("rms", c.rms);
  return c;
}

}  // namespace dolvik::vision
