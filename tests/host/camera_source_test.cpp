/*
 * Runs the camera source and the film player against small files written on the spot, in real
 * time. A generated clip whose red level tells the frames apart lets the tests check which picture
 * arrived, when, and which way up. The source does its decoding away from the test's thread, so
 * the tests open it, poll until a picture or an error turns up, and only then look at the details.
 * The later tests put the source behind the tracking camera, then hand the same clip to the film
 * player. A temporary folder holds the files and removes them when its test ends.
 */
#include "host/camera_source.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/film_player.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/headless/headless_tracking.hpp"
#include "platform/render/texture.hpp"

namespace dolvik::host {
namespace {

namespace fs = std::filesystem;
using Clock = CameraSource::Clock;

// Owns a fresh directory for the life of one test. Copying is forbidden because the destructor
// removes the whole tree: a copy going out of scope would delete the files the other object still
// names.
class Folder {
 public:
  Folder() {
    std::random_device rd;
    // Two random numbers go into the name so that test processes running at the same time do not
    // share a folder; create_directories() would accept one that already exists.
    path_ = fs::temp_directory_path() / ("dolvik-camera-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~Folder() {
    // The error_code form keeps remove_all() from throwing file system errors out of a destructor;
    // a folder that cannot be removed is left behind without failing the test.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // Only joins the names; nothing is created, so it also serves for paths that are meant to be
  // missing.
  [[nodiscard]] fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kFps = 20.0;
constexpr int kFrames = 10;

// Runs from 40 for frame 0 to 220 for frame 9. The step of 20 is more than twice the tolerance of
// 8 used in the checks, so a neighbouring frame cannot pass for the right one.
int redOf(int frame) { return 40 + 20 * frame; }

// A video of kFrames frames at kFps: frame i is red redOf(i) in its lower half and white in
// its upper half (so that which way up a picture is handed over shows).
fs::path writeVideo(const Folder& folder) {
  const fs::path file = folder / "clip.avi";
  cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFps, cv::Size(kWidth, kHeight));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns a path.
  EXPECT_TRUE(writer.isOpened());
  for (int i = 0; i < kFrames; ++i) {
    cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar(0, 0, redOf(i)));  // BGR
    // OpenCV counts rows from the top, so the rectangle starting at row 0 is the upper half.
    frame(cv::Rect(0, 0, kWidth, kHeight / 2)).setTo(cv::Scalar(255, 255, 255));
    writer.write(frame);
  }
  // Closes the file, so that it is complete before a test opens it for reading.
  writer.release();
  return file;
}

// The RGB of a pixel, x from the left and y from the bottom.
cv::Vec3i pixel(const CameraSource::Picture& p, int x, int y) {
  // Three bytes a pixel, with the bottom row first: in the 64 pixel wide clip, x 32 and y 2 give
  // (2 * 64 + 32) * 3 = 480.
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3;
  return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// Polls until `done` holds or the time runs out.
template <class F>
bool pollFor(std::chrono::milliseconds limit, F done) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the deadline, so that a condition which came true during the final sleep
  // still counts.
  return done();
}

TEST(CameraSource, AVideoFileIsReadFrameByFrameAtItsOwnRateAndStartsAgainAtItsEnd) {
  Folder folder;
  CameraSource source(writeVideo(folder).string());
  EXPECT_EQ(source.description(), "video " + (folder / "clip.avi").string());
  std::string error;
  ASSERT_TRUE(source.open(error)) << error;

  std::vector<CameraSource::Picture> seen;
  CameraSource::Picture p;
  // Until the video has begun again: its first frame once more.
  const bool looped = pollFor(std::chrono::seconds(10), [&] {
    // The same p is filled each time, so a copy goes into the list for the checks below.
    if (source.latestPicture(p)) seen.push_back(p);
    // Numbers go on counting across the loop: 0 to 9 are the first pass and 10 is the first frame
    // of the second. At least 10 is asked for, not exactly 10, since a slow poll may miss a
    // picture.
    return !seen.empty() && seen.back().number >= static_cast<std::uint64_t>(kFrames);
  });
  ASSERT_TRUE(looped) << source.error();
  EXPECT_EQ(source.error(), "");
  EXPECT_DOUBLE_EQ(source.framesPerSecond(), kFps);

  // A picture is never handed over before its time in the video.
  const Clock::time_point first = seen.front().handedOver;
  // The times below are measured from this picture, so it has to be number 0 for number / kFps to
  // be the right distance.
  ASSERT_EQ(seen.front().number, 0u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const CameraSource::Picture& s = seen[i];
    SCOPED_TRACE("picture " + std::to_string(s.number));
    if (i > 0) {
      EXPECT_GT(s.number, seen[i - 1].number);
    }
    // Picture 10 is frame 0 again, and its media time is back at 0 although its number is not.
    const int inFile = static_cast<int>(s.number % kFrames);
    EXPECT_NEAR(s.mediaTime, inFile / kFps, 1e-9);
    const double since = std::chrono::duration<double>(s.handedOver - first).count();
    // Only being early is an error, with 2 ms of slack: picture 10 may not come before 0.498 s.
    // Being late is allowed, since a busy machine can delay the poll.
    EXPECT_GE(since, static_cast<double>(s.number) / kFps - 0.002);
    ASSERT_EQ(s.width, kWidth);
    ASSERT_EQ(s.height, kHeight);
    // Red, in RGB order, at the bottom; white at the top.
    const cv::Vec3i bottom = pixel(s, kWidth / 2, 2);
    // The tolerance of 8 covers the losses of the JPEG compression in the clip.
    EXPECT_NEAR(bottom[0], redOf(inFile), 8);
    EXPECT_NEAR(bottom[1], 0, 8);
    EXPECT_NEAR(bottom[2], 0, 8);
    const cv::Vec3i top = pixel(s, kWidth / 2, kHeight - 3);
    // Green tells the halves apart, as it is near 0 in the red one; 247 is 255 less the same 8.
    EXPECT_GE(top[1], 247);
  }
  source.close();
  EXPECT_FALSE(source.latestPicture(p));
}

TEST(CameraSource, TheNewestPictureWinsWhenTheMainThreadIsLate) {
  Folder folder;
  CameraSource source(writeVideo(folder).string());
  std::string error;
  ASSERT_TRUE(source.open(error)) << error;
  CameraSource::Picture p;
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] { return source.latestPicture(p); }));
  const std::uint64_t early = p.number;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // six frames' time
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] { return source.latestPicture(p); }));
  // 300 ms at 20 frames a second is six frames; five are asked for, which leaves one for timing.
  // If pictures were queued instead of replaced, this would be early + 1.
  EXPECT_GE(p.number, early + 5);
}

TEST(CameraSource, AMissingFileOrWebcamIsAMessageAndNoPictures) {
  Folder folder;
  struct Case {
    std::string what;
    std::string message;
  };
  // A bare number stands for the device of that number, so "97" is reported as /dev/video97.
  for (const Case& c :
       {Case{(folder / "none.avi").string(), "there is no camera file " + (folder / "none.avi").string()},
        Case{"/dev/video97", "no webcam at /dev/video97; give a video file or an image with --camera FILE"},
        Case{"97", "no webcam at /dev/video97"}}) {
    SCOPED_TRACE(c.what);
    std::string reason;
    EXPECT_FALSE(CameraSource::available(c.what, reason));
    EXPECT_NE(reason.find(c.message), std::string::npos) << reason;
    CameraSource source(c.what);
    std::string error;
    EXPECT_FALSE(source.open(error));
    // open() has to give the very reason that available() gave, so either one can be shown to the
    // user.
    EXPECT_EQ(error, reason);
    Texture image;
    EXPECT_FALSE(source.latest(image));
  }
}

TEST(CameraSource, AFileThatIsNoVideoIsReportedByTheWorker) {
  Folder folder;
  const fs::path file = folder / "notes.avi";
  std::ofstream(file) << "these are not the pictures you are looking for\n";
  CameraSource source(file.string());
  std::string error;
  // Opening succeeds because the file exists; that its content is no video comes out later,
  // through error(), which is why the next line polls.
  ASSERT_TRUE(source.open(error));
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] { return !source.error().empty(); }));
  EXPECT_NE(source.error().find(file.string()), std::string::npos) << source.error();
  CameraSource::Picture p;
  EXPECT_FALSE(source.latestPicture(p));
}

TEST(CameraSource, AStillImageIsOnePictureThatStays) {
  Folder folder;
  Texture image(3, 2, TextureFormat::RGB24, false);
  for (int y = 0; y < 2; ++y) {
    // Red is 0, 0.5 or 1 by column and green 0 or 1 by row, so the six pixels all differ and a
    // flipped or mirrored picture would show.
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, Color(x / 2.0f, static_cast<float>(y), 0.2f));
  }
  const fs::path file = folder / "room.png";
  const auto png = encodePng(image);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

  CameraSource source(file.string());
  EXPECT_EQ(source.description(), "image " + file.string());
  std::string error;
  ASSERT_TRUE(source.open(error)) << error;
  Texture shown;
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] { return source.latest(shown); })) << source.error();
  EXPECT_EQ(shown.width, 3);
  EXPECT_EQ(shown.height, 2);
  EXPECT_EQ(shown.format, TextureFormat::RGB24);
  // PNG is lossless, so the bytes can be compared exactly, unlike those of the video.
  EXPECT_EQ(shown.pixels, image.pixels);  // the same rows, bottom to top
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(source.latest(shown));  // nothing new: the picture stays
}

TEST(CameraSource, FeedsTheTrackingCameraImage) {
  Folder folder;
  HeadlessDeviceCamera camera;
  camera.setFeed(std::make_shared<CameraSource>(writeVideo(folder).string()));
  ASSERT_TRUE(camera.start()) << camera.feedError();
  // The SDK's pump captures a frame each engine frame; the first pictures take a moment.
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] {
    camera.captureFrame();
    return camera.image() != nullptr;
  }));
  std::shared_ptr<Texture> image = camera.image();
  EXPECT_EQ(image->width, kWidth);
  EXPECT_EQ(image->height, kHeight);
  EXPECT_EQ(image->format, TextureFormat::RGB24);
  // 64 * 48 * 3 = 9216 bytes, so the rows carry no padding.
  EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
  EXPECT_GE(camera.frames(), 1u);
  // Later pictures go into the same texture.
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] {
    camera.captureFrame();
    return camera.frames() >= 2;
  }));
  // Compares the pointers, not the pixels: code that took the texture once goes on seeing the new
  // pictures.
  EXPECT_EQ(camera.image(), image);
  camera.stop();
  EXPECT_EQ(camera.image(), nullptr);

  HeadlessDeviceCamera missing;
  missing.setFeed(std::make_shared<CameraSource>((folder / "none.mp4").string()));
  EXPECT_FALSE(missing.start());
  EXPECT_NE(missing.feedError().find("there is no camera file"), std::string::npos);
  EXPECT_FALSE(missing.active());
  // Capturing on a camera that failed to start must leave it without an image.
  missing.captureFrame();
  EXPECT_EQ(missing.image(), nullptr);
}

// ---------------------------------------------------------------- films

TEST(FilmPlayer, PlaysABundledFilmOnceToItsEndAndSkipsOneThatIsNotThere) {
  Folder folder;
  const fs::path clip = writeVideo(folder);
  fs::rename(clip, folder / "film.avi");
  std::ostringstream log;
  FilmPlayer player(folder / "", log);

  EXPECT_FALSE(player.playFullScreen("demohalvane.mp4", Color::black(), MovieControls::Full));
  // A name that climbs out of the films' folder is turned down like a missing one.
  EXPECT_FALSE(player.playFullScreen("../film.avi", Color::black(), MovieControls::Full));
  EXPECT_NE(log.str().find("dolvik: film \"demohalvane.mp4\" is not among the app's files: skipped"), std::string::npos)
      << log.str();
  EXPECT_FALSE(player.playing());

  ASSERT_TRUE(player.playFullScreen("film.avi", Color(0, 0, 1, 1), MovieControls::Hidden));
  EXPECT_TRUE(player.playing());
  EXPECT_FALSE(player.leave());  // no controls: the film is watched to its end
  // The film only moves on through update(), so the poll has to call it. At one call every
  // millisecond or so against 50 ms a frame, each of the ten pictures gets its turn.
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] {
    player.update();
    return !player.playing();
  }));
  EXPECT_EQ(player.picturesShown(), kFrames);
  EXPECT_NE(log.str().find("ended after 10 pictures"), std::string::npos) << log.str();

  // Shown whole in the middle of the screen, on its background.
  const RenderFrame& f = player.frame(200, 300);
  ASSERT_EQ(f.cameras.size(), 1u);
  EXPECT_EQ(f.cameras[0].background, Color(0, 0, 1, 1));
  ASSERT_EQ(f.canvases.size(), 1u);
  ASSERT_EQ(f.canvases[0].items.size(), 1u);
  // The last picture stays available after the end. 64 x 48 fitted into 200 x 300 is limited by
  // the width: the scale is 200 / 64 = 3.125, the height 48 * 3.125 = 150, and the space left is
  // halved to (300 - 150) / 2 = 75.
  EXPECT_EQ(f.canvases[0].items[0].rect, (Rect{0, 75, 200, 150}));
  EXPECT_TRUE(f.canvases[0].items[0].sprite.valid());

  // With controls, a person may leave it.
  ASSERT_TRUE(player.playFullScreen("film.avi", Color::black(), MovieControls::Full));
  EXPECT_TRUE(player.leave());
  EXPECT_FALSE(player.playing());
}

}  // namespace
}  // namespace dolvik::host
