// The colour components: the variant buttons' template, the swatch menu, the surround wall's
// and a room wall's materials, and the colours of 8 bits a channel the body takes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/catalogue/button_color.hpp"
#include "app/catalogue/color_wall_runtime.hpp"
#include "app/catalogue/menu_change_color.hpp"
#include "app/catalogue/render_color_foyer.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// The app's own assets: the variant buttons' template, the materials, the stove templates.
class Colours : public ::testing::Test {
 protected:
  // The registry is filled before the platform is built on it. The assets come from the source
  // tree, while the data directory lies under the test's temporary one, so each test starts with
  // its own platform and data.
  Colours() {
    registerAllTypes(reg);
    HeadlessPlatform::Options o;
    o.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
    o.dataDir = data.path() / "data";
    platform = std::make_unique<HeadlessPlatform>(reg, o);
  }
  Engine& engine() { return platform->engine(); }

  // Each call makes a new material, so a pointer comparison tells whether a renderer holds this
  // very one, even where two colours are equal.
  static std::shared_ptr<Material> plain(Color c) {
    auto m = std::make_shared<Material>();
    m->color = c;
    return m;
  }
  // The material is set as shared: two cubes given the same pointer draw with one material until
  // one of them gets its own copy.
  MeshRenderer* cube(const std::string& name, std::shared_ptr<Material> m) {
    auto* r = engine().createObject(name)->addComponent<MeshRenderer>();
    r->setMesh("cube");
    r->setSharedMaterial(std::move(m));
    return r;
  }

  // Members are destroyed in reverse order, so the platform goes first, while the registry and the
  // temporary directory it was given still exist. Keep it last.
  TypeRegistry reg;
  test::TempDir data;
  std::unique_ptr<HeadlessPlatform> platform;
};

TEST_F(Colours, EachVariantButtonOfTheTemplateAppliesItsVariant) {
  SceneObject* panel = engine().instantiate("ui/ButtonColor");
  ASSERT_NE(panel, nullptr);
  // The streamed message is evaluated only when the assertion fails, so front() is never called on
  // an empty list.
  ASSERT_TRUE(engine().diagnostics().lines().empty()) << engine().diagnostics().lines().front();
  auto* colours = panel->getComponent<ButtonColor>();
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->buttonColor.size(), 11u);
  ASSERT_EQ(colours->color.size(), 11u);
  EXPECT_EQ(colours->matFonte, engine().assets().load<Material>("Materials/Fonte"));
  EXPECT_EQ(colours->matFonteNoir, engine().assets().load<Material>("Materials/FonteNoir"));

  colours->matList.clear();
  // Red rises and blue falls with the index, button 3 getting (0.3, 0.5, 0.7), so no two variants
  // are alike and a button wired to its neighbour's variant would fail.
  for (int i = 0; i < 11; ++i) colours->matList.push_back(plain(Color(i / 10.0f, 0.5f, 1 - i / 10.0f, 1)));
  colours->UpdateShowButton(11);
  for (std::size_t i = 0; i < 11; ++i) {
    SCOPED_TRACE("button " + std::to_string(i));
    SceneObject* button = colours->buttonColor[i].get();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->activeSelf());
    // The swatch is the button's own image.
    EXPECT_EQ(&colours->color[i]->object(), button);
    // The press goes through the button component, so it checks the click wiring that came with
    // the template and not just the method behind it.
    button->getComponent<Button>()->press();
    // The colour is compared, not the pointer: matFonte stays the same material and takes on the
    // variant's colour.
    EXPECT_EQ(colours->matFonte->color, colours->matList[i]->color);
  }
  EXPECT_TRUE(engine().diagnostics().lines().empty());
}

TEST_F(Colours, TheSwatchMenuRecoloursTheChosenRenderersOwnMaterial) {
  SceneObject* menu = engine().createObject("Menu");
  auto* change = menu->addComponent<MenuChangeColor>();
  menu->addComponent<Image>()->color = Color::white();  // the menu's own background is no swatch
  const std::vector<Color> swatches = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  // The swatches are created in list order under the menu, so the index passed to ChangeTexture
  // later matches the index in this list.
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    SceneObject* s = engine().createObject("Swatch" + std::to_string(i), menu);
    s->addComponent<Image>()->color = swatches[i];
    if (i == 1) s->setActive(false);  // on a page not shown
  }
  const Color grey{0.5f, 0.5f, 0.5f, 1};
  auto shared = plain(grey);
  MeshRenderer* wall = cube("Wall", shared);
  MeshRenderer* other = cube("OtherWall", shared);
  // Nothing here fills imageRaw by hand, so a frame runs once the whole hierarchy exists. The
  // count of 3 takes in the inactive swatch and leaves out the menu's own image, which would
  // otherwise shift the indexes by one.
  platform->frame();
  ASSERT_EQ(change->imageRaw.size(), 3u);

  change->ChangeTexture(2);  // no renderer chosen yet
  EXPECT_EQ(wall->sharedMaterial()->color, grey);
  change->EditRender(wall);
  // Index 1 is the green swatch on the hidden object, which must be as usable as the others. The
  // wall gets its own copy in slot 0, so the other cube and the shared material stay grey.
  change->ChangeTexture(1);
  EXPECT_EQ(wall->sharedMaterial()->color, swatches[1]);
  EXPECT_TRUE(wall->ownsMaterial(0));
  EXPECT_EQ(other->sharedMaterial()->color, grey);
  EXPECT_EQ(shared->color, grey);
  // With three swatches the valid indexes are 0 to 2; one past the end and a negative one must
  // both leave the wall green.
  change->ChangeTexture(3);
  change->ChangeTexture(-1);
  EXPECT_EQ(wall->sharedMaterial()->color, swatches[1]);
  change->ChangeTexture(2);
  EXPECT_EQ(wall->sharedMaterial()->color, swatches[2]);
}

TEST_F(Colours, TheSurroundWallTakesTheNewMaterialAndItsColourSharedOrOwn) {
  // Two placed stoves, the first with its surround shown.
  SceneObject* first = engine().instantiate("models/DolvikPeis100");
  SceneObject* second = engine().instantiate("models/DolvikDO55");
  ASSERT_TRUE(first && second);
  platform->frame();
  first->find("WallFoyer")->setActive(true);
  auto* wallOfFirst = first->find("WallFoyer/murFoyer")->getComponent<Renderer>();
  auto* wallOfSecond = second->find("WallFoyer/murFoyer")->getComponent<Renderer>();
  const auto surround = engine().assets().load<Material>("Materials/MurFoyer");
  // Both stoves start from the same loaded material, so the later checks on the second wall show
  // that replacing the first one's material does not reach it.
  ASSERT_EQ(wallOfSecond->sharedMaterial(), surround);

  auto* foyer = engine().createObject("Habillage")->addComponent<RenderColorFoyer>();
  // Without a renderer the getter answers with the clear colour instead of failing.
  EXPECT_EQ(foyer->color(), Color::clear());
  foyer->setColor(Color::red());  // no renderer yet: nothing
  EXPECT_NE(surround->color, Color::red());

  auto stone = plain(Color(0.8f, 0.75f, 0.7f, 1));
  foyer->newMat = stone;
  // No renderer was assigned by hand: ApplyColorMat has to find the wall of the stove whose
  // surround is shown, then give it the new material itself, not a copy.
  foyer->ApplyColorMat();
  EXPECT_EQ(foyer->_renderer.get(), wallOfFirst);
  EXPECT_EQ(wallOfFirst->sharedMaterial(), stone);
  EXPECT_EQ(wallOfSecond->sharedMaterial(), surround);

  // Shared: the colour of the material every wall drawn with it shows.
  const Color blue{0.1f, 0.2f, 0.9f, 1};
  foyer->setColor(blue);
  EXPECT_EQ(stone->color, blue);
  EXPECT_EQ(foyer->color(), blue);
  // Own: a copy for this wall alone.
  foyer->useSharedMaterial = false;
  const Color green{0.2f, 0.7f, 0.3f, 1};
  // The write goes to the wall's own copy, so the wall turns green while stone keeps the blue set
  // through the shared path.
  foyer->setColor(green);
  EXPECT_EQ(foyer->color(), green);
  EXPECT_TRUE(wallOfFirst->ownsMaterial(0));
  EXPECT_EQ(stone->color, blue);

  // With the surround hidden the renderer found last is kept.
  first->find("WallFoyer")->setActive(false);
  auto brick = plain(Color(0.6f, 0.2f, 0.1f, 1));
  foyer->newMat = brick;
  // Applying a new material also replaces the wall's own green copy, even with useSharedMaterial
  // still false.
  foyer->ApplyColorMat();
  EXPECT_EQ(foyer->_renderer.get(), wallOfFirst);
  EXPECT_EQ(wallOfFirst->sharedMaterial(), brick);
  EXPECT_EQ(wallOfSecond->sharedMaterial(), surround);
  EXPECT_TRUE(engine().diagnostics().lines().empty());
}

TEST_F(Colours, ARoomWallTakesTheNewMaterial) {
  auto paint = plain(Color(0.9f, 0.9f, 0.8f, 1));
  MeshRenderer* wall = cube("Mur", paint);
  auto* runtime = engine().createObject("MurCouleur")->addComponent<ColorWallRuntime>();
  runtime->ApplyColorMat();  // nothing to apply
  runtime->wallRender = wall;
  // The wall is now set but newMat is still null; the wall must keep its paint and not lose its
  // material.
  runtime->ApplyColorMat();
  EXPECT_EQ(wall->sharedMaterial(), paint);
  auto tiles = plain(Color(0.3f, 0.3f, 0.35f, 1));
  runtime->newMat = tiles;
  runtime->ApplyColorMat();
  EXPECT_EQ(wall->sharedMaterial(), tiles);
}

// ---------------------------------------------------------------- colours of 8 bits a channel

struct Color32Case {
  const char* what;
  Value value;
  bool valid;
  // Compared only when valid is true; the rejected cases leave it empty.
  Color32 expected;
};

class Color32Values : public ::testing::TestWithParam<Color32Case> {};

TEST_P(Color32Values, AreWholeChannelsFrom0To255) {
  const Color32Case& c = GetParam();
  // An empty registry is enough, as this conversion needs no registered types.
  TypeRegistry reg;
  Color32 out;
  if (!c.valid) {
    // A rejected value must throw ValueError; the contents of out are not checked then.
    EXPECT_THROW(TypeTraits<Color32>::fromValue(c.value, out, reg), ValueError) << c.what;
    return;
  }
  TypeTraits<Color32>::fromValue(c.value, out, reg);
  EXPECT_EQ(out.r, c.expected.r) << c.what;
  EXPECT_EQ(out.g, c.expected.g) << c.what;
  EXPECT_EQ(out.b, c.expected.b) << c.what;
  EXPECT_EQ(out.a, c.expected.a) << c.what;
}

// The rejected cases sit just outside the rule: 256 and -1 miss the range by one, and 0.5 is in
// range but not whole, so a conversion that clamped or rounded would fail here.
INSTANTIATE_TEST_SUITE_P(
    Cases, Color32Values,
    ::testing::Values(Color32Case{"four channels", Value(Vec4(155, 27, 48, 128)), true, {155, 27, 48, 128}},
                      Color32Case{"three channels are opaque", Value(Vec3(0, 255, 10)), true, {0, 255, 10, 255}},
                      Color32Case{"above 255", Value(Vec4(256, 0, 0, 255)), false, {}},
                      Color32Case{"below 0", Value(Vec3(-1, 0, 0)), false, {}},
                      Color32Case{"a fraction", Value(Vec3(0.5f, 0, 0)), false, {}},
                      Color32Case{"two channels", Value(Vec2(1, 2)), false, {}},
                      Color32Case{"not a vector", Value("red"), false, {}}));

}  // namespace
}  // namespace dolvik::app
