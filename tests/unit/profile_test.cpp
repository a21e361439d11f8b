// The salesperson profile where a scenario script cannot reach: the height label's number
// form over a table of values, stored heights that no script can write (not a number,
// infinite), and the banner's singleton rule with two live banners, which no scene of the app
// holds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/app_types.hpp"
#include "app/photo/height_label.hpp"
#include "app/photo/message_user_mode.hpp"
#include "app/photo/personnaliser_photo.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// Runs three independent checks: how a height becomes text, what the app does with a stored height
// that is not finite, and which of two live banners survives. The text checks are plain calls over
// tables of value and expected string. The other two build a OneScene, which writes a throwaway
// asset folder and starts a headless platform on it. Preferences have to be written between
// constructing OneScene and calling open(), because open() loads the scene and runs the frame
// whose effects are then checked.
struct NumberCase {
  float value;
  const char* text;
};

class ShortestNumber : public ::testing::TestWithParam<NumberCase> {};

// Exact float equality is meant here: 172.3f is not exactly 172.3, yet "172.3" parses back to the
// same float. The isfinite guard is needed because a NaN compares unequal even to itself.
TEST_P(ShortestNumber, IsTheShortestTextThatReadsBackAsTheSameFloat) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(shortestNumber(c.value), c.text);
  if (std::isfinite(c.value)) {
    EXPECT_EQ(std::stof(shortestNumber(c.value)), c.value);
  }
}

// Negative zero prints as "0" and still passes the read-back, since -0.0f equals 0.0f. 1e10f must
// come out in plain digits, without an exponent.
INSTANTIATE_TEST_SUITE_P(Cases, ShortestNumber,
                         ::testing::Values(NumberCase{175.0f, "175"}, NumberCase{180.0f, "180"},
                                           NumberCase{100.0f, "100"}, NumberCase{175.5f, "175.5"},
                                           NumberCase{163.25f, "163.25"}, NumberCase{0.1f, "0.1"},
                                           NumberCase{172.3f, "172.3"}, NumberCase{0.001f, "0.001"},
                                           NumberCase{0.0f, "0"}, NumberCase{-0.0f, "0"}, NumberCase{-12.5f, "-12.5"},
                                           NumberCase{7.0f, "7"}, NumberCase{1234567.0f, "1234567"},
                                           NumberCase{1e10f, "10000000000"},
                                           NumberCase{std::numeric_limits<float>::quiet_NaN(), "NaN"},
                                           NumberCase{std::numeric_limits<float>::infinity(), "Infinity"},
                                           NumberCase{-std::numeric_limits<float>::infinity(), "-Infinity"}));

struct LabelCase {
  const char* label;
  float centimetres;
  const char* text;
};

class HeightLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(HeightLabel, IsTheLabelASpacedColonTheNumberAndCm) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(heightLabel(c.label, c.centimetres), c.text);
}

// An empty label keeps the separator, so the text starts with a space. 168.5f shows that the
// number goes through unrounded.
INSTANTIATE_TEST_SUITE_P(Cases, HeightLabel,
                         ::testing::Values(LabelCase{"Your height", 175.0f, "Your height : 175cm"},
                                           LabelCase{"Votre taille", 180.0f, "Votre taille : 180cm"},
                                           LabelCase{"Su estatura", 168.5f, "Su estatura : 168.5cm"},
                                           LabelCase{"", 0.0f, " : 0cm"}));

// An app on a one-scene asset folder.
class OneScene {
 public:
  // The type registry and both scene files are filled in before the platform is built from them.
  explicit OneScene(const std::string& sceneJson) {
    registerAllTypes(reg_);
    assets_.write("scenes/build.json", R"({"scenes": ["Scene"]})");
    assets_.write("scenes/Scene.json", sceneJson);
    HeadlessPlatform::Options o;
    o.assetsDir = assets_.path();
    o.dataDir = assets_.path() / "data";
    platform_ = std::make_unique<HeadlessPlatform>(reg_, o);
  }
  Engine& engine() { return platform_->engine(); }
  // Loads the scene and runs its first frame.
  void open() {
    engine().loadScene("Scene");
    platform_->frame();
  }

 private:
  // Members are destroyed in reverse order, so the platform goes first, while the registry and the
  // folder it was built on still exist.
  TypeRegistry reg_;
  test::TempDir assets_;
  std::unique_ptr<HeadlessPlatform> platform_;
};

// ---------------------------------------------------------------- stored heights

class StoredHeightNotFinite : public ::testing::TestWithParam<float> {};

TEST_P(StoredHeightNotFinite, IsReplacedByTheDefaultHeight) {
  OneScene app(R"({"objects": [
    {"name": "Cam"},
    {"name": "Panel", "components": [{"type": "PersonnaliserPhoto", "fields": {"camAR": {"ref": "Cam"}}}]}
  ]})");
  // The bad height goes in before open(), so the scene meets it on loading, as if left by an
  // earlier run.
  prefs(app.engine()).setFloat(keys::tailleUser, GetParam());
  app.open();
  ASSERT_TRUE(app.engine().diagnostics().lines().empty()) << app.engine().diagnostics().lines().front();

  // The default is written back to the preferences as well as used, so the bad value does not
  // survive the first frame.
  EXPECT_EQ(prefs(app.engine()).getFloat(keys::tailleUser), 175.0f);
  const SceneObject* cam = app.engine().findAny("Cam");
  ASSERT_NE(cam, nullptr);
  // The camera's height is the default in metres: 175 / 100 = 1.75.
  EXPECT_FLOAT_EQ(cam->localPosition().y, 1.75f);
  EXPECT_FLOAT_EQ(cam->localPosition().z, -3.0f);
  const auto* panel = app.engine().findObjectOfType<PersonnaliserPhoto>(true);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->hauteurUser, 175.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredHeightNotFinite,
                         ::testing::Values(std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity()));

// ---------------------------------------------------------------- the banner's singleton

TEST(MessageUserModeSingleton, ASecondLiveBannerDestroysItsOwnObject) {
  OneScene app(R"({"objects": [
    {"name": "First", "components": [{"type": "MessageUserMode"}]},
    {"name": "Second", "components": [{"type": "MessageUserMode"}]}
  ]})");
  app.open();
  Engine& engine = app.engine();
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(engine.diagnostics().lines().empty()) << engine.diagnostics().lines().front();

  MessageUserMode* banner = singletonOf<MessageUserMode>(engine);
  ASSERT_NE(banner, nullptr);
  // The banner listed first in the scene keeps the singleton; the later one removes its whole
  // object, not just its component, within the first frame.
  EXPECT_EQ(banner->object().name(), "First");
  EXPECT_NE(engine.findAny("First"), nullptr);
  EXPECT_EQ(engine.findAny("Second"), nullptr);
  EXPECT_EQ(engine.findObjectsOfType<MessageUserMode>(true).size(), 1u);
}

}  // namespace
}  // namespace dolvik::app
