// The surround editor's numbers where a scenario script cannot show them all: the number forms
// over tables of values in the four languages of the app, typed centimetres read back, and the
// surfaces of a façade and a bench measured between points placed by hand.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app_types.hpp"
#include "app/surround/mesure_info.hpp"
#include "app/surround/surround_format.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// ---------------------------------------------------------------- number forms

struct CmCase {
  float value;
  const char* text;
};

// Two of the ties tell this rounding from half to even: 0.5 gives "001" and -2.5 gives "-003",
// where half to even would give "000" and "-002". The padding counts digits only, so -4 is written
// "-004" with its sign in front.
class WholeCentimetres : public ::testing::TestWithParam<CmCase> {};

TEST_P(WholeCentimetres, AreRoundedHalfAwayFromZeroWithThreeDigitsAtLeast) {
  // The value 29.999998f stands for a measured length that falls just short of a whole number. It
  // must read "030", so the number is rounded, not cut off.
  EXPECT_EQ(formatCm(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeCentimetres,
                         ::testing::Values(CmCase{7.5f, "008"}, CmCase{1234.4f, "1234"}, CmCase{45.0f, "045"},
                                           CmCase{120.000015f, "120"}, CmCase{29.999998f, "030"}, CmCase{0.4f, "000"},
                                           CmCase{0.5f, "001"}, CmCase{-4.0f, "-004"}, CmCase{-2.5f, "-003"}));

struct LocaleCase {
  const char* language;
  float value;
  const char* surface;  // "0.00"
  const char* general;  // up to seven significant digits
};

class LocaleNumbers : public ::testing::TestWithParam<LocaleCase> {};

// One separator, looked up from the language, feeds both forms. The surface form keeps two
// decimals even for a whole number, while the general form drops the zeros at the end, so 120 is
// "120.00" in one and "120" in the other.
TEST_P(LocaleNumbers, UseTheLanguagesDecimalSeparator) {
  const LocaleCase& c = GetParam();
  const char sep = decimalSeparator(c.language);
  EXPECT_EQ(formatSurface(c.value, sep), c.surface);
  EXPECT_EQ(formatGeneral(c.value, sep), c.general);
}

// The float nearest 1.025 lies just below it, at about 1.02499998, so two decimals give "1,02" and
// seven significant digits still give "1,025". A surface that rounds to zero loses its minus sign:
// -0.001 is "0.00", though the general form keeps "-0.001".
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleNumbers,
    ::testing::Values(LocaleCase{"English", 4.3200006f, "4.32", "4.320001"},
                      LocaleCase{"French", 4.32f, "4,32", "4,32"}, LocaleCase{"Italian", 150.5f, "150,50", "150,5"},
                      LocaleCase{"Spanish", 87.25f, "87,25", "87,25"}, LocaleCase{"English", 120.0f, "120.00", "120"},
                      LocaleCase{"French", 0.0f, "0,00", "0"}, LocaleCase{"Spanish", 1.025f, "1,02", "1,025"},
                      LocaleCase{"Italian", 1.0300001f, "1,03", "1,03"},
                      // Any other language writes a point.
                      LocaleCase{"Portuguese", 2.5f, "2.50", "2.5"}, LocaleCase{"English", -0.001f, "0.00", "-0.001"}));

struct ParseCase {
  const char* language;
  const char* text;
  // Empty means that the text must be refused, which differs from a parsed zero.
  std::optional<float> value;
};

class TypedCentimetres : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TypedCentimetres, AreNumbersOfTheLocaleOrNothing) {
  const ParseCase& c = GetParam();
  // Both sides are optionals: an empty one equals only another empty one, and two numbers must
  // match exactly. The typed text is printed with a failure because several cases have nothing
  // else to tell them apart.
  EXPECT_EQ(parseCm(c.text, decimalSeparator(c.language)), c.value) << c.text;
}

// Blanks round the number are skipped, but the rest must be a number to its end, so "150 CM" is
// refused rather than read as 150. A language accepts its own separator only. The value 1e39 fits
// a double but not a float, whose largest value is about 3.4e38, so the range is checked for
// single precision.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedCentimetres,
    ::testing::Values(ParseCase{"English", "120", 120.0f}, ParseCase{"English", " 45 ", 45.0f},
                      ParseCase{"English", "1.5", 1.5f}, ParseCase{"French", "1,5", 1.5f},
                      ParseCase{"Italian", "12,25", 12.25f}, ParseCase{"Spanish", "-5", -5.0f},
                      ParseCase{"English", "+3", 3.0f}, ParseCase{"English", "1e2", 100.0f},
                      ParseCase{"English", "2.", 2.0f}, ParseCase{"English", ".5", 0.5f},
                      // Not numbers: the panel ignores them.
                      ParseCase{"French", "1.5", std::nullopt}, ParseCase{"English", "1,5", std::nullopt},
                      ParseCase{"English", "150 CM", std::nullopt}, ParseCase{"English", "", std::nullopt},
                      ParseCase{"English", "  ", std::nullopt}, ParseCase{"English", "abc", std::nullopt},
                      ParseCase{"English", "-", std::nullopt}, ParseCase{"English", "1e", std::nullopt},
                      ParseCase{"English", "1.2.3", std::nullopt},
                      // Not finite: ignored like any other non-number.
                      ParseCase{"English", "1e999", std::nullopt}, ParseCase{"English", "1e39", std::nullopt},
                      ParseCase{"English", "-1e39", std::nullopt}, ParseCase{"English", "nan", std::nullopt},
                      ParseCase{"English", "inf", std::nullopt}, ParseCase{"English", "Infinity", std::nullopt}));

// ---------------------------------------------------------------- surfaces

// A façade and a right bench as pairs of points, each pair's distance a dimension. The points
// stand in a node scaled by 5 under one scaled by 0.2, as a placed model's surround does.
constexpr const char* kScene = R"({"objects": [{"name": "Model", "scale": [5, 5, 5], "children": [
  {"name": "WallFoyer", "scale": [0.2, 0.2, 0.2], "components": [{"type": "MesureInfo", "fields": {
     "largeurPointA": {"ref": "Model/WallFoyer/Facade/DA"}, "largeurPointB": {"ref": "Model/WallFoyer/Facade/DB"},
     "hauteurPointA": {"ref": "Model/WallFoyer/Facade/HA"}, "hauteurPointB": {"ref": "Model/WallFoyer/Facade/HB"},
     "longeurPointA": {"ref": "Model/WallFoyer/Facade/LA"}, "longeurPointB": {"ref": "Model/WallFoyer/Facade/LB"},
     "hauteurBancPointA": {"ref": "Model/WallFoyer/Banc/HA"}, "hauteurBancPointB": {"ref": "Model/WallFoyer/Banc/HB"},
     "longueurBancPointA": {"ref": "Model/WallFoyer/Banc/LA"}, "longueurBancPointB": {"ref": "Model/WallFoyer/Banc/LB"},
     "largeurBancPointA": {"ref": "Model/WallFoyer/Banc/WA"}, "largeurBancPointB": {"ref": "Model/WallFoyer/Banc/WB"},
     "infoMetreCarre": {"ref": "Panel/Facade/Text:Text"},
     "infoMetreCarreBancDroite": {"ref": "Panel/Banc/Text:Text"},
     "flecheFacade": {"ref": "Model/WallFoyer/Facade"}, "flecheBanc": {"ref": "Model/WallFoyer/Banc"}}}],
   "children": [
     {"name": "Facade", "children": [
       {"name": "DA"}, {"name": "DB", "position": [0, 0, 0.3]},
       {"name": "HA"}, {"name": "HB", "position": [0, 1.2, 0]},
       {"name": "LA", "position": [-0.75, 0, 0]}, {"name": "LB", "position": [0.75, 0, 0]}]},
     {"name": "Banc", "children": [
       {"name": "HA"}, {"name": "HB", "position": [0, 0, 0.4]},
       {"name": "LA"}, {"name": "LB", "position": [-1, 0, 0]},
       {"name": "WA"}, {"name": "WB", "position": [0, -0.35, 0]}]}]}]},
  {"name": "Panel", "children": [
    {"name": "Facade", "components": [{"type": "CanvasGroup"}], "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
    {"name": "Banc", "components": [{"type": "CanvasGroup"}], "children": [{"name": "Text", "components": [{"type": "Text"}]}]}]}]})";

// Builds a platform for each test and loads the scene above into it. The registry and the
// temporary folder are declared before the platform, so they are destroyed after it and outlive
// the engine that was given them.
class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllTypes(reg_);
    assets_.write("scenes/build.json", R"({"scenes": ["Scene"]})");
    assets_.write("scenes/Scene.json", kScene);
    HeadlessPlatform::Options o;
    o.assetsDir = assets_.path();
    o.dataDir = assets_.path() / "data";
    platform_ = std::make_unique<HeadlessPlatform>(reg_, o);
    // A frame is run after the load request and before the checks, so that the objects are there
    // to be found.
    engine().loadScene("Scene");
    platform_->frame();
    // The message is built only when the assertion fails, so front() is not called on an empty
    // list. Stopping here keeps a scene that loaded with complaints from showing up later as wrong
    // measurements.
    ASSERT_TRUE(engine().diagnostics().lines().empty()) << engine().diagnostics().lines().front();
    info_ = engine().findObjectOfType<MesureInfo>();
    ASSERT_NE(info_, nullptr);
  }
  Engine& engine() { return platform_->engine(); }
  // The path must name an object that carries a Text, since neither lookup is checked. The result
  // refers to the component's own string, so it shows the text as it is now.
  const std::string& text(const char* path) { return engine().find(path)->getComponent<Text>()->text; }

  TypeRegistry reg_;
  test::TempDir assets_;
  std::unique_ptr<HeadlessPlatform> platform_;
  MesureInfo* info_ = nullptr;
};

// The scales 5 and 0.2 cancel out, so a local distance of 0.3 is also 0.3 in the world and is
// reported as 30 centimetres. The same holds for 1.2 and for the 1.5 between -0.75 and 0.75.
TEST_F(Surfaces, OfAFacadeAreTwiceItsSideAndTwiceItsFront) {
  info_->UpdateMesureInfo();
  EXPECT_NEAR(info_->distanceLargeur, 30.0f, 1e-4f);
  EXPECT_NEAR(info_->distancehauteur, 120.0f, 1e-4f);
  EXPECT_NEAR(info_->distancelongeur, 150.0f, 1e-4f);
  // In single precision, as the product of the measured lengths.
  EXPECT_EQ(info_->mettreCarreResultA, info_->distanceLargeur * info_->distancehauteur * 0.0001f);
  // The factor 0.0001 turns square centimetres into square metres: 120 x 150 gives 1.8 for the
  // front and 30 x 120 gives 0.36 for a side. Twice each makes 0.72 + 3.6 = 4.32.
  EXPECT_EQ(info_->mettreCarreResultB, info_->distancehauteur * info_->distancelongeur * 0.0001f);
  EXPECT_EQ(info_->ResultFacade, 2 * info_->mettreCarreResultA + 2 * info_->mettreCarreResultB);
  EXPECT_NEAR(info_->ResultFacade, 4.32f, 1e-5f);
  EXPECT_EQ(text("Panel/Facade/Text"), "4.32 M2");
}

// The bench is 100 long, 40 high and 35 deep, in centimetres. Its front is 1.0 x 0.4 = 0.40, its
// two ends are 2 x 0.4 x 0.35 = 0.28 and its top is 1.0 x 0.35 = 0.35, which add up to 1.03.
TEST_F(Surfaces, OfABenchAreItsFrontTwoEndsAndTop) {
  info_->UpdateMesureInfo();
  EXPECT_NEAR(info_->mettreCarreBancResultA, 0.40f, 1e-6f);
  EXPECT_NEAR(info_->mettreCarreBancResultB, 0.28f, 1e-6f);
  EXPECT_NEAR(info_->mettreCarreBancResultC, 0.35f, 1e-6f);
  // The brackets matter: the comparison is exact, and float additions grouped another way can
  // differ in the last bit.
  EXPECT_EQ(info_->ResultBanc,
            info_->mettreCarreBancResultC + (info_->mettreCarreBancResultA + info_->mettreCarreBancResultB));
  EXPECT_EQ(text("Panel/Banc/Text"), "1.03 M2");
  EXPECT_EQ(engine().find("Panel/Banc")->getComponent<CanvasGroup>()->alpha(), 1.0f);
}

TEST_F(Surfaces, OfAHiddenBenchAreNoneAndTheirTextFades) {
  // Measuring once while the bench is visible gives it a surface of 1.03, so the zero expected
  // later proves a reset and not just an initial value.
  info_->UpdateMesureInfo();
  engine().find("Model/WallFoyer/Banc")->setActive(false);
  info_->UpdateMesureInfo();
  EXPECT_EQ(info_->ResultBanc, 0.0f);
  EXPECT_EQ(engine().find("Panel/Banc")->getComponent<CanvasGroup>()->alpha(), 0.0f);
  // The façade hidden keeps its last surface on the panel.
  engine().find("Model/WallFoyer/Facade")->setActive(false);
  // The two parts differ when hidden: the bench drops to zero, while the façade's result and text
  // stay at the 4.32 of the earlier measurement.
  info_->UpdateMesureInfo();
  EXPECT_NEAR(info_->ResultFacade, 4.32f, 1e-5f);
  EXPECT_EQ(text("Panel/Facade/Text"), "4.32 M2");
}

TEST_F(Surfaces, FollowTheModelsScale) {
  // Going from 5 to 10 doubles the lengths, so 1.2 reads as 240 centimetres and the surface grows
  // four times, to 17.28. No frame runs in between, so the measurement has to take the new scale
  // into account at once.
  engine().find("Model")->setLocalScale(Vec3(10));
  info_->UpdateMesureInfo();
  EXPECT_NEAR(info_->distancehauteur, 240.0f, 1e-3f);
  EXPECT_NEAR(info_->ResultFacade, 4 * 4.32f, 1e-4f);
}

}  // namespace
}  // namespace dolvik::app
