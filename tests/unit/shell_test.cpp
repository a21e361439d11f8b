// The app shell where a scenario script cannot look: number formatting, the preference keys,
// what the loaders hand to the platform (the e-mail's recipients, the film request, the
// rotation flags), the navigation switch over every access mode, the bytes the extraction
// writes, and the committed marker dataset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/shell/number_format.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/headless/headless_device.hpp"
#include "platform/input/input.hpp"
#include "platform/media/movie_player.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/services/credentials.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik {
namespace {

using test::TempDir;

std::filesystem::path appAssets() { return std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets"; }

using test::readFile;

// Scenario lines in a fresh app with every app type, whose services the test can then inspect.
class AppScript {
 public:
  // The temporary folder belongs to this object, so no two apps share stored preferences or
  // extracted files. Both stream arguments are out_, which puts everything the session prints into
  // output().
  explicit AppScript(const std::filesystem::path& assets = appAssets()) {
    app::registerAllTypes(registry_);
    HeadlessPlatform::Options options;
    options.assetsDir = assets;
    options.dataDir = data_.path() / "data";
    session_ = std::make_unique<script::Session>(registry_, options, "shell_test", out_, out_);
    script::installServiceCommands(*session_);
  }

  // Repeated calls continue in the same session, so time and scenes carry over from one batch of
  // lines to the next.
  bool run(const std::vector<std::string>& lines) { return session_->run(lines); }
  [[nodiscard]] std::string output() const { return out_.str(); }
  Engine& engine() { return session_->engine(); }
  [[nodiscard]] std::filesystem::path dataDir() const { return data_.path() / "data"; }
  template <class T>
  T& service() {
    // The lookup goes by the type asked for. A missing service throws, which fails the test with a
    // message instead of dereferencing null.
    T* t = engine().services().find<T>();
    if (!t) throw std::logic_error("service missing");
    return *t;
  }

 private:
  // Members are destroyed in reverse order, so the session, declared last, goes first while the
  // registry, folder and stream it was given still exist. Keep it last.
  TypeRegistry registry_;
  TempDir data_;
  std::ostringstream out_;
  std::unique_ptr<script::Session> session_;
};

// ---------------------------------------------------------------- number formatting

TEST(ShellProgressText, ThreeDigitsThenPercentAndFullFromNineTenths) {
  // Below nine tenths the percentage is rounded and padded: 0.125 is 12.5 percent and gives 013%.
  // From 0.9 on the text jumps straight to 100%, so 090% to 099% are not shown.
  struct Case {
    float progress;
    const char* text;
  } cases[] = {
      {0.0f, "000%"},  {0.05f, "005%"}, {0.123f, "012%"}, {0.125f, "013%"}, {0.45f, "045%"},
      {0.89f, "089%"}, {0.9f, "100%"},  {0.95f, "100%"},  {1.0f, "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::progressText(c.progress), c.text) << c.progress;
}

TEST(ShellFormat000, RoundsHalvesAwayAndPadsToThreeDigits) {
  // The sign stands outside the three digits, so -4 becomes -004. A half moves away from zero,
  // -12.5 to -013, and -0.4 rounds to zero without keeping its minus. Three digits is a minimum:
  // 1234.4 keeps all four.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "000"},   {7, "007"},       {12.3, "012"}, {12.5, "013"}, {99.5, "100"},
      {250, "250"}, {1234.4, "1234"}, {-4, "-004"},  {-0.4, "000"}, {-12.5, "-013"},
      // Beyond the 64-bit integers (a fuzzed length): every digit, no undefined conversion.
      {1e21, "1000000000000000000000"}, {-1e20, "-100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::format000(c.value), c.text) << c.value;
}

// ---------------------------------------------------------------- preference keys

TEST(ShellPreferenceKeys, EveryKeyWithItsStoredSpellingAndType) {
  using app::keys::Type;
  // The order counts as well, because the table is compared index by index. A changed spelling
  // would make the app miss values already stored under the old one.
  const std::vector<std::pair<std::string, Type>> stored = {
      {"username", Type::String},
      {"password", Type::String},
      {"status", Type::Int},
      {"connexionrapide", Type::Int},
      {"firstUse", Type::Int},
      {"gamme", Type::String},
      {"nombreDeConnexion", Type::Int},
      {"nombreDePhoto", Type::Int},
      {"societe", Type::String},
      {"commercial", Type::String},
      {"tailleUser", Type::Float},
      {"extentedTracking", Type::Int},
      {"pro", Type::Int},
      {"fond", Type::String},
      {"tuto", Type::Int},
  };
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(app::keys::all.size(), stored.size());
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(app::keys::all[i].name, stored[i].first);
    EXPECT_EQ(app::keys::all[i].type, stored[i].second) << stored[i].first;
    names.insert(app::keys::all[i].name);
  }
  // A set drops duplicates, so equal sizes prove that no two keys share a name.
  EXPECT_EQ(names.size(), stored.size());
  EXPECT_EQ(app::keys::extentedTracking.name, "extentedTracking");
}

TEST(ShellPreferenceKeys, TypedReadsAndWritesReachTheEnginesStore) {
  AppScript s;
  ASSERT_TRUE(s.run({"start 01MenuIntro"})) << s.output();
  app::Prefs p = app::prefs(s.engine());

  // A key that was not written is reported as absent, yet reading it still yields zero or false
  // rather than failing.
  EXPECT_FALSE(p.has(app::keys::tailleUser));
  EXPECT_EQ(p.getFloat(app::keys::tailleUser), 0.0f);
  EXPECT_FALSE(p.getBool(app::keys::connexionrapide));

  p.setFloat(app::keys::tailleUser, 182.5f);
  p.setBool(app::keys::connexionrapide, true);
  p.setString(app::keys::gamme, "Suede");
  p.setInt(app::keys::firstUse, 2);
  EXPECT_EQ(p.getFloat(app::keys::tailleUser), 182.5f);
  EXPECT_TRUE(p.getBool(app::keys::connexionrapide));
  EXPECT_FALSE(p.getBool(app::keys::firstUse));  // only 1 is true
  // Reading back through the script's pref paths shows that the values reached the engine's own
  // store and not just the Prefs object. It also shows that setBool stores the integer 1.
  ASSERT_TRUE(
      s.run({"expect pref.tailleUser ~= 182.5", "expect pref.connexionrapide == 1", "expect pref.gamme == \"Suede\""}))
      << s.output();

  // The password is written like any text but lands in the credential store.
  p.setString(app::keys::password, "s3cret");
  EXPECT_EQ(p.getString(app::keys::password), "s3cret");
  // The text read back above and the entry found here must agree, so both the write and the read
  // of this key are checked.
  EXPECT_EQ(s.service<CredentialStore>().get("password"), std::optional<std::string>("s3cret"));
}

TEST(ShellPreferenceKeys, WithoutAStoreKeysReadAsAbsentWritesAreDroppedAndTheStoreIsNamed) {
  TypeRegistry reg;
  app::registerAllTypes(reg);
  Engine engine(reg, EngineConfig{});  // no platform services at all
  app::Prefs p = app::prefs(engine);
  p.setInt(app::keys::firstUse, 1);
  p.setString(app::keys::gamme, "Suede");
  EXPECT_FALSE(p.has(app::keys::firstUse));
  EXPECT_EQ(p.getInt(app::keys::firstUse), 0);
  EXPECT_EQ(p.getString(app::keys::gamme), "");
  // Two writes and three reads find no store, but the diagnostic appears only once.
  EXPECT_EQ(engine.diagnostics().lines(), std::vector<std::string>{"missing platform service PreferenceStore"});
}

// ---------------------------------------------------------------- what the loaders hand over

TEST(ShellLoaders, EmailComposerGoesToTheContactAddressAlone) {
  AppScript s;
  // The contact address is set before the start. The http line prepares the reply for the
  // connectivity address, and the two frames after the call leave time for the request to be
  // handed over.
  ASSERT_TRUE(s.run({"setting contactEmail \"ventes@example.invalid\"", "start 01MenuIntro",
                     "http https://connectivity.example.invalid reply \"ok\"", "call LoadLevel Email", "frames 2"}))
      << s.output();
  const auto& requests = s.service<HeadlessShares>().requests();
  // Stops here if nothing was shared, because front() on an empty list is undefined.
  ASSERT_EQ(requests.size(), 1u);
  const ShareRequest& mail = requests.front();
  EXPECT_EQ(mail.kind, ShareRequest::Kind::Email);
  EXPECT_EQ(mail.recipients, std::vector<std::string>{"ventes@example.invalid"});
  EXPECT_TRUE(mail.cc.empty());
  EXPECT_TRUE(mail.bcc.empty());
  EXPECT_EQ(mail.subject, "Demande d'information Halvane");
  EXPECT_EQ(mail.body, "");
  EXPECT_EQ(mail.chooserTitle, "Send mail...");
}

TEST(ShellLoaders, FilmPlaysFullScreenInLandscapeLeftThenPortraitOnly) {
  AppScript s;
  ASSERT_TRUE(s.run({"start 01MenuIntro", "call LoadLevel PlayVideo"})) << s.output();
  // A reference, not a copy: the checks after the later waits read the flags as they are then.
  const Screen& screen = s.engine().input().screen();
  EXPECT_TRUE(screen.autorotateToLandscapeLeft);
  EXPECT_FALSE(screen.autorotateToPortrait);
  EXPECT_FALSE(screen.autorotateToPortraitUpsideDown);
  EXPECT_FALSE(screen.autorotateToLandscapeRight);
  EXPECT_EQ(screen.requestedOrientation(), ScreenOrientation::LandscapeLeft);

  // The service is found under its interface. The cast to a reference throws if another player is
  // installed, so the counters below cannot come from a wrong object.
  auto& player = dynamic_cast<HeadlessMoviePlayer&>(s.service<MoviePlayer>());
  EXPECT_EQ(player.requests(), 0u);  // not before 0.1 s
  // Just past the 0.1 s delay, so the request has been made but the return to portrait has not yet
  // been waited for.
  ASSERT_TRUE(s.run({"wait 0.12"})) << s.output();
  ASSERT_EQ(player.requests(), 1u);
  EXPECT_EQ(player.lastRequest()->path, "demohalvane.mp4");
  EXPECT_EQ(player.lastRequest()->backgroundColor, Color::black());
  EXPECT_EQ(player.lastRequest()->controls, MovieControls::Full);

  // The second wait adds to the first, about 0.72 s in all since the film was called for.
  ASSERT_TRUE(s.run({"wait 0.6", "expect app.orientation == \"portrait\""})) << s.output();
  EXPECT_TRUE(screen.autorotateToPortrait);
  EXPECT_FALSE(screen.autorotateToPortraitUpsideDown);
  EXPECT_FALSE(screen.autorotateToLandscapeLeft);
  EXPECT_FALSE(screen.autorotateToLandscapeRight);
  EXPECT_EQ(screen.requestedOrientation(), ScreenOrientation::Portrait);
  // Still one: turning back to portrait does not start the film again.
  EXPECT_EQ(player.requests(), 1u);
}

// ---------------------------------------------------------------- the intro film screen

TEST(ShellIntro, StartButtonAndTheTouchItEndsBuildTheMenuOnce) {
  AppScript s;
  ASSERT_TRUE(s.run({"start", "wait 0.5"})) << s.output();
  const int splash = s.engine().sceneByName("00_HALVANE_Splash")->handle();
  // The button's release is also a touch released on the film screen.
  ASSERT_TRUE(s.run({"tap 540 260", "frames 1", "expect scene \"01MenuIntro\" loaded"})) << s.output();
  // The menu has the very next handle after the splash scene, so no other scene took a handle in
  // between, as a second build from the same tap would.
  EXPECT_EQ(s.engine().sceneByName("01MenuIntro")->handle(), splash + 1);
}

// ---------------------------------------------------------------- the navigation switch

// A scene with the navigation switch alone, so that each access mode starts a fresh app.
std::filesystem::path navigationAssets(const TempDir& dir) {
  dir.write("scenes/build.json", R"({"scenes": ["Nav"]})");
  // No object sets an active flag, and the case of an unknown mode relies on all of them starting
  // active. ProOnlyB is listed in hideGO and is also the groupIconEdit of the second component, so
  // the public mode must leave it hidden with both components present.
  dir.write("scenes/Nav.json", R"({"objects": [
    {"name": "NavPublic"}, {"name": "NavPro"}, {"name": "UiFirstPublic"}, {"name": "UiFirstPro"},
    {"name": "ProOnlyA"}, {"name": "ProOnlyB"},
    {"name": "Nav", "components": [
      {"type": "ChangeNavigationProPublic", "fields": {
        "navPublic": {"ref": "NavPublic"}, "navPro": {"ref": "NavPro"},
        "uiFirstPublic": {"ref": "UiFirstPublic"}, "uiFirstPro": {"ref": "UiFirstPro"},
        "hideGO": [{"ref": "ProOnlyA"}, {"ref": "ProOnlyB"}]}},
      {"type": "SceneManagerNav", "fields": {"groupIconEdit": {"ref": "ProOnlyB"}}}]}]})");
  return dir.path();
}

TEST(ShellNavigation, EachAccessModeShowsItsNavigation) {
  // The log column is the text pro followed by the value read, which shows that an absent
  // preference and a stored 0 take the same branch.
  struct Case {
    const char* pref;  // the line that sets `pro` before start, or none
    const char* log;
    bool navPublic, navPro, uiFirstPublic, uiFirstPro, proOnly;
  } cases[] = {
      // A fresh install reads 0: public.
      {nullptr, "pro0", true, false, true, false, false},
      {"pref int pro 0", "pro0", true, false, true, false, false},
      {"pref int pro 1", "pro1", false, true, false, true, true},
      // Any other value leaves the scene as it was built.
      {"pref int pro 7", "pro7", true, true, true, true, true},
  };
  TempDir assets;
  navigationAssets(assets);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    // Built anew on each pass, with a data folder of its own, so a mode stored by one case cannot
    // reach the next. Only the scene files are shared.
    AppScript s(assets.path());
    std::vector<std::string> lines;
    if (c.pref) lines.emplace_back(c.pref);
    auto active = [](const char* name, bool on) {
      return std::string("expect object:\"") + name + "\".active == " + (on ? "true" : "false");
    };
    // No frames line stands between start and the checks, so the switch must have acted by the
    // time start returns. The frame rate is expected to be 60 in each mode.
    lines.insert(
        lines.end(),
        {"start Nav", std::string("expect log \"") + c.log + "\"", active("NavPublic", c.navPublic),
         active("NavPro", c.navPro), active("UiFirstPublic", c.uiFirstPublic), active("UiFirstPro", c.uiFirstPro),
         active("ProOnlyA", c.proOnly), active("ProOnlyB", c.proOnly), "expect app.targetFrameRate == 60"});
    EXPECT_TRUE(s.run(lines)) << s.output();
  }
}

// ---------------------------------------------------------------- extraction

TEST(ShellExtraction, WritesTheStreamingAssetBytesUnderThePersistentData) {
  AppScript s;
  // The data path names an Android expansion file and has to be set before start, as in the other
  // extraction tests.
  ASSERT_TRUE(s.run({"system datapath \"/mnt/obb/main.1.com.dolvik.showroom.obb\"", "start", "frames 3"}))
      << s.output();
  for (const char* rel : {"Markers/Dolvik.dat", "Markers/Dolvik.xml"}) {
    const std::string copied = readFile(s.dataDir() / "persistent" / rel);
    // Comparing the contents alone would also pass if both reads came back empty.
    EXPECT_FALSE(copied.empty()) << rel;
    EXPECT_EQ(copied, readFile(appAssets() / "StreamingAssets" / rel)) << rel;
  }
}

TEST(ShellExtraction, AFileThatCannotBeWrittenIsReportedNotDone) {
  AppScript s;
  // A plain file where the dataset folder should be: neither file can land.
  std::ofstream(s.dataDir() / "persistent" / "Markers") << "in the way";
  // The second file is still attempted after the first one fails, and dpack holds the error text
  // along with the path of that second file.
  ASSERT_TRUE(s.run({"system datapath \"/mnt/obb/main.1.com.dolvik.showroom.obb\"", "start", "frames 3",
                     "expect log \"Extracting Markers/Dolvik.dat to Persistant Data\"",
                     "expect log contains \"Error unpacking:cannot create \"",
                     "expect log \"Extracting Markers/Dolvik.xml to Persistant Data\"",
                     "expect ReplaceContentPath.dpack contains \"Error unpacking:cannot create \"",
                     "expect ReplaceContentPath.dpack contains \"Markers/Dolvik.xml\""}))
      << s.output();
  // The obstacle itself survives: extraction does not delete a file to make room for its folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(s.dataDir() / "persistent" / "Markers"));
}

TEST(ShellExtraction, ACopyReplacesAFileWholeOrLeavesItAsItWas) {
  TempDir assets;
  assets.write("scenes/build.json", R"({"scenes": ["Boot"]})");
  // With replacefiles set, a file already at the destination is to be overwritten, which is what
  // gives the two passes below something to replace.
  assets.write("scenes/Boot.json", R"({"objects": [{"name": "Extract", "components": [
      {"type": "ReplaceContentPath", "fields": {"paths": ["Markers/a.dat"], "replacefiles": true}}]}]})");
  assets.write("StreamingAssets/Markers/a.dat", "NEW DATASET");
  // The passes differ only in whether a folder occupies the name a.dat.part, which the copy needs
  // for its own file.
  for (bool blocked : {true, false}) {
    SCOPED_TRACE(blocked ? "the copy cannot be written" : "the copy lands");
    AppScript s(assets.path());
    const auto dest = s.dataDir() / "persistent" / "Markers" / "a.dat";
    std::filesystem::create_directories(dest.parent_path());
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the script starts.
    std::ofstream(dest) << "OLD DATASET";
    // Something in the way of the copy beside the destination.
    if (blocked) std::filesystem::create_directories(dest.string() + ".part");
    ASSERT_TRUE(s.run({"system datapath \"/mnt/obb/main.1.com.dolvik.showroom.obb\"", "start", "frames 3",
                       blocked ? "expect log contains \"Error unpacking:cannot write \""
                               : "expect no log contains \"Error unpacking\""}))
        << s.output();
    // The new bytes go to the .part file first, so a failure there leaves the old dataset complete
    // instead of cut short.
    EXPECT_EQ(readFile(dest), blocked ? "OLD DATASET" : "NEW DATASET");
    if (!blocked) {
      // A finished copy takes the place of the destination and leaves no .part file behind.
      EXPECT_FALSE(std::filesystem::exists(dest.string() + ".part"));
    }
  }
}

TEST(ShellExtraction, APathThatLeavesEitherFolderIsRefusedAndNothingOutsideIsTouched) {
  TempDir assets;
  TempDir outside;
  assets.write("scenes/build.json", R"({"scenes": ["Boot"]})");
  // Lies in the second temporary folder, which is neither the assets nor the persistent data. It
  // is pasted into the JSON below as it is, so it must hold no quotes or backslashes.
  const std::string absolute = (outside.path() / "abs" / "evil.dat").string();
  // Four paths leave in different ways: by parent segments, as an absolute path, through a link on
  // the source side and through a linked folder on the destination side. The good path comes last,
  // so its copy also proves that a refusal does not end the list.
  assets.write("scenes/Boot.json", R"({"objects": [{"name": "Extract", "components": [
      {"type": "ReplaceContentPath", "fields": {"paths": ["../../../outside/evil.dat", ")" +
                                       absolute + R"(", "Markers/link.dat", "Linked/a.dat", "Markers/a.dat"]}}]}]})");
  assets.write("StreamingAssets/Markers/a.dat", "DATASET");
  // The source of Linked/a.dat is an ordinary file, so its refusal can only be due to the
  // destination.
  assets.write("StreamingAssets/Linked/a.dat", "DATASET");
  outside.write("secret.dat", "SECRET");
  // The Markers folder has to exist before a link can be made in it, hence after a.dat is written
  // there.
  std::filesystem::create_symlink(outside.path() / "secret.dat", assets.path() / "StreamingAssets/Markers/link.dat");
  AppScript s(assets.path());
  // A folder of the persistent data that links out: a write into it would land outside.
  std::filesystem::create_directories(s.dataDir() / "persistent");
  // A real, empty folder as the link's target: a write that followed the link would succeed and
  // show up in the is_empty check below.
  std::filesystem::create_directories(outside.path() / "linked");
  std::filesystem::create_symlink(outside.path() / "linked", s.dataDir() / "persistent" / "Linked");
  // The refused paths must show up as diagnostics and not as extraction lines in the log. The
  // count of 1 makes sure that the eight frames do not repeat the one good copy.
  ASSERT_TRUE(s.run({"system datapath \"/mnt/obb/main.1.com.dolvik.showroom.obb\"", "start", "frames 8",
                     "expect log \"Extracting Markers/a.dat to Persistant Data\"",
                     "expect log contains \"Error unpacking:relative segment in asset path path: ../../../outside\"",
                     "expect log count \"Extracting Markers/a.dat to Persistant Data\" 1",
                     "expect no log contains \"Extracting ../\"", "expect no log contains \"Extracting /\"",
                     "expect no log contains \"Extracting Markers/link.dat\"",
                     "expect no log contains \"Extracting Linked/a.dat\"",
                     "expect diagnostic contains \"outside/evil.dat\"", "expect diagnostic contains \"abs/evil.dat\"",
                     "expect diagnostic contains \"Markers/link.dat\"", "expect diagnostic contains \"Linked/a.dat\""}))
      << s.output();
  EXPECT_EQ(readFile(s.dataDir() / "persistent" / "Markers" / "a.dat"), "DATASET");
  EXPECT_FALSE(std::filesystem::exists(s.dataDir() / "persistent" / "Markers" / "link.dat"));
  EXPECT_TRUE(std::filesystem::is_empty(outside.path() / "linked"));
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "abs"));
  // Where the relative path would land: from data/persistent, three steps up pass data and the
  // temporary folder and end in that folder's parent, next to which outside would appear.
  EXPECT_FALSE(std::filesystem::exists(s.dataDir().parent_path().parent_path() / "outside"));
  const auto& lines = s.engine().diagnostics().lines();
  const std::vector<std::string> refused = {"../../../outside/evil.dat", absolute, "Markers/link.dat", "Linked/a.dat"};
  // Each refusal must name the component, object, scene file and field, so that whoever edits the
  // scene can find the entry.
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const std::string expected =
        "ReplaceContentPath on \"Extract\" in scenes/Boot.json, field paths: \"" + path + "\" is refused: ";
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The reason after the colon is left open, but each path must be reported exactly once.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(expected, 0) == 0; }), 1);
  }
}

// ---------------------------------------------------------------- the marker dataset

TEST(ShellMarkerDataset, DatHoldsOneImageForEachTargetOfTheDescription) {
  const auto folder = appAssets() / "StreamingAssets" / "Markers";
  // The description sets the expected order too: the loop over the binary file below takes its
  // records in the order of these targets.
  const auto targets = parseDatasetXml(readFile(folder / "Dolvik.xml"), "Dolvik.xml");
  std::vector<std::string> names;
  for (const auto& t : targets) names.push_back(t.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"MarkerA3", "marker04b", "markerSOL", "markerSOLV2", "MarkerBigRollUpv2"}));

  const std::string dat = readFile(folder / "Dolvik.dat");
  // The one read position, shared by the lambdas through capture by reference. Each read moves it,
  // so the order of the calls below is the layout of the file.
  std::size_t at = 0;
  // Throws when fewer than n bytes remain. substr would instead return a shorter string, and the
  // readers below would index past its end.
  auto take = [&](std::size_t n) {
    if (at + n > dat.size()) throw std::out_of_range("Dolvik.dat ends early");
    std::string bytes = dat.substr(at, n);
    at += n;
    return bytes;
  };
  // Low byte first: the bytes 40 01 in hex give 0x40 + 0x100 = 320. The casts to unsigned char
  // keep bytes from 0x80 up from turning negative.
  auto u16 = [&] {
    const std::string b = take(2);
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8);
  };
  // Also low byte first, built from the last byte down: 40 01 00 00 runs through 0, 0, 1 and ends
  // at 0x140, which is 320.
  auto u32 = [&] {
    const std::string b = take(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
  };
  // Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0 and not a
  // value near a billion.
  auto f32 = [&] {
    const std::uint32_t bits = u32();
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  // Standard CRC-32, one bit at a time without a table. 0u - (crc & 1u) is all ones when the
  // lowest bit is set and zero otherwise, so the polynomial is applied only in the first case. The
  // inverted start value and the final inversion belong to the standard.
  auto crc32 = [](std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };

  ASSERT_EQ(take(4), "DVKM");
  EXPECT_EQ(u16(), 1u);
  // Stops on a wrong count, since the loop would otherwise read records that are not there or take
  // the checksum for one.
  ASSERT_EQ(u16(), targets.size());
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    const std::uint32_t nameLength = u16();
    EXPECT_EQ(take(nameLength), target.name);
    EXPECT_FLOAT_EQ(f32(), target.size.x);
    EXPECT_FLOAT_EQ(f32(), target.size.y);
    // Declarators in one declaration are evaluated from left to right, so w is read before h. As
    // arguments of a single call their order would not be fixed.
    const std::uint32_t w = u16(), h = u16();
    EXPECT_EQ(std::max(w, h), 320u);
    // The longer side is 320 and the other a whole number of pixels, so the ratio is only close:
    // 1.414 gives 320 by 226, which is 1.416.
    EXPECT_NEAR(static_cast<double>(w) / h, target.size.x / target.size.y, 0.01);
    const std::uint32_t count = u32();
    // One byte for each pixel. A wrong count must stop the test, because it decides where the next
    // record begins.
    ASSERT_EQ(count, w * h);
    const std::string pixels = take(count);
    EXPECT_EQ(static_cast<unsigned char>(pixels.front()), 0u);  // the black border
    // At least one pixel is not black, so an image that is nothing but border does not pass.
    EXPECT_NE(pixels.find_first_not_of('\0'), std::string::npos);
  }
  // Kept before the checksum is read, because that read moves the position and the order in which
  // the arguments below are evaluated is not fixed. The checksum covers all bytes before itself,
  // header included.
  const std::size_t end = at;
  EXPECT_EQ(u32(), crc32(std::string_view(dat).substr(0, end)));
  // The checksum is the last thing in the file; trailing bytes would leave the position short of
  // the size.
  EXPECT_EQ(at, dat.size());
}

}  // namespace
}  // namespace dolvik
