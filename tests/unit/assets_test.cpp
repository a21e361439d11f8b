/*
 * Checks how scene templates are loaded, built into objects and cached, by running an Engine over
 * JSON files written to a temporary folder. The fixture registers the types and writes the files
 * before it creates the engine; a test that needs objects loads the scene "Main" itself. Field
 * values in the files reach Holder through its reflected fields, and the tests compare the
 * resulting pointers with objects found by name. The cache tests compare cachedCount() before and
 * after handles are dropped and unused assets unloaded.
 */
#include <gtest/gtest.h>

#include "platform/assets/asset_database.hpp"
#include "platform/reflection/traits.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Carries one field of each kind the templates fill: an object reference, a component reference
// and a list of strings.
class Holder : public Component {
 public:
  Ref<SceneObject> other;
  Ref<Holder> peer;
  std::vector<std::string> names;
  static void reflect(TypeBuilder<Holder>& t) {
    t.field("other", &Holder::other).field("peer", &Holder::peer).field("names", &Holder::names);
  }
};

class AssetsTest : public ::testing::Test {
 protected:
  AssetsTest() {
    registerPlatformTypes(reg);
    // The templates below use this name twice: as a component's "type", and after the colon in
    // "WallFoyer:Holder" to pick a component of the object found.
    registerComponent<Holder>(reg, "Holder");
    dir.write("scenes/build.json", R"({"scenes": ["Main"]})");
    dir.write("scenes/Main.json",
              R"({"objects": [{"name": "Spawn"}, {"template": "models/stove", "name": "Placed"}]})");
    // The references run in both directions: the root names its child "WallFoyer", and the child's
    // "." means the root of the template, not the child that carries it.
    dir.write("models/stove.json", R"({"name": "stove", "components": [{"type": "Holder",
        "fields": {"other": {"ref": "WallFoyer"}, "peer": {"ref": "WallFoyer:Holder"}, "names": ["a", "b"]}}],
      "children": [{"name": "WallFoyer", "components": [{"type": "Holder", "fields": {"other": {"ref": "."}}}]}]})");
    // The child "Part" gives the failed build more than a root object to remove.
    dir.write("models/broken.json", R"({"name": "broken", "children": [{"name": "Part"}],
      "components": [{"type": "Holder", "fields": {"other": {"ref": "Missing"}}}]})");
    engine = std::make_unique<Engine>(reg, EngineConfig{dir.path(), dir.path() / "data"});
  }
  TypeRegistry reg;
  test::TempDir dir;
  // Declared last, so the engine is destroyed first, while the registry and the folder still
  // exist.
  std::unique_ptr<Engine> engine;
};

TEST_F(AssetsTest, UnsafeAssetPathsAreRefused) {
  for (const char* bad : {"../secret", "/etc/passwd", "models//x", "models/./x", "models\\x", "", "a/..", "c:x"}) {
    EXPECT_FALSE(AssetDatabase::unsafeReason(bad).empty()) << bad;
    EXPECT_THROW((void)engine->assets().load<SceneTemplate>(bad), ValueError) << bad;
  }
  EXPECT_TRUE(AssetDatabase::unsafeReason("models/t480").empty());
  // A well-formed path with no file behind it gives null; the exception is kept for paths that
  // break the rules.
  EXPECT_EQ(engine->assets().load<SceneTemplate>("models/none"), nullptr);
}

TEST_F(AssetsTest, LinksOutOfTheAssetFolderAreRefused) {
  test::TempDir outside;
  outside.write("secret.json", R"({"name": "secret"})");
  // The path "models/link" is well formed in itself, so the refusal has to come from where the
  // link leads.
  std::filesystem::create_symlink(outside.path() / "secret.json", dir.path() / "models" / "link.json");
  EXPECT_THROW((void)engine->assets().load<SceneTemplate>("models/link"), ValueError);
}

TEST_F(AssetsTest, TemplatesResolveReferencesFromTheirOwnRoot) {
  engine->loadSceneNow("Main");
  SceneObject* placed = engine->find("Placed");
  ASSERT_NE(placed, nullptr);
  auto* h = placed->getComponent<Holder>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->other.get(), placed->find("WallFoyer"));
  EXPECT_EQ(h->peer.get(), placed->find("WallFoyer")->getComponent<Holder>());
  EXPECT_EQ(h->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(placed->find("WallFoyer")->getComponent<Holder>()->other.get(), placed);

  // At run time, under a parent; a second instance is independent of the first.
  SceneObject* spawn = engine->find("Spawn");
  SceneObject* again = engine->instantiate("models/stove", spawn);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->parent(), spawn);
  // Compared inside the new instance: a reference that still led to the child of "Placed" would
  // fail here.
  EXPECT_EQ(again->getComponent<Holder>()->other.get(), again->find("WallFoyer"));
  EXPECT_TRUE(again->activeInHierarchy());
}

TEST_F(AssetsTest, ABrokenTemplateLeavesNothingBehind) {
  engine->loadSceneNow("Main");
  SceneObject* spawn = engine->find("Spawn");
  EXPECT_EQ(engine->instantiate("models/broken", spawn), nullptr);
  EXPECT_EQ(spawn->childCount(), 0u);
  ASSERT_EQ(engine->diagnostics().lines().size(), 1u);
  EXPECT_NE(engine->diagnostics().lines()[0].find("no object \"Missing\""), std::string::npos);
  EXPECT_EQ(engine->instantiate("models/absent", spawn), nullptr);
  EXPECT_EQ(engine->diagnostics().lines().size(), 2u);
}

TEST_F(AssetsTest, AKeepHoldsWhatLoadsWhileItLives) {
  auto before = engine->assets().load<SceneTemplate>("models/stove");
  auto keep = engine->assets().keepLoaded();
  // From here the cache and the keep are what can hold the template. It was loaded before the keep
  // existed, so the keep has to take it on a cache hit.
  before.reset();
  EXPECT_TRUE(engine->assets().load<SceneTemplate>("models/stove"));  // from the cache: held too
  EXPECT_EQ(keep->size(), 1u);
  engine->unloadUnusedAssets();
  EXPECT_EQ(engine->assets().cachedCount(), 1u);
  keep.reset();
  engine->unloadUnusedAssets();
  EXPECT_EQ(engine->assets().cachedCount(), 0u);
  // Loaded with no keep alive: freed as before.
  (void)engine->assets().load<SceneTemplate>("models/stove");
  engine->unloadUnusedAssets();
  EXPECT_EQ(engine->assets().cachedCount(), 0u);
}

TEST_F(AssetsTest, UnusedAssetsAreReleased) {
  auto t = engine->assets().load<SceneTemplate>("models/stove");
  ASSERT_TRUE(t);
  EXPECT_EQ(engine->assets().load<SceneTemplate>("models/stove"), t);  // cached
  engine->unloadUnusedAssets();
  EXPECT_EQ(engine->assets().cachedCount(), 1u);  // still held here
  // Drops the last handle of the test; the unload before this had to leave the asset in place.
  t.reset();
  engine->unloadUnusedAssets();
  EXPECT_EQ(engine->assets().cachedCount(), 0u);
}

}  // namespace
}  // namespace dolvik
