/*
 * Checks how command line words become the host's options, and where the data folder goes for a
 * given environment. The parser returns true and fills the options, or returns false with a
 * message that names the argument at fault. The environment comes in as a function, so the tests
 * never touch the real one.
 */
#include "host/host_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace dolvik::host {
namespace {

TEST(HostOptions, TheCommandLineGivesTheWindowTheFilesAndTheScreenshot) {
  HostOptions o;
  std::string error;
  // Starts as true to show that the parser sets it to false itself.
  bool help = true;
  ASSERT_TRUE(parseHostOptions({"--size", "720", "1280", "--camera", "/dev/video2", "--screenshot", "out/a.png",
                                "--after", "2.5", "--script", "visit.scenario", "--data", "d", "--no-vsync"},
                               o, error, help))
      << error;
  EXPECT_FALSE(help);
  EXPECT_EQ(o.width, 720);
  EXPECT_EQ(o.height, 1280);
  EXPECT_EQ(o.camera, "/dev/video2");
  EXPECT_EQ(o.screenshot, std::filesystem::path("out/a.png"));
  EXPECT_DOUBLE_EQ(o.screenshotAfter, 2.5);
  EXPECT_EQ(o.script, std::filesystem::path("visit.scenario"));
  EXPECT_EQ(o.dataDir, std::filesystem::path("d"));
  EXPECT_FALSE(o.vsync);
}

TEST(HostOptions, LandscapePutsTheLongSideAcross) {
  struct Case {
    std::vector<std::string> args;
    int width, height;
  };
  // The flag works on the final size, so its place before or after --size makes no difference: 200
  // by 300 becomes 300 by 200 either way. A size that is already wide is not turned back to
  // upright.
  for (const Case& c : {Case{{}, 540, 960}, Case{{"--landscape"}, 960, 540}, Case{{"--size", "300", "200"}, 300, 200},
                        Case{{"--landscape", "--size", "200", "300"}, 300, 200},
                        Case{{"--size", "300", "200", "--landscape"}, 300, 200}}) {
    HostOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(parseHostOptions(c.args, o, error, help)) << error;
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, c.height);
  }
}

TEST(HostOptions, ABadCommandLineSaysWhatIsWrong) {
  const std::map<std::vector<std::string>, std::string> cases = {
      {{"--size", "540"}, "--size needs a width and a height"},
      {{"--size", "540", "wide"}, "--size needs two whole numbers of pixels from 16 to 8192, not 540 wide"},
      {{"--size", "8", "960"}, "--size needs two whole numbers of pixels from 16 to 8192, not 8 960"},
      {{"--after", "-1"}, "--after needs a number of seconds, not -1"},
      {{"--script"}, "--script needs a value"},
      {{"--screenshot", ""}, "--screenshot needs a path"},
      {{"--fullscreen"}, "unknown argument --fullscreen"},
  };
  for (const auto& [args, message] : cases) {
    HostOptions o;
    std::string error;
    bool help = false;
    EXPECT_FALSE(parseHostOptions(args, o, error, help));
    // The whole text is compared, since the user has nothing else to go by.
    EXPECT_EQ(error, message);
  }
}

TEST(HostOptions, TheDataFolderFollowsXdg) {
  auto env = [](std::map<std::string, const char*> vars) {
    // Captures the variables by value, because the returned function outlives this call; a missing
    // name gives null, as getenv() does.
    return [vars](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second;
    };
  };
  EXPECT_EQ(defaultDataDir(env({{"XDG_DATA_HOME", "/x/share"}, {"HOME", "/home/a"}})), "/x/share/dolvik");
  // A relative XDG_DATA_HOME is ignored in favour of the home folder, as the XDG rules ask.
  EXPECT_EQ(defaultDataDir(env({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/a"}})), "/home/a/.local/share/dolvik");
  // With neither variable set the result is an empty path, which a caller has to handle.
  EXPECT_EQ(defaultDataDir(env({})), "");
}

}  // namespace
}  // namespace dolvik::host
