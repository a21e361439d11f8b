// The app in a real window, on a virtual X display (Xvfb): a script runs in the window, the
// window's pixels are written as a PNG of its size, and the app quits with its preferences
// written. Skipped, with a message, where Xvfb is not installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codecs/image_codec.hpp"
#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/render/texture.hpp"
#include "support/child_process.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// One Xvfb for the suite, on a display it chooses itself (so that parallel runs never race
// for one).
class Display {
 public:
  static Display* instance() {
    static std::unique_ptr<Display> d = start();
    return d.get();
  }
  static std::string missing;
  ~Display() {
    ::kill(server_.pid, SIGTERM);
    test::waitFor(server_);
  }

 private:
  static std::unique_ptr<Display> start() {
    const auto xvfb = onPath("Xvfb");
    if (!xvfb) {
      missing = "Xvfb is not installed (Debian xvfb): the window tests need a display";
      return nullptr;
    }
    auto d = std::unique_ptr<Display>(new Display());
    d->log_ = fs::temp_directory_path() / ("dolvik-xvfb-" + std::to_string(::getpid()) + ".log");
    d->server_ =
        test::spawn(xvfb->string(), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, d->log_);
    const auto number = d->server_.pid > 0 ? test::readLine(d->server_.out) : std::nullopt;
    if (!number || number->empty()) {
      missing = "Xvfb did not start: " + test::readFile(d->log_);
      return nullptr;
    }
    ::setenv("DISPLAY", (":" + *number).c_str(), 1);
    return d;
  }
  Display() = default;
  test::Child server_;
  fs::path log_;
};
std::string Display::missing;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Display::instance()) GTEST_SKIP() << Display::missing;
    // The app's settings and data stay in the test's folder.
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "share").c_str(), 1);
    // The sound goes to SDL's silent device: mixed, never heard, whatever the machine has.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // In sanitizer builds the window's process runs without the leak checker: SDL and Mesa
    // (its JIT included) keep memory to the end that no unwind can attribute to them, and a
    // full unwind deadlocks inside the JIT. The host's parts are leak-checked in their unit
    // tests.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }

  Outcome dolvik(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data",     (home.path() / "data").string(),
                                    "--pictures", (home.path() / "pictures").string(),
                                    "--camera",   missingCamera().string()};
    all.insert(all.end(), args.begin(), args.end());
    const fs::path errFile = home.path() / "stderr.txt";
    test::Child child = test::spawn(DOLVIK_PROGRAM, all, errFile);
    Outcome r;
    if (child.pid <= 0) return r;
    test::closeInput(child);
    r.out = test::readAll(child.out, std::chrono::seconds(120));
    r.code = test::waitFor(child);
    r.err = test::readFile(errFile);
    return r;
  }

  fs::path script(const std::string& name, const std::string& text) {
    home.write(name, text);
    return home.path() / name;
  }
  [[nodiscard]] fs::path missingCamera() const { return home.path() / "no-camera.mp4"; }

  static std::shared_ptr<Texture> png(const fs::path& file) {
    const std::string bytes = test::readFile(file);
    return decodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), file.string());
  }

  test::TempDir home;
};

TEST_F(WindowTest, AScriptRunsInThePortraitWindowWhichIsWrittenAtItsSizeAndQuitsWithItsPreferences) {
  const fs::path s = script("visit.scenario",
                            "pref string hostCheck \"written in the window\"\n"
                            "start\n"
                            "wait 0.5\n"
                            "expect app.screen.width == 540\n"
                            "expect app.screen.height == 960\n"
                            "expect app.orientation == \"portrait\"\n");
  const fs::path shot = home.path() / "shots" / "visit.png";
  const Outcome r = dolvik({"--script", s.string(), "--screenshot", shot.string(), "--after", "1"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ok   " + s.string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("screenshot " + shot.string() + " (540x960)"), std::string::npos) << r.out;
  // No webcam is a message, not a failure.
  EXPECT_NE(r.err.find("dolvik: no camera: there is no camera file " + missingCamera().string()), std::string::npos)
      << r.err;
  const auto image = png(shot);
  EXPECT_EQ(image->width, 540);
  EXPECT_EQ(image->height, 960);

  auto credentials = std::make_shared<FileCredentialStore>(home.path() / "data" / "credentials.json");
  SqlitePreferenceStore prefs(home.path() / "data" / "preferences.sqlite", credentials);
  EXPECT_EQ(prefs.getString("hostCheck"), "written in the window");
}

TEST_F(WindowTest, TheLandscapeWindowShowsTheColourItsCameraClearsTo) {
  // A scene of one camera clearing to a colour: what the window shows with or without a
  // renderer that draws meshes.
  home.write("assets/scenes/build.json", R"({"scenes": ["Plain"]})");
  home.write("assets/scenes/Plain.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera",
     "components": [{"type": "Camera", "fields": {"clearFlags": "solid", "backgroundColor": [0.25, 0.5, 0.75, 1]}}]}]})");
  const fs::path s = script("plain.scenario",
                            "start\n"
                            "frames 3\n"
                            "expect app.screen.width == 480\n"
                            "expect app.orientation == \"landscapeleft\"\n");
  const fs::path shot = home.path() / "plain.png";
  const Outcome r = dolvik({"--assets", (home.path() / "assets").string(), "--size", "320", "480", "--landscape",
                            "--script", s.string(), "--screenshot", shot.string(), "--after", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto image = png(shot);
  ASSERT_EQ(image->width, 480);
  ASSERT_EQ(image->height, 320);
  for (int y : {0, 160, 319}) {
    for (int x : {0, 240, 479}) {
      const Color c = image->getPixel(x, y);
      EXPECT_NEAR(c.r, 0.25f, 1.5f / 255) << x << "," << y;
      EXPECT_NEAR(c.g, 0.5f, 1.5f / 255) << x << "," << y;
      EXPECT_NEAR(c.b, 0.75f, 1.5f / 255) << x << "," << y;
    }
  }
}

TEST_F(WindowTest, WithoutAScriptTheAppRunsFromItsFirstSceneUntilTheScreenshot) {
  const fs::path shot = home.path() / "first.png";
  const Outcome r = dolvik({"--screenshot", shot.string(), "--after", "0.5"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto image = png(shot);
  EXPECT_EQ(image->width, 540);
  EXPECT_EQ(image->height, 960);
}

// Into the gyroscope view, which films with the device camera.
constexpr const char* kGyroView =
    "start 02_HALVANE_Dolvik\n"
    "wait 1.2\n"
    "call SceneManagerCatalogueAR ViewGYRO\n"
    "wait 0.5\n"
    "expect SceneManagerCatalogueAR.camviewInfo == \"camGyro\"\n";

TEST_F(WindowTest, AnImageGivenAsTheCameraIsTheGyroscopeViewsBackground) {
  Texture picture(40, 30, TextureFormat::RGB24, false);
  const auto bytes = encodePng(picture);
  const fs::path camera = home.path() / "room.png";
  std::ofstream(camera, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const fs::path s =
      script("gyro.scenario", std::string(kGyroView) +
                                  "expect device.cameraActive == true\n"
                                  "expect @\"GyroRig/ARCamera\":CameraImageBackground.showing == true\n"
                                  "expect @\"GyroRig/ARCamera\":CameraImageBackground.texture.width == 40\n"
                                  "expect @\"GyroRig/ARCamera\":CameraImageBackground.texture.height == 30\n");
  const Outcome r = dolvik({"--camera", camera.string(), "--script", s.string()});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("dolvik: camera: image " + camera.string()), std::string::npos) << r.out;
}

TEST_F(WindowTest, WithoutACameraTheGyroscopeViewHasNoPicture) {
  const fs::path s =
      script("gyro.scenario", std::string(kGyroView) +
                                  "expect device.cameraActive == false\n"
                                  "expect @\"GyroRig/ARCamera\":CameraImageBackground.showing == false\n"
                                  "expect @\"GyroRig/ARCamera\":CameraImageBackground.texture !exists\n");
  const Outcome r = dolvik({"--script", s.string()});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// The share of pixels in a box (top-left origin, as the picture is seen) that pass `test`.
template <class F>
double shareOf(const Texture& image, int x0, int y0, int x1, int y1, F test) {
  int n = 0, hits = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      ++n;
      hits += test(image.getPixel(x, image.height - 1 - y)) ? 1 : 0;
    }
  }
  return n > 0 ? static_cast<double>(hits) / n : 0.0;
}

bool orange(const Color& c) { return c.r > 0.55f && c.g > 0.2f && c.g < 0.55f && c.b < 0.25f; }

// A salesperson's first visit in the window: the sign-in form against the reference account
// server on loopback, the main scene, a stove from the catalogue, and the app quits with what
// it stored.
TEST_F(WindowTest, ASalespersonSignsInAgainstTheAccountServerAndPlacesAStove) {
  const std::string password = "secret window 42";
  const fs::path db = home.path() / "accounts.db";
  {
    test::Child add = test::spawn(DOLVIK_ACCOUNT_SERVER_PROGRAM,
                                  {"add-account", "--db", db.string(), "--user", "demo.vendeur", "--range", "Suede"},
                                  home.path() / "add.err");
    ASSERT_GT(add.pid, 0);
    const std::string line = password + "\n";
    ASSERT_EQ(::write(add.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    test::closeInput(add);
    test::readAll(add.out);
    ASSERT_EQ(test::waitFor(add), 0) << test::readFile(home.path() / "add.err");
  }
  test::Child server = test::spawn(DOLVIK_ACCOUNT_SERVER_PROGRAM, {"serve", "--db", db.string(), "--port", "0"},
                                   home.path() / "serve.err");
  ASSERT_GT(server.pid, 0);
  const std::string listening = test::readLine(server.out).value_or("");
  const std::string prefix = "listening on ";
  ASSERT_EQ(listening.rfind(prefix, 0), 0u) << listening << test::readFile(home.path() / "serve.err");
  const std::string url = "http://" + listening.substr(prefix.size());

  const fs::path form = home.path() / "form.png";
  const fs::path before = home.path() / "before.png";
  const fs::path after = home.path() / "after.png";
  const fs::path s = script("first-visit.scenario",
                            "setting accountBaseUrl \"" + url +
                                "\"\n"
                                "pref int firstUse 1\n"
                                "start\n"
                                "frames 2\n"
                                "tap 270 130\n"  // the splash's start button
                                "wait 2\n"
                                "expect scene \"01MenuIntro\" loaded\n"
                                "set @\"canvasAll/PanelSignIn/InputUsername\":InputField.text \"demo.vendeur\"\n"
                                "set @\"canvasAll/PanelSignIn/InputPassword\":InputField.text \"" +
                                password +
                                "\"\n"
                                "screenshot \"" +
                                form.string() +
                                "\"\n"
                                "tap 270 512\n"  // SIGN IN
                                "wait 4\n"
                                "expect pref.status == 1\n"
                                "expect pref.gamme == \"Suede\"\n"
                                "expect scene \"02_HALVANE_Dolvik\" loaded\n"
                                "screenshot \"" +
                                before.string() +
                                "\"\n"
                                "call MoveCamStep LoadModel\n"
                                "wait 1.5\n"
                                "expect LoaderScriptObjectNew.productLoaded exists\n"
                                "screenshot \"" +
                                after.string() + "\"\n");
  const Outcome r = dolvik({"--script", s.string()});
  ::kill(server.pid, SIGTERM);
  test::waitFor(server);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find(password), std::string::npos);
  EXPECT_EQ(r.err.find(password), std::string::npos);

  // The form: its orange sign-in button carries its label, drawn in other pixels inside it.
  const auto formImage = png(form);
  int x0 = formImage->width, y0 = formImage->height, x1 = 0, y1 = 0;
  for (int y = 0; y < formImage->height; ++y) {
    for (int x = 0; x < formImage->width; ++x) {
      if (!orange(formImage->getPixel(x, formImage->height - 1 - y))) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  }
  ASSERT_GT(x1 - x0, 100) << "no orange sign-in button on the form";
  ASSERT_GT(y1 - y0, 30);
  const double label = shareOf(*formImage, x0, y0, x1, y1, [](const Color& c) { return !orange(c); });
  EXPECT_GT(label, 0.01) << "the button shows no label";
  EXPECT_LT(label, 0.6);

  // The stove stands in the middle of the showroom: dark metal where the floor was.
  const auto b = png(before);
  const auto a = png(after);
  ASSERT_EQ(a->width, 540);
  ASSERT_EQ(a->height, 960);
  auto dark = [](const Color& c) { return std::max({c.r, c.g, c.b}) < 0.2f; };
  // A band down the middle of the showroom, from the wall to the near floor: where the camera
  // frames the stove, wherever its framing puts it exactly.
  const int cx = a->width / 2, top = a->height * 35 / 100, bottom = a->height * 80 / 100;
  EXPECT_GT(shareOf(*a, cx - 40, top, cx + 40, bottom, dark), 0.08);
  EXPECT_LT(shareOf(*b, cx - 40, top, cx + 40, bottom, dark), 0.02);
  // And the rest is a room, not one colour: the wall above, the floor below.
  auto grey = [](const Color& c) { return std::abs(c.r - c.g) < 0.04f && std::abs(c.g - c.b) < 0.06f && c.r > 0.5f; };
  auto wood = [](const Color& c) { return c.r > c.g + 0.05f && c.g > c.b + 0.05f; };
  EXPECT_GT(shareOf(*a, 280, 190, 360, 260, grey), 0.8);
  EXPECT_GT(shareOf(*a, 300, 700, 520, 770, wood), 0.8);

  // Quit, with the sign-in stored for the next start.
  auto credentials = std::make_shared<FileCredentialStore>(home.path() / "data" / "credentials.json");
  SqlitePreferenceStore prefs(home.path() / "data" / "preferences.sqlite", credentials);
  EXPECT_EQ(prefs.getString("username"), "demo.vendeur");
  EXPECT_EQ(prefs.getInt("status"), 1);

  // Where the developers look at the app: the README's picture, refreshed by a local test run.
  if (std::getenv("CI") == nullptr) {
    std::error_code ec;
    fs::copy_file(after, fs::path(DOLVIK_SOURCE_DIR) / "docs" / "window.png", fs::copy_options::overwrite_existing, ec);
  }
}

// The intro menu's film: shown full screen over the app, on its side, then the app goes on.
TEST_F(WindowTest, TheIntroFilmPlaysFullScreenWhenItIsAmongTheAppsFiles) {
  const fs::path assets = home.path() / "assets";
  fs::copy(DOLVIK_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
  {
    // Red below, white above: which way up the film is shown.
    cv::VideoWriter writer((assets / "StreamingAssets" / "demohalvane.mp4").string(),
                           cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(64, 48));
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < 30; ++i) {
      cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(0, 0, 200));
      frame(cv::Rect(0, 0, 64, 24)).setTo(cv::Scalar(255, 255, 255));
      writer.write(frame);
    }
  }
  const fs::path shot = home.path() / "film.png";
  const fs::path s = script("film.scenario",
                            "start 01MenuIntro\n"
                            "call LoadLevel PlayVideo\n"
                            "wait 0.8\n"
                            "screenshot \"" +
                                shot.string() + "\"\n");
  const Outcome r = dolvik({"--assets", assets.string(), "--script", s.string()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("dolvik: film \"demohalvane.mp4\" plays"), std::string::npos) << r.out;
  const auto image = png(shot);
  const int cx = image->width / 2, cy = image->height / 2, d = std::min(image->width, image->height) / 5;
  const Color below = image->getPixel(cx, cy - d), above = image->getPixel(cx, cy + d);
  EXPECT_GT(below.r, 0.6f);
  EXPECT_LT(below.g, 0.2f);
  EXPECT_GT(above.g, 0.9f);
  // The black background round the picture, which keeps its shape.
  const Color edge = image->width > image->height ? image->getPixel(5, cy) : image->getPixel(cx, 5);
  EXPECT_LT(edge.r + edge.g + edge.b, 0.1f);

  // Without the file the film is skipped and says so.
  fs::remove(assets / "StreamingAssets" / "demohalvane.mp4");
  const Outcome skipped = dolvik({"--assets", assets.string(), "--script", s.string()});
  EXPECT_EQ(skipped.code, 0) << skipped.out << skipped.err;
  EXPECT_NE(skipped.out.find("dolvik: film \"demohalvane.mp4\" is not among the app's files: skipped"),
            std::string::npos)
      << skipped.out;
}

TEST_F(WindowTest, AFailingScriptFailsTheRun) {
  const fs::path s = script("wrong.scenario", "start\nexpect app.screen.width == 541\n");
  const Outcome r = dolvik({"--script", s.string()});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("FAIL " + s.string()), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("expected app.screen.width == 541, found 540"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dolvik
