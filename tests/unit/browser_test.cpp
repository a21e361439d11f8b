// The catalogue browser and its companions on small scenes built in code: what the main scene's
// scenarios cannot reach (a turned browser, preview lights, an unwired strip, a linked
// browser, the Mirel variant viewers and their forwarders).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/catalogue/browser_companions.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/mirel_variantes.hpp"
#include "app/catalogue/move_cam_step.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/media/animation.hpp"
#include "platform/render/light.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// Gives the preview and the installed model the same template name, so a test can tell the record
// shown from the name of the object: record "B" shows as "P1".
Models record(const std::string& nameShort, const std::string& preview) {
  Models m;
  m.nameShort = nameShort;
  m.nameLong = "Dolvik " + nameShort;
  m.namePrefabToLoad = preview;
  m.namePrefabInstallToLoad = preview;
  return m;
}

// A preview: a body, a lamp inside it, and a nested part.
std::string previewTemplate(const std::string& name) {
  // The parts differ from what the browser must set: "Door" sits two levels down on layer 3, and
  // the lamp is inactive with a mask of all bits.
  return R"({"name": ")" + name + R"(", "children": [
    {"name": "Body", "components": [{"type": "MeshRenderer", "fields": {"mesh": "cube"}}],
     "children": [{"name": "Door", "layer": 3}]},
    {"name": "Lamp", "active": false, "components": [{"type": "Light", "fields": {"cullingMask": -1}}]}]})";
}

// Builds each scene in code on a headless platform. The platform is created on the first call of
// engine(), so files for the assets folder can be written before it.
class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    registerAllTypes(reg);
    // "t480" is in no record of catalogue(); a browser shows it when it starts, before any call of
    // GoToModel.
    for (const char* name : {"t480", "P0", "P1", "P2"})
      assets.write("ModelsShowroom/" + std::string(name) + ".json", previewTemplate(name));
  }

  Engine& engine() {
    if (!platform) {
      HeadlessPlatform::Options o;
      o.assetsDir = assets.path();
      o.dataDir = assets.path() / "data";
      platform = std::make_unique<HeadlessPlatform>(reg, o);
    }
    return platform->engine();
  }

  // A catalogue given in code: set before the component wakes, so no file is read.
  InfoModels& catalogue() {
    SceneObject* o = engine().createObject("InfoModels");
    o->setActive(false);
    auto* info = o->addComponent<InfoModels>();
    // Fills the Dolvik list and leaves the other groups empty, which the tests on groups rely on.
    info->catalogueModels = {record("A", "P0"), record("B", "P1"), record("C", "P2")};
    o->setActive(true);
    return *info;
  }

  // A strip of thumbnails, each a button with an "image" child.
  SceneObject& strip(const std::string& name, int count) {
    SceneObject* container = engine().createObject(name);
    for (int i = 0; i < count; ++i) {
      SceneObject* thumb = engine().createObject("Vignette" + std::to_string(i), container);
      // Two units apart, so that a position names one thumbnail: "Vignette2" stands at x = 4. With
      // all of them at the origin, the check on the selection frame would prove nothing.
      thumb->setLocalPosition(Vec3(static_cast<float>(i) * 2, 0, 0));
      thumb->addComponent<Button>();
      engine().createObject("image", thumb)->addComponent<Image>();
    }
    return *container;
  }

  // Makes a browser that is already started. The object stays inactive while setUp fills the
  // fields, so the component wakes with its links in place. It uses the platform directly, which
  // exists because catalogue() or engine() has run before it.
  MoveCamStep& browser(InfoModels& info, const std::function<void(MoveCamStep&)>& setUp = {}) {
    SceneObject* o = engine().createObject("MoveCamStep");
    o->setActive(false);
    auto* b = o->addComponent<MoveCamStep>();
    b->infoModels = &info;
    if (setUp) setUp(*b);
    o->setActive(true);
    platform->frame();  // start
    return *b;
  }

  [[nodiscard]] std::vector<std::string> diagnostics() { return engine().diagnostics().lines(); }

  TypeRegistry reg;
  test::TempDir assets;
  std::unique_ptr<HeadlessPlatform> platform;
};

// ---------------------------------------------------------------- the preview

TEST_F(BrowserTest, PreviewStandsAtTheOriginTurnedLikeTheBrowserOnTheShowroomLayer) {
  InfoModels& info = catalogue();
  MoveCamStep& b = browser(info, [](MoveCamStep& s) {
    s.object().setPosition(Vec3(4, 1, -2));
    s.object().setEulerAngles(Vec3(0, 30, 0));
    // A mask with one bit, not a layer number: 1 << 22 selects layer 22, the layer the preview is
    // expected on below.
    s.lighLayer = 1 << 22;
  });
  ASSERT_TRUE(diagnostics().empty()) << diagnostics().front();
  b.GoToModel(1);

  SceneObject* preview = b.ModelAInstantiate.get();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->name(), "P1");
  // The browser itself stands at (4, 1, -2), so the preview takes its rotation but not its
  // position.
  EXPECT_NEAR(glm::length(preview->position()), 0.0f, 1e-5f);
  // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(preview->rotation(), b.object().rotation())), 1.0f, 1e-5f);
  EXPECT_EQ(preview->layer(), 22);
  EXPECT_EQ(preview->find("Body/Door")->layer(), 22);
  EXPECT_EQ(preview->find("Lamp")->layer(), 22);
  // The lamp is switched off in the template; it still gets the showroom's lights mask.
  EXPECT_EQ(preview->find("Lamp")->getComponent<Light>()->cullingMask, 1 << 22);
}

TEST_F(BrowserTest, AnotherLayerChosenForTheShowroomIsUsedForEveryPart) {
  InfoModels& info = catalogue();
  MoveCamStep& b = browser(info, [](MoveCamStep& s) { s.layerModelShowroom = 17; });
  // No step has been made yet: this is the preview shown at start.
  EXPECT_EQ(b.ModelAInstantiate->name(), "t480");
  EXPECT_EQ(b.ModelAInstantiate->find("Body/Door")->layer(), 17);
}

// Each step frees the assets nothing uses; the open browser still reads each preview's files
// once, and lets them go when it hands over to the placement screen.
TEST_F(BrowserTest, PreviewFilesAreReadOnceWhileTheBrowserIsOpen) {
  assets.write("models/M0.json", R"({"name": "M0", "children": [{"name": "Read first"}]})");
  // "P0" is now a file that builds on a second one, so the test covers an asset reached through
  // another as well as the preview's own file.
  assets.write("ModelsShowroom/P0.json", R"({"template": "models/M0", "name": "P0"})");
  InfoModels& info = catalogue();
  MoveCamStep& b = browser(info);
  b.GoToModel(0);
  b.GoToModel(1);
  // Lets a frame pass on "P1", so that anything free to go has had its chance before the file
  // changes on disk.
  platform->frame();
  assets.write("models/M0.json", R"({"name": "M0", "children": [{"name": "Read again"}]})");
  // The file now says "Read again". Finding "Read first" proves that the copy in memory was used.
  b.GoToModel(0);
  EXPECT_NE(b.ModelAInstantiate->find("Read first"), nullptr);

  // From here the browser no longer holds the files. The step to "P1" and the frame take "P0" out
  // of use, so the next step has to read the new text.
  b.LoadScreenForLoad();
  b.GoToModel(1);
  platform->frame();
  b.GoToModel(0);
  EXPECT_NE(b.ModelAInstantiate->find("Read again"), nullptr);
  EXPECT_TRUE(diagnostics().empty()) << diagnostics().front();
}

// ---------------------------------------------------------------- thumbnails

TEST_F(BrowserTest, OnlyAStripWithASliderIsWiredAndEachTouchShowsItsPhoto) {
  InfoModels& info = catalogue();
  SceneObject& dolvik = strip("Dolvik", 3);
  SceneObject& mirel = strip("Mirel", 2);
  auto sprite = std::make_shared<Sprite>();
  // The other thumbnails have no sprite, so a match on the photo can come from the third one
  // alone.
  dolvik.find("Vignette2/image")->getComponent<Image>()->sprite = sprite;
  SceneObject* photo = engine().createObject("Photo");
  auto* photoImage = photo->addComponent<Image>();
  SceneObject* frame = engine().createObject("Selection");

  MoveCamStep& b = browser(info, [&](MoveCamStep& s) {
    s.containerBoutonDolvik = &dolvik;
    s.containerBoutonMirel = &mirel;
    // The Mirel strip is given no slider. Its thumbnails are still counted (2), but pressing them
    // is left without a listener.
    s.sliderVignetteDolvik = engine().createObject("Slider")->addComponent<Slider>();
    s.selectionVignetteDolvik = frame;
    s.photoProduit = photoImage;
  });
  EXPECT_EQ(b.listModelDolvik, 3);
  EXPECT_EQ(b.listModelMirel, 2);
  EXPECT_EQ(b.listModelOvra, 4);  // no container: the count given stays
  EXPECT_EQ(b.boutonsVignetteMirel[1]->onClick.listenerCount(), 0u);

  // The third thumbnail has index 2, which becomes the level and selects record "C" with preview
  // "P2".
  b.boutonsVignetteDolvik[2]->press();
  EXPECT_EQ(b.level, 2);
  EXPECT_EQ(b.ModelAInstantiate->name(), "P2");
  EXPECT_EQ(photoImage->sprite, sprite);
  EXPECT_EQ(frame->parent(), dolvik.find("Vignette2"));
  // The frame becomes the first child, ahead of "image", and takes the thumbnail's position.
  EXPECT_EQ(frame->siblingIndex(), 0);
  EXPECT_NEAR(glm::length(frame->position() - dolvik.find("Vignette2")->position()), 0.0f, 1e-5f);
}

// ---------------------------------------------------------------- groups without records

TEST_F(BrowserTest, AKeyThatNamesNoGroupShowsNothingAndBreaksNothing) {
  InfoModels& info = catalogue();
  MoveCamStep& b = browser(info);
  b.GoToModel(1);
  // The key is stored although it matches no group, and the step that follows then finds no list
  // to move in.
  b.ViewGroupModel("poele");
  EXPECT_EQ(b.vewGroupActuel, "poele");
  b.NextStep();
  EXPECT_EQ(b.modelToLoad, "P1");
  EXPECT_EQ(b.ModelAInstantiate->name(), "P1");
  // An empty group is the same: the display stays.
  b.ViewGroupMirel();
  b.BackStep();
  EXPECT_EQ(b.modelToLoad, "P1");
  b.ViewGroupDolvik();
  // The level was still 1 after the two groups without records, so this step leads to 2 and "P2".
  b.NextStep();
  EXPECT_EQ(b.level, 2);
  EXPECT_EQ(b.modelToLoad, "P2");
  EXPECT_TRUE(diagnostics().empty()) << diagnostics().front();
}

// ---------------------------------------------------------------- the linked browser

TEST_F(BrowserTest, LeavingTheHouseGalleryClearsTheLinkedBrowserToo) {
  InfoModels& info = catalogue();
  // Made first, because the setup of the other browser takes its address.
  MoveCamStep& second = browser(info);
  MoveCamStep& first = browser(info, [&](MoveCamStep& s) { s.moveCamStep = &second; });
  second.galeryHouse3DMode = true;
  first.galeryHouse3DMode = true;
  first.BackHouseGalery3D();
  EXPECT_FALSE(first.galeryHouse3DMode);
  EXPECT_FALSE(second.galeryHouse3DMode);
}

// ---------------------------------------------------------------- companions

TEST_F(BrowserTest, VariantViewerShowsOneVariantAndWrapsBothWays) {
  SceneObject* model = engine().createObject("Mirel740");
  auto* viewer = model->addComponent<Mirel740Variantes>();
  for (int i = 0; i < 3; ++i) viewer->listVariante.emplace_back(engine().createObject("V" + std::to_string(i), model));
  // Writes one digit per variant, so "010" means that the second of three is active and the others
  // are not.
  auto shown = [&] {
    std::string s;
    for (const auto& v : viewer->listVariante) s += v->activeSelf() ? '1' : '0';
    return s;
  };

  struct Step {
    bool next;
    int value;
    const char* shown;
  };
  // Forward from 0 gives 1, 2 and then 0 again. Backward gives 2 from 0, then 1, 0 and 2 once
  // more, so each end is crossed and the first is crossed backward twice.
  for (const Step& step : {Step{true, 1, "010"}, Step{true, 2, "001"}, Step{true, 0, "100"}, Step{false, 2, "001"},
                           Step{false, 1, "010"}, Step{false, 0, "100"}, Step{false, 2, "001"}}) {
    step.next ? viewer->Next() : viewer->Back();
    EXPECT_EQ(viewer->value, step.value);
    EXPECT_EQ(shown(), step.shown);
  }

  // Nothing to show: the value and the scene stay.
  auto* empty = engine().createObject("Empty")->addComponent<Mirel58Variantes>();
  empty->Next();
  // 1 is the value a Mirel58Variantes starts with, unlike Mirel740Variantes, which starts at 0.
  EXPECT_EQ(empty->value, 1);
}

TEST_F(BrowserTest, ForwardersReachTheViewerOfTheirKindAndFindANewOneWhenItIsGone) {
  SceneObject* buttons = engine().createObject("Buttons");
  auto* send740 = buttons->addComponent<Mirel740VariantesSend>();
  auto* send58 = buttons->addComponent<Mirel58VariantesSend>();
  // The failed search must not be remembered, since the same forwarder has to find a viewer later
  // in the test.
  send740->SendMessageNext();  // no viewer yet: nothing happens

  auto makeViewer = [&](const char* name) {
    SceneObject* m = engine().createObject(name);
    auto* v = m->addComponent<Mirel740Variantes>();
    v->listVariante = {engine().createObject("A", m), engine().createObject("B", m)};
    return v;
  };
  Mirel740Variantes* first = makeViewer("Mirel740");
  auto* other = engine().createObject("Mirel58")->addComponent<Mirel58Variantes>();
  // A single variant is enough: the viewer starts at 1, and one step back gives 0.
  other->listVariante = {engine().createObject("X", &other->object())};

  send740->SendMessageNext();
  EXPECT_EQ(first->value, 1);
  EXPECT_EQ(send740->mirel740Variantes.get(), first);
  send58->SendMessageBack();
  EXPECT_EQ(other->value, 0);
  // Both viewers are in the scene, so an unchanged value shows that the message went to one kind
  // of viewer.
  EXPECT_EQ(first->value, 1);

  // The preview is replaced: the forwarder looks again.
  first->object().destroy();
  // The frame lets the destruction finish before the new viewer appears, so the search cannot meet
  // the old one.
  platform->frame();
  Mirel740Variantes* second = makeViewer("Mirel740");
  send740->SendMessageBack();
  EXPECT_EQ(send740->mirel740Variantes.get(), second);
  // A new viewer starts at 0, and with two variants a step back wraps to 1.
  EXPECT_EQ(second->value, 1);
}

TEST_F(BrowserTest, SmallCompanionsFollowWhatTheyWatch) {
  SceneObject* cam = engine().createObject("Cam");
  // 1.26 shows the rounding to one decimal: the readout gives 1.3.
  cam->setPosition(Vec3(1.26f, 2, -3));
  cam->setLocalScale(Vec3(2, 2, 0.5f));
  SceneObject* readout = engine().createObject("InfoCam");
  auto* text = readout->addComponent<Text>();
  auto* info = readout->addComponent<InfoCam>();
  info->text = text;
  info->cam = cam;

  SceneObject* source = engine().createObject("Source");
  auto* sourceText = source->addComponent<Text>();
  SceneObject* mirror = engine().createObject("Mirror");
  auto* mirrorText = mirror->addComponent<Text>();
  mirror->addComponent<UpdateTextInfoModel>()->textModel = sourceText;

  SceneObject* target = engine().createObject("Target");
  target->setPosition(Vec3(5, 6, 7));
  auto* highlight = engine().createObject("Highlight")->addComponent<selectionBoutonCatalog>();

  SceneObject* chooser = engine().createObject("Marques");
  chooser->setActive(false);
  auto* anim = chooser->addComponent<Animator>();
  AnimatorState idle;
  idle.name = "Idle";
  AnimatorState entrance;
  entrance.name = "bandoBasIn";
  entrance.length = 0.5f;
  // The entrance is second in the list, so it cannot become the current state merely by being
  // first.
  anim->states = {idle, entrance};
  auto* marques = engine().createObject("ShowMarques")->addComponent<ShowMarques>();
  marques->GO = chooser;

  sourceText->text = "Bjørn 8";
  platform->frame();
  // The first group is the position of the camera object and the second its local scale.
  EXPECT_EQ(text->text, "(1.3, 2.0, -3.0) - (2.0, 2.0, 0.5)");
  EXPECT_EQ(mirrorText->text, "Bjørn 8");
  sourceText->text = "Bjørn 10";
  platform->frame();
  EXPECT_EQ(mirrorText->text, "Bjørn 10");

  highlight->Selection(target);
  EXPECT_NEAR(glm::length(highlight->object().position() - Vec3(5, 6, 7)), 0.0f, 1e-5f);
  // Null leaves the highlight where the last target put it.
  highlight->Selection(nullptr);
  EXPECT_NEAR(glm::length(highlight->object().position() - Vec3(5, 6, 7)), 0.0f, 1e-5f);

  marques->ShowCatalog();
  EXPECT_TRUE(chooser->activeSelf());
  // No frame has run since the call, so the object is activated and the state chosen within
  // ShowCatalog itself.
  EXPECT_EQ(anim->currentState(), "bandoBasIn");
}

}  // namespace
}  // namespace dolvik::app
