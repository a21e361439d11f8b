#pragma once
// A camera's intrinsics measured from pictures of a printed chessboard, and the file they are
// kept in:
//
//   {"width": 640, "height": 480, "fx": 512.3, "fy": 511.8, "cx": 318.2, "cy": 242.0, "rms": 0.31}
//
// The tracker takes lenses to be distortion-free, so only the focal lengths and the centre are
// fitted. On the desktop the file is `camera_calibration.json` in the app's data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/vision/image_tracker.hpp"

namespace cv {
class Mat;
}

namespace dolvik::vision {

struct CameraCalibration {
  int width = 0, height = 0;  // of the pictures it was measured on
  CameraIntrinsics intrinsics;
  double rms = 0;  // reprojection error, pixels
  int views = 0;   // pictures in which the board was found
};

// From grey pictures of a board with `columns` × `rows` inner corners, squares `square`
// metres wide; empty, with the reason, when fewer than `minViews` show the whole board.
std::optional<CameraCalibration> calibrateFromChessboard(const std::vector<cv::Mat>& pictures, int columns, int rows,
                                                         double square, std::string& error, int minViews = 5);

std::string calibrationJson(const CameraCalibration& c);
// Empty, with the reason, when the file is missing or malformed.
std::optional<CameraCalibration> readCalibration(const std::filesystem::path& file, std::string& error);

}  // namespace dolvik::vision
