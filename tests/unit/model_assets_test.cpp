// The stove templates written by tools/models/generate_models.py, and what scenario scripts
// cannot reach of the manipulation component: the benches' grids, and a model alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "app/catalogue/info_models.hpp"
#include "app/catalogue/mirel_variantes.hpp"
#include "app/catalogue/models.hpp"
#include "app/staging/control_object.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"
#include "support/test_app.hpp"

namespace dolvik::app {
namespace {

// ---------------------------------------------------------------- the committed templates

class CommittedModels : public ::testing::Test {
 protected:
  CommittedModels() {
    registerAllTypes(reg);
    HeadlessPlatform::Options o;
    o.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
    o.dataDir = data.path() / "data";
    platform = std::make_unique<HeadlessPlatform>(reg, o);
    engine().services().provide<TextLookup>(std::shared_ptr<TextLookup>());  // labels read as their keys
    info = engine().createObject("InfoModels")->addComponent<InfoModels>();
  }
  Engine& engine() { return platform->engine(); }

  // Height, width and depth in metres from the record's dimensions line.
  static bool sizeOf(const Models& m, Vec3& hwd) {
    static const std::regex dims(R"((\d+) x (\d+) x (\d+) mm)");
    std::smatch match;
    if (!std::regex_search(m.description, match, dims)) return false;
    hwd = Vec3(std::stof(match[1]), std::stof(match[2]), std::stof(match[3])) * 0.001f;
    return true;
  }

  // The box of everything the model's body draws, once placed at the origin.
  static Bounds bodyBounds(SceneObject& root) {
    SceneObject* body = root.find("Modele");
    Bounds b;
    bool first = true;
    for (MeshRenderer* r : body->getComponentsInChildren<MeshRenderer>(true)) {
      if (first) {
        b = r->bounds();
        first = false;
      } else {
        b.encapsulate(r->bounds());
      }
    }
    return b;
  }

  TypeRegistry reg;
  test::TempDir data;
  std::unique_ptr<HeadlessPlatform> platform;
  InfoModels* info = nullptr;
};

TEST_F(CommittedModels, EveryRecordsTwoAssetsAreStovesWithAControlObject) {
  ASSERT_TRUE(engine().diagnostics().lines().empty()) << engine().diagnostics().lines().front();
  const auto body = engine().assets().load<Material>("Materials/Fonte");
  const auto glass = engine().assets().load<Material>("Materials/Vitre");
  ASSERT_TRUE(body && glass);
  std::set<std::shared_ptr<Material>> fixedParts;
  for (const char* name : {"Chamotte", "Acier", "Nickel", "Ecran", "Bois"}) {
    fixedParts.insert(engine().assets().load<Material>(std::string("Materials/") + name));
  }
  ASSERT_EQ(fixedParts.count(nullptr), 0u);
  std::size_t records = 0;
  for (Gamme g : kAllGammes) {
    for (const Models& m : info->groupList(g)) {
      ++records;
      for (const std::string& path : {"models/" + m.namePrefabInstallToLoad, "ModelsShowroom/" + m.namePrefabToLoad}) {
        SCOPED_TRACE(m.nameShort + ": " + path);
        SceneObject* root = engine().instantiate(path);
        const auto& d = engine().diagnostics().lines();
        ASSERT_TRUE(d.empty()) << d.front();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->layer(), 9);

        auto* control = root->getComponent<ControlObject>();
        ASSERT_NE(control, nullptr);
        SceneObject* wall = root->find("WallFoyer");
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->parent(), root);
        EXPECT_EQ(control->WallFoyer.get(), wall);
        ASSERT_TRUE(control->banc && control->bancLeft);
        EXPECT_TRUE(control->banc->isChildOf(*wall));
        EXPECT_TRUE(control->bancLeft->isChildOf(*wall));
        EXPECT_NE(wall->find("murFoyer"), nullptr);
        EXPECT_EQ(control->layerMask, 1 << 9);

        // The Mirel models whose variant buttons the placement screen shows carry the viewer of
        // their kind, each variant in place of the others; no other model has one.
        const bool mirel = m.gamme == Gamme::mirel;
        const bool is740 = mirel && (m.nameShort == "740" || m.nameShort == "740 P");
        const bool is58 = mirel && m.nameShort == "58-3";
        auto* v740 = root->getComponentInChildren<Mirel740Variantes>(true);
        auto* v58 = root->getComponentInChildren<Mirel58Variantes>(true);
        EXPECT_EQ(v740 != nullptr, is740);
        EXPECT_EQ(v58 != nullptr, is58);
        for (const auto* list : {v740 ? &v740->listVariante : nullptr, v58 ? &v58->listVariante : nullptr}) {
          if (!list) continue;
          ASSERT_GE(list->size(), 2u);
          for (std::size_t i = 0; i < list->size(); ++i) {
            ASSERT_TRUE((*list)[i]);
            EXPECT_EQ((*list)[i]->activeSelf(), i == 0) << (*list)[i]->name();
          }
        }

        // Only a model with a fire box takes the flame: not a pellet stove.
        EXPECT_EQ(root->find("Modele/FirePlace") != nullptr, !m.isPeletModel);

        // The body draws with the shared body material, so that a variant recolours all of it;
        // the other parts keep their own: glass, the fire box's lining, steel, a panel, logs.
        int bodyParts = 0;
        for (MeshRenderer* r : root->find("Modele")->getComponentsInChildren<MeshRenderer>(true)) {
          for (const auto& mat : r->sharedMaterials) {
            EXPECT_TRUE(mat == body || mat == glass || fixedParts.count(mat))
                << r->object().name() << ": " << mat->name;
          }
          bodyParts += r->sharedMaterial() == body ? 1 : 0;
        }
        EXPECT_GE(bodyParts, 2);
        // Every part's mesh is one the renderer finds, with a material for each of its
        // submeshes, and the box the template gives it is the mesh's own.
        for (MeshRenderer* r : root->getComponentsInChildren<MeshRenderer>(true)) {
          SCOPED_TRACE(r->object().path());
          Bounds primitive;
          if (MeshRenderer::primitiveBounds(r->mesh(), primitive)) continue;
          const auto mesh = engine().assets().load<Mesh>(r->mesh());
          ASSERT_NE(mesh, nullptr) << r->mesh();
          const MeshData& geometry = mesh->data();
          EXPECT_EQ(r->sharedMaterials.size(), geometry.submeshes.size());
          EXPECT_NEAR(glm::distance(r->localBounds.center, geometry.bounds.center), 0.0f, 1e-3f);
          EXPECT_NEAR(glm::distance(r->localBounds.size(), geometry.bounds.size()), 0.0f, 1e-3f);
        }
        // The fire box shows through the glass: behind it, within its width and height.
        if (SceneObject* fire = root->find("Modele/FirePlace")) {
          int panes = 0;
          for (MeshRenderer* r : root->find("Modele")->getComponentsInChildren<MeshRenderer>(true)) {
            if (r->sharedMaterial() != glass || !r->object().activeInHierarchy()) continue;
            ++panes;
            const Bounds pane = r->bounds();
            const Vec3 at = fire->position();
            EXPECT_GT(at.z, pane.center.z) << r->object().path();
            EXPECT_NEAR(at.x, pane.center.x, pane.extents.x);
            EXPECT_GE(at.y, pane.min().y - 0.01f);
            EXPECT_LT(at.y, pane.max().y);
          }
          EXPECT_EQ(panes, 1);
        }

        // Placed, it has the record's size: the body's box is the stove's, give or take its
        // flue collar on top and its flue outlet at the back.
        control->ResetPosition();
        Vec3 hwd(0);
        ASSERT_TRUE(sizeOf(m, hwd)) << m.description;
        const Vec3 size = bodyBounds(*root).size();
        EXPECT_NEAR(size.y, hwd.x + 0.05f, 0.06f);
        EXPECT_NEAR(size.x, hwd.y, 0.05f);
        EXPECT_GE(size.z, hwd.z - 0.01f);
        EXPECT_LE(size.z, hwd.z + 0.11f);
        engine().destroyImmediate(root);
      }
    }
  }
  EXPECT_GE(records, 80u + 52u + 7u + 17u);  // the shortest lists the catalogue allows
}

TEST_F(CommittedModels, TheStartPreviewIsARecordsModel) {
  // The browser creates "t480" before it reads a record: the record of that name when there is
  // one, otherwise the first Dolvik record.
  std::string shown = info->catalogueModels.at(0).namePrefabInstallToLoad;
  for (Gamme g : kAllGammes) {
    for (const Models& m : info->groupList(g)) {
      if (m.namePrefabToLoad == "t480") shown = m.namePrefabInstallToLoad;
    }
  }
  SceneObject* start = engine().instantiate("ModelsShowroom/t480");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->name(), "t480");
  ASSERT_NE(start->getComponent<ControlObject>(), nullptr);
  SceneObject* model = engine().instantiate("models/" + shown);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(bodyBounds(*start).size(), bodyBounds(*model).size());
  EXPECT_EQ(start->find("Modele")->childCount(), model->find("Modele")->childCount());
  EXPECT_TRUE(engine().diagnostics().lines().empty());
}

TEST_F(CommittedModels, InTheMarkerViewOnlyThePlacedModelWaitsForTheMarker) {
  engine().loadScene(SceneManagerCatalogueAR::kMainScene);
  platform->wait(1.1);
  auto* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  ASSERT_NE(hub, nullptr);
  hub->ViewAR();
  SceneObject* placed = engine().instantiate("models/DolvikBjorn8", hub->spawnProduct.get());
  SceneObject* preview = engine().instantiate("ModelsShowroom/DolvikBjorn8");
  ASSERT_TRUE(placed && preview);
  platform->wait(0.1);
  for (auto* r : placed->getComponentsInChildren<Renderer>(true)) EXPECT_FALSE(r->enabled()) << r->object().path();
  for (auto* c : placed->getComponentsInChildren<Collider>(true)) EXPECT_FALSE(c->enabled()) << c->object().path();
  for (auto* r : preview->getComponentsInChildren<Renderer>(true)) EXPECT_TRUE(r->enabled()) << r->object().path();
  for (auto* c : preview->getComponentsInChildren<Collider>(true)) EXPECT_TRUE(c->enabled()) << c->object().path();
  // Both hide their surround.
  EXPECT_FALSE(placed->find("WallFoyer")->activeSelf());
  EXPECT_FALSE(preview->find("WallFoyer")->activeSelf());
  EXPECT_TRUE(engine().diagnostics().lines().empty()) << engine().diagnostics().lines().front();
}

// ---------------------------------------------------------------- the benches' grids

// Any component with a "banc" flag stands for a measurement grid.
class GridStub : public Component {
 public:
  bool banc = false;
  static void reflect(TypeBuilder<GridStub>& t) { t.field("banc", &GridStub::banc); }
};

struct BenchCase {
  const char* op;
  bool right, left;
};

class BenchGrids : public ::testing::TestWithParam<BenchCase> {};

TEST_P(BenchGrids, FollowTheBenchesShown) {
  const BenchCase& c = GetParam();
  TypeRegistry reg;
  registerAllTypes(reg);
  registerComponent<GridStub>(reg, "GridStub");
  test::TempDir dir;
  HeadlessPlatform platform(reg, {dir.path() / "assets", dir.path() / "data", 1.0 / 60});
  Engine& e = platform.engine();
  auto* control = e.createObject("Stove")->addComponent<ControlObject>();
  SceneObject* right = e.createObject("BancDroite");
  SceneObject* left = e.createObject("BancGauche");
  auto* gridRight = e.createObject("GrilleDroite")->addComponent<GridStub>();
  auto* gridLeft = e.createObject("GrilleGauche")->addComponent<GridStub>();
  control->banc = right;
  control->bancLeft = left;
  control->grillePositionRight = gridRight;
  control->grillePositionLeft = gridLeft;
  // The opposite of what the call should leave.
  right->setActive(!c.right);
  left->setActive(!c.left);
  gridRight->banc = !c.right;
  gridLeft->banc = !c.left;

  control->type().invoke(control, c.op, {});
  EXPECT_EQ(right->activeSelf(), c.right);
  EXPECT_EQ(left->activeSelf(), c.left);
  EXPECT_EQ(gridRight->banc, c.right);
  EXPECT_EQ(gridLeft->banc, c.left);
  EXPECT_TRUE(e.diagnostics().lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchGrids,
                         ::testing::Values(BenchCase{"ShowBancDroite", true, false},
                                           BenchCase{"ShowBancGauche", false, true}, BenchCase{"Show2Banc", true, true},
                                           BenchCase{"CacherBanc", false, false}),
                         [](const auto& p) { return std::string(p.param.op); });

// A component wired in a grid's place that has no bench switch, or a "banc" of another kind
// (a manipulation component's bench object), is left alone.
TEST(BenchGridsWithoutTheFlag, AreLeftAlone) {
  TypeRegistry reg;
  registerAllTypes(reg);
  test::TempDir dir;
  HeadlessPlatform platform(reg, {dir.path() / "assets", dir.path() / "data", 1.0 / 60});
  Engine& e = platform.engine();
  auto* control = e.createObject("Stove")->addComponent<ControlObject>();
  SceneObject* right = e.createObject("BancDroite");
  SceneObject* left = e.createObject("BancGauche");
  right->setActive(false);
  left->setActive(false);
  control->banc = right;
  control->bancLeft = left;
  auto* other = e.createObject("Other")->addComponent<ControlObject>();
  SceneObject* othersBench = e.createObject("OthersBench");
  other->banc = othersBench;
  control->grillePositionRight = other;
  control->grillePositionLeft = e.createObject("NoFlag")->addComponent<MeshRenderer>();
  control->Show2Banc();
  EXPECT_TRUE(right->activeSelf());
  EXPECT_TRUE(left->activeSelf());
  EXPECT_EQ(other->banc.get(), othersBench);
  EXPECT_TRUE(e.diagnostics().lines().empty());
}

// ---------------------------------------------------------------- alone in a scene

TEST(ControlObjectAlone, WithoutTheViewModeControllerOnlyTheScaleEases) {
  TypeRegistry reg;
  registerAllTypes(reg);
  test::TempDir dir;
  HeadlessPlatform platform(reg, {dir.path() / "assets", dir.path() / "data", 1.0 / 60});
  Engine& e = platform.engine();
  SceneObject* stove = e.createObject("Stove");
  auto* control = stove->addComponent<ControlObject>();
  EXPECT_EQ(control->refPosGyroView.get(), nullptr);
  EXPECT_TRUE(control->camview.name().empty());
  stove->setPosition(Vec3(1, 0, 2));
  stove->setLocalScale(Vec3(2));
  control->ChangePositionForGyroView();
  platform.wait(1.6);
  EXPECT_EQ(stove->position(), Vec3(1, 0, 2));
  EXPECT_EQ(stove->localScale(), Vec3(5));
  EXPECT_TRUE(math::sameRotation(stove->rotation(), math::identity(), 1e-5f));
  EXPECT_TRUE(e.diagnostics().lines().empty());
}

}  // namespace
}  // namespace dolvik::app
