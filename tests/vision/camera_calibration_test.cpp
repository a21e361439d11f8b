// The chessboard calibration on pictures of a board made here by a camera of known intrinsics,
// and the calibration file.

#include "platform/vision/camera_calibration.hpp"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "support/test_app.hpp"

namespace dolvik::vision::test {
namespace {

// A 10 x 7 board of 3 cm squares (9 x 6 inner corners) with a white margin, seen by a camera
// of focal length 560 pixels from a pose turned by (ax, ay) degrees.
cv::Mat boardPicture(double ax, double ay, double distance) {
  const int px = 40;  // board pixels per square
  cv::Mat board(9 * px, 12 * px, CV_8UC1, cv::Scalar(255));
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 10; ++x) {
      if ((x + y) % 2 == 0) board(cv::Rect((x + 1) * px, (y + 1) * px, px, px)).setTo(0);
    }
  }
  const double metresPerPixel = 0.03 / px;
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(ax * CV_PI / 180, ay * CV_PI / 180, 0.05), r);
  const cv::Matx33d k(560, 0, 322, 0, 560, 236, 0, 0, 1);
  const cv::Matx33d rt(r(0, 0), r(0, 1), 0.0, r(1, 0), r(1, 1), 0.0, r(2, 0), r(2, 1), distance);
  const cv::Matx33d s(metresPerPixel, 0, -board.cols * metresPerPixel / 2, 0, metresPerPixel,
                      -board.rows * metresPerPixel / 2, 0, 0, 1);
  cv::Mat picture;
  cv::warpPerspective(board, picture, cv::Mat(k * rt * s), cv::Size(640, 480), cv::INTER_AREA, cv::BORDER_CONSTANT,
                      cv::Scalar(200));
  return picture;
}

TEST(CameraCalibration, MeasuresTheIntrinsicsOfTheCameraThatFilmedTheBoard) {
  std::vector<cv::Mat> pictures;
  for (double ax : {-25.0, 0.0, 25.0}) {
    for (double ay : {-20.0, 20.0}) pictures.push_back(boardPicture(ax, ay, 0.6 + 0.05 * ax / 25));
  }
  pictures.push_back(cv::Mat(480, 640, CV_8UC1, cv::Scalar(128)));  // no board in it
  std::string error;
  const auto c = calibrateFromChessboard(pictures, 9, 6, 0.03, error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->views, 6);
  EXPECT_EQ(c->width, 640);
  EXPECT_NEAR(c->intrinsics.fx, 560, 5.6);
  EXPECT_NEAR(c->intrinsics.fy, 560, 5.6);
  EXPECT_NEAR(c->intrinsics.cx, 322, 4);
  EXPECT_NEAR(c->intrinsics.cy, 236, 4);
  EXPECT_LT(c->rms, 0.5);

  // Written and read back.
  dolvik::test::TempDir dir;
  dir.write("camera_calibration.json", calibrationJson(*c));
  const auto back = readCalibration(dir.path() / "camera_calibration.json", error);
  ASSERT_TRUE(back) << error;
  EXPECT_DOUBLE_EQ(back->intrinsics.fx, c->intrinsics.fx);
  EXPECT_EQ(back->height, 480);
}

TEST(CameraCalibration, TooFewBoardsOrABadFileAreRefusedWithTheReason) {
  std::string error;
  EXPECT_FALSE(calibrateFromChessboard({boardPicture(0, 10, 0.6)}, 9, 6, 0.03, error));
  EXPECT_NE(error.find("found in 1 pictures; 5 are needed"), std::string::npos) << error;
  dolvik::test::TempDir dir;
  dir.write("bad.json", R"({"width": 640, "height": 480, "fx": -1, "fy": 500, "cx": 320, "cy": 240})");
  EXPECT_FALSE(readCalibration(dir.path() / "bad.json", error));
  EXPECT_NE(error.find("not a camera calibration"), std::string::npos) << error;
  EXPECT_FALSE(readCalibration(dir.path() / "missing.json", error));
  EXPECT_NE(error.find("no such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace dolvik::vision::test
