// Paths that come from data stay inside their folder: the asset database's check, and the
// readers that go through it (the marker datasets, the text table), for names that climb out,
// absolute names, and symbolic links planted in the folder; and the preference file, which holds
// names, is its owner's alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/asset_database.hpp"
#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/headless/headless_tracking.hpp"
#include "platform/services/text_table.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* kDatasetXml = R"(<Dataset><Target name="MarkerA3" size="0.297 0.420"/></Dataset>)";

// A folder "in" and, beside it, a folder "outside" that nothing may reach from "in".
class PathConfinement : public ::testing::Test {
 protected:
  PathConfinement() {
    dir.write("in/a.txt", "inside");
    dir.write("in/sub/b.txt", "inside");
    dir.write("outside/secret.txt", "secret");
    fs::create_symlink(dir.path() / "outside" / "secret.txt", in() / "out.txt");
    fs::create_symlink(dir.path() / "outside", in() / "outdir");
    fs::create_symlink(in() / "a.txt", in() / "alias.txt");
    fs::create_symlink(dir.path() / "outside" / "nothing.txt", in() / "dangling.txt");
  }
  [[nodiscard]] fs::path in() const { return dir.path() / "in"; }
  [[nodiscard]] std::vector<fs::path> outsideFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "outside")) out.push_back(e.path());
    return out;
  }

  TempDir dir;
};

TEST_F(PathConfinement, TheAssetDatabaseCheckKeepsEveryPathInsideItsFolder) {
  struct Case {
    const char* path;
    bool accepted;
  };
  const Case cases[] = {
      {"a.txt", true},
      {"sub/b.txt", true},
      {"alias.txt", true},         // a link that stays inside
      {"new/folder/c.txt", true},  // not there yet: a file to be written
      {"../outside/secret.txt", false},
      {"sub/../../outside/secret.txt", false},
      {"/etc/passwd", false},
      {"out.txt", false},
      {"outdir/secret.txt", false},
      {"outdir/new.txt", false},  // a write through a linked folder
      {"dangling.txt", false},    // a write would create the file outside
      {"", false},
      {"a\\..\\b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    const fs::path file = AssetDatabase::confine(in(), c.path, why);
    EXPECT_EQ(!file.empty(), c.accepted) << why;
    EXPECT_EQ(why.empty(), c.accepted);
  }
}

TEST_F(PathConfinement, TheMarkerTrackerReadsNoDatasetFromOutsideItsFolder) {
  dir.write("in/Dolvik.xml", kDatasetXml);
  dir.write("in/Dolvik.dat", "data");
  dir.write("outside/Evil.xml", kDatasetXml);
  dir.write("outside/Evil.dat", "data");
  dir.write("in/Linked.xml", kDatasetXml);
  fs::create_symlink(dir.path() / "outside" / "Evil.dat", in() / "Linked.dat");
  fs::create_symlink(dir.path() / "outside" / "Evil.xml", in() / "LinkedXml.xml");
  dir.write("in/LinkedXml.dat", "data");
  HeadlessMarkerTracker tracker(in());
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"../outside/Evil.xml", "../outside/Evil.xml: refused: relative segment in asset path"},
      {(dir.path() / "outside" / "Evil.xml").string(),
       (dir.path() / "outside" / "Evil.xml").string() +
           ": refused: the dataset lies outside the streaming-assets folder"},
      {"LinkedXml.xml", "LinkedXml.xml: refused: the path leaves its folder through a symbolic link"},
      {"Linked.xml",
       "Linked.xml: its tracking data Linked.dat is refused: the path leaves its folder through a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(tracker.loadDataset(c.path, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_TRUE(tracker.datasets().empty());
  std::string error;
  EXPECT_NE(tracker.loadDataset("Dolvik.xml", error), nullptr) << error;
  EXPECT_NE(tracker.loadDataset((in() / "Dolvik.xml").string(), error), nullptr) << error;
}

TEST_F(PathConfinement, TheTextTableReadsNoFileALinkInItsFolderPointsOutOf) {
  dir.write("in/texts/a.csv", "key,EN\nhello,Hello\n");
  dir.write("outside/evil.csv", "key,EN\nsecret,Secret\n");
  fs::create_symlink(dir.path() / "outside" / "evil.csv", in() / "texts" / "evil.csv");
  TextTable table;
  table.loadFolder(in() / "texts");
  EXPECT_EQ(table.get("hello"), "Hello");
  EXPECT_EQ(table.get("secret"), "secret");  // the key itself: the text was not read
  ASSERT_EQ(table.problems().size(), 1u);
  EXPECT_EQ(table.problems()[0].file, "texts/evil.csv");
  EXPECT_EQ(table.problems()[0].what, "not read: the path leaves its folder through a symbolic link");

  // A text folder that is itself a link out of the asset folder.
  fs::create_directories(dir.path() / "linked");
  fs::create_symlink(dir.path() / "outside", dir.path() / "linked" / "texts");
  TextTable linked;
  linked.loadFolder(dir.path() / "linked" / "texts");
  EXPECT_EQ(linked.get("secret"), "secret");
  EXPECT_EQ(linked.problems().size(), 1u);
}

TEST(PreferenceFile, IsCreatedForItsOwnerAloneAndNarrowedWhenOpenToOthers) {
  TempDir dir;
  const fs::path file = dir.path() / "data" / "preferences.sqlite";
  auto credentials = std::make_shared<FileCredentialStore>(dir.path() / "credentials.json");
  auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0777u;
  };
  { SqlitePreferenceStore prefs(file, credentials); }
  EXPECT_EQ(mode(file), 0600u);
  fs::permissions(file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(mode(file), 0644u);
  { SqlitePreferenceStore prefs(file, credentials); }
  EXPECT_EQ(mode(file), 0600u);
}

}  // namespace
}  // namespace dolvik
