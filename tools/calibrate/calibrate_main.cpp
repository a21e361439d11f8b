// dolvik-calibrate: measures a webcam's intrinsics from a printed chessboard, for the marker
// tracker of the desktop.
//
//   dolvik-calibrate [--camera auto|N|/dev/videoN|VIDEO] [--board 9x6] [--square 0.025]
//                    [--views 15] [--out FILE]
//
// Hold the board (inner corners columns x rows, squares in metres) in front of the camera and
// turn it about between pictures; every sixth picture is tried until --views show the whole
// board (a video is read to its end). The result is written to FILE (by default printed);
// copy it to camera_calibration.json in the app's data folder.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "platform/vision/camera_calibration.hpp"
#include "platform/vision/camera_controls.hpp"

int main(int argc, char** argv) {
  std::string camera = "auto", out;
  int columns = 9, rows = 6, views = 15;
  double square = 0.025;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "dolvik-calibrate: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--camera") {
      camera = next();
    } else if (a == "--board") {
      const std::string b = next();
      if (std::sscanf(b.c_str(), "%dx%d", &columns, &rows) != 2) {
        std::cerr << "dolvik-calibrate: --board is COLUMNSxROWS of inner corners, not " << b << "\n";
        return 2;
      }
    } else if (a == "--square") {
      square = std::atof(next().c_str());
    } else if (a == "--views") {
      views = std::atoi(next().c_str());
    } else if (a == "--out") {
      out = next();
    } else {
      std::cerr << "usage: dolvik-calibrate [--camera auto|N|/dev/videoN|VIDEO] [--board 9x6] [--square 0.025] "
                   "[--views 15] [--out FILE]\n";
      return 2;
    }
  }
  const std::string device = dolvik::vision::V4l2CameraControls::deviceOf(camera);
  cv::VideoCapture capture;
  const bool opened = device.empty()
                          ? capture.open(camera, cv::CAP_FFMPEG) || capture.open(camera, cv::CAP_OPENCV_MJPEG)
                          : capture.open(device, cv::CAP_V4L2);
  if (!opened) {
    std::cerr << "dolvik-calibrate: cannot open " << (device.empty() ? camera : device) << "\n";
    return 1;
  }
  std::vector<cv::Mat> pictures;
  cv::Mat frame, grey;
  int read = 0, found = 0;
  while (found < views && capture.read(frame) && !frame.empty()) {
    if (read++ % 6 != 0) continue;
    if (frame.channels() == 1) {
      grey = frame;
    } else {
      cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    }
    std::vector<cv::Point2f> corners;
    if (!cv::findChessboardCorners(grey, cv::Size(columns, rows), corners, cv::CALIB_CB_FAST_CHECK)) continue;
    pictures.push_back(grey.clone());
    ++found;
    std::cerr << "dolvik-calibrate: board " << found << " of " << views << "\n";
  }
  std::string error;
  const auto c = dolvik::vision::calibrateFromChessboard(pictures, columns, rows, square, error);
  if (!c) {
    std::cerr << "dolvik-calibrate: " << error << "\n";
    return 1;
  }
  const std::string json = dolvik::vision::calibrationJson(*c);
  if (out.empty()) {
    std::cout << json;
  } else {
    std::ofstream(out) << json;
    std::cerr << "dolvik-calibrate: written " << out << " (" << c->views << " views, " << c->rms << " px)\n";
  }
  return 0;
}
