// The frame as plain data: what Graphics hands a backend for small scenes (cameras and their
// matrices, draws with materials and joints, lines, lights, probes, sky, the interface), the
// identities and revisions a GPU backend caches on, and the built-in meshes.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/asset_database.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/headless/headless_render_backend.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/light.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/material.hpp"
#include "platform/render/material_state.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/primitives.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking.hpp"
#include "platform/services/tracking_components.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Builds small scenes in code on a bare engine, collects each as a RenderFrame and compares that
// plain data with what was set up. The fixture owns the registry, a temporary asset folder and the
// engine, and its helpers make cameras, interface boxes and mesh renderers. Most tests look only
// at the collected frame; those about captures and draw counts first install a recording backend.
// Tests without the fixture check the pieces a frame is made of: material states and their cache,
// texture revisions and primitive meshes. Several tests change the scene and collect again, so the
// order of their steps matters.
class FrameTest : public ::testing::Test {
 protected:
  // The comma expression registers the platform types before the engine receives the registry. It
  // works because reg and dir are declared above engine and so are already constructed.
  FrameTest() : engine((registerPlatformTypes(reg), reg), EngineConfig{dir.path(), dir.path() / "data"}) {}

  // Collects without calling engine.frame(), so a test sees the scene exactly as it has just set
  // it up. The result is a reference, not a copy.
  const RenderFrame& frame() { return engine.graphics().collectFrame(); }

  Camera* camera(const std::string& name, Vec3 position = Vec3{0}, Vec3 euler = Vec3{0}) {
    SceneObject* o = engine.createObject(name);
    o->setPosition(position);
    o->setEulerAngles(euler);
    return o->addComponent<Camera>();
  }

  // An element whose rectangle is r relative to its parent's bottom-left corner.
  SceneObject* box(SceneObject* parent, const std::string& name, Rect r) {
    SceneObject* o = engine.createObject(name, parent);
    auto* rt = o->addComponent<UIRect>();
    // With both anchors on the same corner the anchored span is zero, so sizeDelta is the full
    // size. With the pivot at that corner too, the local position is the rectangle's own corner:
    // {10, 10, 100, 20} inside a panel at (100, 200) ends up at (110, 210).
    rt->anchorMin = rt->anchorMax = Vec2(0);
    rt->pivot = Vec2(0);
    rt->sizeDelta = {r.width, r.height};
    o->setLocalPosition({r.x, r.y, 0});
    return o;
  }

  // With no material given the renderer's slot is left alone, which is how the missing-material
  // case is set up.
  MeshRenderer* renderer(const std::string& name, const std::string& mesh, std::shared_ptr<Material> m = nullptr) {
    auto* r = engine.createObject(name)->addComponent<MeshRenderer>();
    r->setMesh(mesh);
    if (m) r->setSharedMaterial(std::move(m));
    return r;
  }

  // Mesh assets "<name>.mesh" read by a loader that counts its reads: a triangle skinned to two
  // bones bound at the origin and at (0, 1, 0).
  void addMeshKind() {
    // The loader ignores the path and the file's content, so an empty file is enough for an asset
    // to be found, and each name gets the same triangle.
    engine.assets().registerKind<Mesh>({".mesh"}, [this](const std::filesystem::path&, Engine&) {
      ++meshLoads;
      MeshData d;
      d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
      d.indices = {0, 2, 1};
      // The first two vertices follow joint 0 entirely and the third, at (0, 1, 0), follows joint
      // 1, so moving one bone moves a known vertex.
      d.joints = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
      d.weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
      // Each matrix undoes its bone's bind placement: identity for the bone at the origin, a shift
      // by (0, -1, 0) for the bone at (0, 1, 0).
      d.inverseBindMatrices = {Mat4(1.0f), glm::inverse(math::trs({0, 1, 0}, math::identity(), Vec3{1}))};
      d.computeBounds();
      return std::make_shared<Mesh>(std::move(d));
    });
  }

  // The order of these members matters: engine is initialised from reg and dir, and is destroyed
  // before them.
  TypeRegistry reg;
  test::TempDir dir;
  Engine engine;
  int meshLoads = 0;
};

::testing::AssertionResult near(Vec4 a, Vec4 b, float tolerance = 1e-4f) {
  // The tolerance is absolute and applies to each component separately, not to the length of the
  // difference.
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(a[i] - b[i]) > tolerance) {
      return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                           << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const Mat4& a, const Mat4& b, float tolerance = 1e-4f) {
  for (int c = 0; c < 4; ++c) {
    // glm matrices are indexed by column, so a[c] is a column and the failure message can say
    // which one differs.
    if (auto r = near(a[c], b[c], tolerance); !r) return r << " in column " << c;
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- cameras

struct CameraCase {
  const char* name;
  Vec3 position;
  Vec3 euler;
  bool orthographic;
  // The rectangle is in fractions of the screen, not pixels.
  Rect rect;
};

class FrameCameras : public FrameTest, public ::testing::WithParamInterface<CameraCase> {};

// Sends the same points down two paths, the frame's matrices and the camera's own
// worldToScreenPoint(), and requires the same pixel. A backend that uses the matrices then draws
// where the app's screen-space code expects.
TEST_P(FrameCameras, MatricesLandWhereWorldToScreenPointSays) {
  const CameraCase& c = GetParam();
  Camera* cam = camera("Cam", c.position, c.euler);
  cam->orthographic = c.orthographic;
  cam->orthographicSize = 3;
  cam->fieldOfView = 50;
  cam->nearClipPlane = 0.5f;
  cam->farClipPlane = 40;
  cam->rect = c.rect;
  const RenderFrame& f = frame();
  ASSERT_EQ(f.cameras.size(), 1u);
  const CameraView& v = f.cameras[0];
  EXPECT_EQ(v.viewport, cam->pixelRect());
  EXPECT_EQ(v.orthographic, c.orthographic);
  EXPECT_FLOAT_EQ(v.nearPlane, 0.5f);
  EXPECT_FLOAT_EQ(v.farPlane, 40);
  EXPECT_TRUE(near(Vec4(v.position, 1), Vec4(c.position, 1)));

  const SceneObject& o = cam->object();
  // All four points lie between the clip planes at 0.5 and 40, the last only just beyond the near
  // one. They need not be inside the viewport sideways, since x and y are only compared between
  // the two paths.
  for (Vec3 local : {Vec3{0, 0, 5}, Vec3{1, -2, 7}, Vec3{-2.5f, 1, 12}, Vec3{0.3f, 0.2f, 0.6f}}) {
    const Vec3 world = o.position() + o.rotation() * local;
    const Vec4 clip = v.projection * v.view * Vec4(world, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    const Vec3 expected = cam->worldToScreenPoint(world);
    // Maps -1..1 onto the viewport in pixels. For the right half of a 1080 pixel wide screen, x =
    // 540 and width = 540, so ndc 0 gives 540 + 270 = 810.
    EXPECT_NEAR(v.viewport.x + (ndc.x + 1) * 0.5f * v.viewport.width, expected.x, 1e-2f) << math::toString(local);
    EXPECT_NEAR(v.viewport.y + (ndc.y + 1) * 0.5f * v.viewport.height, expected.y, 1e-2f) << math::toString(local);
    // Depth in view space grows forwards, so it equals the screen point's z without a change of
    // sign.
    EXPECT_NEAR((v.view * Vec4(world, 1)).z, expected.z, 1e-4f);
    EXPECT_GT(ndc.z, -1.0f);
    EXPECT_LT(ndc.z, 1.0f);
  }
  // The clip planes bound the depth range.
  const Vec4 atNear = v.projection * Vec4(0, 0, 0.5f, 1);
  // View-space depth is positive here as well, so the far plane is at +40 and has to land on +1,
  // the near one at +0.5 on -1.
  const Vec4 atFar = v.projection * Vec4(0, 0, 40, 1);
  EXPECT_NEAR(atNear.z / atNear.w, -1.0f, 1e-4f);
  EXPECT_NEAR(atFar.z / atFar.w, 1.0f, 1e-4f);
}

// The cases combine rotation about each axis, both projections and partial viewports. {0.25, 0.5,
// 0.5, 0.5} on a 1080 by 1920 screen is the pixel rectangle {270, 960, 540, 960}.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameCameras,
    ::testing::Values(CameraCase{"unrotated", {0, 0, 0}, {0, 0, 0}, false, {0, 0, 1, 1}},
                      CameraCase{"turnedAndRaised", {1, 2, -3}, {20, 135, 0}, false, {0, 0, 1, 1}},
                      CameraCase{"rolledInAViewport", {0, 1, -4}, {-10, 30, 15}, false, {0.25f, 0.5f, 0.5f, 0.5f}},
                      CameraCase{"orthographic", {2, 0, 1}, {30, -60, 0}, true, {0, 0, 1, 1}},
                      CameraCase{"orthographicInAViewport", {0, 5, 0}, {90, 0, 0}, true, {0.5f, 0, 0.5f, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

// Overlay is created first but has the highest depth, so it must come last. Back and Plain share
// the default depth and keep their order of creation.
TEST_F(FrameTest, CamerasCarryTheirClearingMaskAndViewportInDrawingOrder) {
  Camera* overlay = camera("Overlay");
  overlay->depth = 2;
  overlay->clearFlags = ClearFlags::Depth;
  overlay->cullingMask = 1 << 5;
  overlay->rect = {0.5f, 0.5f, 0.5f, 0.5f};
  Camera* back = camera("Back");
  back->clearFlags = ClearFlags::Solid;
  back->backgroundColor = {0.1f, 0.2f, 0.3f, 1};
  back->cullingMask = ~(1 << 5);
  Camera* plain = camera("Plain");
  plain->clearFlags = ClearFlags::Nothing;
  // A disabled camera leaves no entry, hence three views from four cameras.
  camera("Off")->setEnabled(false);

  const RenderFrame& f = frame();
  ASSERT_EQ(f.cameras.size(), 3u);
  EXPECT_EQ(f.cameras[0].source, back);
  EXPECT_EQ(f.cameras[1].source, plain);
  EXPECT_EQ(f.cameras[2].source, overlay);
  EXPECT_EQ(f.cameras[0].clear, CameraView::Clear::Solid);
  EXPECT_EQ(f.cameras[0].background, back->backgroundColor);
  EXPECT_EQ(f.cameras[0].cullingMask, ~(1 << 5));
  EXPECT_EQ(f.cameras[1].clear, CameraView::Clear::Nothing);
  EXPECT_EQ(f.cameras[2].clear, CameraView::Clear::Depth);
  EXPECT_EQ(f.cameras[2].cullingMask, 1 << 5);
  // Half of 1080 is 540 and half of 1920 is 960, for the offset as well as the size.
  EXPECT_EQ(f.cameras[2].viewport, (Rect{540, 960, 540, 960}));
  EXPECT_EQ(f.cameras[0].viewport, (Rect{0, 0, 1080, 1920}));
  for (const CameraView& c : f.cameras) EXPECT_EQ(c.target, RenderTargetKind::Screen);
  EXPECT_EQ(f.width, 1080);
  EXPECT_EQ(f.height, 1920);
}

// Cube faces as GL samples them: for each face, the direction it is centred on and the
// directions GL takes as +s and +t in it (OpenGL ES 3.0, table 3.21).
TEST_F(FrameTest, CubemapFacesSeeWhatSamplingTheCubemapFinds) {
  // The camera is turned on purpose: the faces must look along the world axes from its position,
  // whatever its rotation.
  Camera* cam = camera("Probe", {1, 2, 3}, {10, 20, 30});
  // The mask holds only bit 3, the layer the cube is put on below, so the capture has exactly one
  // thing to draw.
  cam->cullingMask = 1 << 3;
  cam->clearFlags = ClearFlags::Solid;
  auto* r = renderer("Stove", "cube");
  r->object().setLayer(3);
  auto cube = std::make_shared<Cubemap>();
  cube->size = 64;

  // A recording backend shows what the faces were.
  engine.graphics().setBackend(std::make_unique<HeadlessRenderBackend>());
  // A cast to a reference throws if the backend is of another type, so the test cannot go on with
  // a wrong one.
  auto& headless = dynamic_cast<HeadlessRenderBackend&>(*engine.graphics().backend());
  // Bits 0, 2 and 5 are set, so those three faces are rendered, in ascending order.
  ASSERT_TRUE(cam->renderToCubemap(cube, 0b100101));
  ASSERT_EQ(headless.lastCubemapFaces().size(), 3u);
  EXPECT_EQ(headless.lastCubemapFaces()[0].face, 0);
  EXPECT_EQ(headless.lastCubemapFaces()[1].face, 2);
  EXPECT_EQ(headless.lastCubemapFaces()[2].face, 5);
  EXPECT_EQ(headless.lastCubemapFaces()[0].cubemap, cube->id());
  // One call counts as one render, however many faces it covers.
  EXPECT_EQ(cube->renders, 1u);
  EXPECT_EQ(cube->lastFaceMask, 0b100101);

  // The views themselves, through a frame kept by a backend that copies the cameras.
  struct Keep : RenderBackend {
    // The cameras are copied because the test reads them after the capture has returned; of the
    // draws only the number is kept.
    std::vector<CameraView> cameras;
    std::size_t draws = 0;
    void renderFrame(const RenderFrame&) override {}
    std::vector<std::uint8_t> readPixels(const Rect&) override { return {}; }
    bool renderCubemap(const RenderFrame& f) override {
      cameras = f.cameras;
      draws = f.draws.size();
      return true;
    }
  };
  // Replaces the recording backend, so the headless reference above is not used from here on.
  engine.graphics().setBackend(std::make_unique<Keep>());
  auto& keep = dynamic_cast<Keep&>(*engine.graphics().backend());
  // Without a mask all six faces are rendered.
  ASSERT_TRUE(cam->renderToCubemap(cube));
  ASSERT_EQ(keep.cameras.size(), 6u);
  EXPECT_EQ(keep.draws, 1u);
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // The rows run +x, -x, +y, -y, +z, -z, the order of the face numbers. Each row gives the face's
  // centre direction and then its s and t directions.
  const struct {
    Vec3 major, s, t;
  } gl[6] = {{x, -z, -y}, {-x, z, -y}, {y, x, z}, {-y, x, -z}, {z, x, -y}, {-z, -x, -y}};
  for (int i = 0; i < 6; ++i) {
    const CameraView& v = keep.cameras[static_cast<std::size_t>(i)];
    EXPECT_EQ(v.target, RenderTargetKind::CubemapFace);
    EXPECT_EQ(v.face, i);
    EXPECT_EQ(v.cubemap.id, cube->id());
    EXPECT_EQ(v.viewport, (Rect{0, 0, 64, 64}));
    EXPECT_EQ(v.cullingMask, 1 << 3);
    EXPECT_EQ(v.clear, CameraView::Clear::Solid);
    // Projects the point one direction away from the camera's position, so the result shows where
    // on the face a sample in that direction falls.
    auto ndc = [&](Vec3 direction) {
      const Vec4 clip = v.projection * v.view * Vec4(Vec3{1, 2, 3} + direction, 1);
      return Vec3(clip) / clip.w;
    };
    const auto& g = gl[i];
    // The face's own axis has to hit the middle of the image.
    const Vec3 centre = ndc(g.major);
    EXPECT_NEAR(centre.x, 0, 1e-4f) << i;
    EXPECT_NEAR(centre.y, 0, 1e-4f) << i;
    // Half a unit along s and a quarter along t, at distance 1, must give (0.5, 0.25) in a 90
    // degree view. The unequal amounts expose swapped axes, and a mirrored face would change a
    // sign.
    const Vec3 corner = ndc(g.major + g.s * 0.5f + g.t * 0.25f);
    EXPECT_NEAR(corner.x, 0.5f, 1e-4f) << i;
    EXPECT_NEAR(corner.y, 0.25f, 1e-4f) << i;
  }
}

// ---------------------------------------------------------------- draws

TEST_F(FrameTest, DrawsCarryMeshMaterialWorldLayerAndShadows) {
  auto wood = std::make_shared<Material>();
  wood->color = {0.5f, 0.3f, 0.1f, 1};
  auto* r = renderer("Stove", "cube", wood);
  r->object().setPosition({1, 2, 3});
  r->object().setLocalScale({2, 2, 2});
  r->object().setLayer(7);
  r->castShadows = false;
  // A renderer with an empty mesh name gives no draw, which is why the sphere is the second item
  // and not the third.
  renderer("Nameless", "");
  auto* bare = renderer("Bare", "sphere");

  const RenderFrame& f = frame();
  ASSERT_EQ(f.draws.size(), 2u);
  const DrawItem& d = f.draws[0];
  ASSERT_TRUE(d.mesh.valid());
  // Six faces with four corners each: corners are not shared between faces, so each face can have
  // its own normals.
  EXPECT_EQ(d.mesh.data->positions.size(), 24u);
  EXPECT_EQ(d.source, r);
  EXPECT_EQ(d.layer, 7);
  EXPECT_FALSE(d.castShadows);
  EXPECT_TRUE(d.receiveShadows);
  EXPECT_TRUE(near(d.world, r->object().localToWorld()));
  EXPECT_EQ(d.worldBounds.center, r->bounds().center);
  // The built-in cube has sides of 1, so a scale of 2 gives world bounds of size 2.
  EXPECT_EQ(d.worldBounds.size(), Vec3(2));
  ASSERT_NE(d.material, nullptr);
  EXPECT_EQ(d.material->color, wood->color);
  EXPECT_TRUE(d.jointMatrices.empty());
  // Without a material a renderer shows the missing one.
  EXPECT_EQ(f.draws[1].source, bare);
  EXPECT_EQ(f.draws[1].material->color, (Color{1, 0, 1, 1}));
  // One renderer's primitive is every renderer's.
  const std::uint64_t cubeId = d.mesh.id;
  auto* other = renderer("Other", "cube");
  // The newest renderer is collected last, so back() is the cube just added. An equal id means a
  // GPU backend needs to upload the cube only once.
  EXPECT_EQ(frame().draws.back().mesh.id, cubeId);
  EXPECT_EQ(frame().draws.back().source, other);
}

TEST_F(FrameTest, MeshAssetsAreLoadedOnceAndAMissingOneIsDiagnosedOnce) {
  addMeshKind();
  // The file is empty because the counting loader does not read it; it only has to exist.
  dir.write("meshes/panel.mesh", "");
  auto* a = renderer("A", "meshes/panel");
  renderer("B", "meshes/panel");
  renderer("C", "meshes/gone");
  renderer("D", "meshes/gone");
  const RenderFrame& f = frame();
  ASSERT_EQ(f.draws.size(), 2u);
  EXPECT_EQ(f.draws[0].mesh.id, f.draws[1].mesh.id);
  EXPECT_EQ(f.draws[0].mesh.data->positions.size(), 3u);
  // Collecting a second time must neither load the mesh again nor repeat the message about the
  // missing one.
  frame();
  // Two renderers over two frames share one load, and two renderers with the missing name share
  // one diagnostic.
  EXPECT_EQ(meshLoads, 1);
  EXPECT_EQ(engine.diagnostics().lines().size(), 1u);
  EXPECT_TRUE(engine.diagnostics().anyContains("mesh \"meshes/gone\" not found"));
  // A new name is looked up again.
  a->setMesh("quad");
  // The quad has four corners where the loaded triangle had three, so the change of name has taken
  // effect on the first draw.
  EXPECT_EQ(frame().draws[0].mesh.data->positions.size(), 4u);
}

TEST_F(FrameTest, SubmeshesDrawWithTheirSlotsMaterials) {
  engine.assets().registerKind<Mesh>({".mesh"}, [](const std::filesystem::path&, Engine&) {
    MeshData d;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    d.indices = {0, 2, 1, 1, 2, 3};
    // Each pair is a first index and an index count: the first triangle uses indices 0 to 2, the
    // second 3 to 5.
    d.submeshes = {{0, 3}, {3, 3}};
    d.computeBounds();
    return std::make_shared<Mesh>(std::move(d));
  });
  dir.write("meshes/two.mesh", "");
  auto glass = std::make_shared<Material>("Glass");
  auto steel = std::make_shared<Material>("Standard");
  auto* r = renderer("Door", "meshes/two");
  // The position in the list is the submesh number, so steel covers the first triangle and glass
  // the second.
  r->setMaterials({steel, glass});
  const RenderFrame& f = frame();
  ASSERT_EQ(f.draws.size(), 2u);
  EXPECT_EQ(f.draws[0].submesh, 0u);
  EXPECT_EQ(f.draws[1].submesh, 1u);
  EXPECT_EQ(f.draws[0].material->blend, BlendMode::Opaque);
  EXPECT_EQ(f.draws[1].material->blend, BlendMode::Transparent);
  // A submesh without a slot is not drawn.
  r->setMaterials({steel});
  // With one slot left, the second submesh is dropped rather than drawn with the last or the
  // missing material.
  EXPECT_EQ(frame().draws.size(), 1u);
  engine.graphics().setBackend(std::make_unique<HeadlessRenderBackend>());
  auto& headless = dynamic_cast<HeadlessRenderBackend&>(*engine.graphics().backend());
  r->setMaterials({steel, glass});
  // Unlike frame(), this runs a whole engine frame, so the recording backend gets something to
  // count.
  engine.frame(1.0 / 60);
  // The two counts differ on purpose: one renderer with two submeshes makes two draws.
  EXPECT_EQ(headless.lastFrame().renderers, 1u);
  EXPECT_EQ(headless.lastFrame().draws, 2u);
}

TEST_F(FrameTest, SkinnedJointsFollowAMovedBone) {
  addMeshKind();
  dir.write("meshes/wall.mesh", "");
  SceneObject* root = engine.createObject("Wall");
  SceneObject* base = engine.createObject("Base", root);
  SceneObject* top = engine.createObject("Top", root);
  // This is the position the second bone was bound at, so the skeleton starts in its bind pose.
  top->setLocalPosition({0, 1, 0});
  auto* skin = root->addComponent<SkinnedMeshRenderer>();
  skin->mesh = "meshes/wall";
  // The order must match the joint numbers in the mesh and its inverse bind matrices: 0 is Base, 1
  // is Top.
  skin->bones = {base, top};
  skin->rootBone = root;

  const DrawItem& bound = frame().draws.at(0);
  ASSERT_EQ(bound.jointMatrices.size(), 2u);
  EXPECT_TRUE(near(bound.world, Mat4(1.0f)));
  // In the bind pose every joint matrix is the identity.
  EXPECT_TRUE(near(bound.jointMatrices[0], Mat4(1.0f)));
  EXPECT_TRUE(near(bound.jointMatrices[1], Mat4(1.0f)));

  top->setLocalPosition({0.5f, 2, 0});
  // Both bones are children of the root, so this carries Base to (10, 0, 0) and Top to (10.5, 2,
  // 0).
  root->setPosition({10, 0, 0});
  const DrawItem& moved = frame().draws.at(0);
  ASSERT_EQ(moved.jointMatrices.size(), 2u);
  EXPECT_TRUE(near(moved.jointMatrices[0], math::trs({10, 0, 0}, math::identity(), Vec3{1})));
  // The joint matrix is the bone's world matrix times its inverse bind matrix: (10.5, 2, 0) less
  // the bound (0, 1, 0) leaves a shift of (10.5, 1, 0).
  EXPECT_TRUE(near(moved.jointMatrices[1], math::trs({10.5f, 1, 0}, math::identity(), Vec3{1})));
  // The skinned top vertex lands on the moved bone.
  const Vec4 tip = moved.jointMatrices[1] * Vec4(0, 1, 0, 1);
  EXPECT_TRUE(near(tip, Vec4(10.5f, 2, 0, 1)));
  // The bounds have to follow the bones. Bounds left at the bind pose would not reach the moved
  // tip, and a backend that culls by them could drop a visible mesh.
  EXPECT_TRUE(moved.worldBounds.contains(top->position()));
}

TEST_F(FrameTest, LinesLightsProbesAndSky) {
  auto* line = engine.createObject("Measure")->addComponent<LineRenderer>();
  line->object().setLayer(4);
  line->positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  line->loop = true;
  line->width = 3;
  line->color = Color::red();
  engine.createObject("Dot")->addComponent<LineRenderer>()->positions = {{0, 0, 0}};  // nothing to draw

  auto* sun = engine.createObject("Sun")->addComponent<Light>();
  sun->type = LightType::Directional;
  sun->intensity = 1.2f;
  sun->shadows = LightShadows::Soft;
  sun->object().setEulerAngles({90, 0, 0});  // straight down
  // Its type and shadows are left at their defaults, which the checks below find to be a point
  // light without shadows.
  auto* bulb = engine.createObject("Bulb")->addComponent<Light>();
  bulb->object().setPosition({0, 2, 0});

  auto* wide = engine.createObject("Wide")->addComponent<ReflectionProbe>();
  // This box reaches 10 units from the origin each way, while the close one covers only x from 4
  // to 6.
  wide->size = {20, 20, 20};
  auto* close = engine.createObject("Close")->addComponent<ReflectionProbe>();
  close->size = {2, 2, 2};
  close->object().setPosition({5, 0, 0});
  auto* near5 = renderer("Near", "cube");
  // The three cubes cover the three cases: Near is inside both boxes, Far at z = 8 only inside the
  // wide one, and Outside at z = 30 in neither.
  near5->object().setPosition({5, 0.5f, 0});
  renderer("Far", "cube")->object().setPosition({0, 0, 8});
  renderer("Outside", "cube")->object().setPosition({0, 0, 30});

  auto sky = std::make_shared<Material>("Skybox/Panoramic");
  auto shop = std::make_shared<Cubemap>();
  shop->size = 32;
  engine.graphics().settings().skybox = sky;
  engine.graphics().settings().customReflection = shop;
  engine.graphics().settings().reflectionIntensity = 0.8f;

  const RenderFrame& f = frame();
  // The renderer with a single point has no segment and so leaves no entry.
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0].points.size(), 3u);
  EXPECT_EQ(f.lines[0].points[2], Vec3(1, 1, 0));
  EXPECT_TRUE(f.lines[0].loop);
  EXPECT_FLOAT_EQ(f.lines[0].widthPixels, 3);
  EXPECT_EQ(f.lines[0].color, Color::red());
  EXPECT_EQ(f.lines[0].layer, 4);

  ASSERT_EQ(f.lights.size(), 2u);
  EXPECT_EQ(f.lights[0].kind, LightKind::Directional);
  EXPECT_TRUE(near(Vec4(f.lights[0].direction, 0), Vec4(0, -1, 0, 0)));
  EXPECT_FLOAT_EQ(f.lights[0].intensity, 1.2f);
  EXPECT_TRUE(f.lights[0].shadows);
  EXPECT_EQ(f.lights[1].kind, LightKind::Point);
  EXPECT_EQ(f.lights[1].position, Vec3(0, 2, 0));
  EXPECT_FALSE(f.lights[1].shadows);

  ASSERT_EQ(f.probes.size(), 2u);
  ASSERT_EQ(f.draws.size(), 3u);
  // The number is an index into the frame's probes, which are in order of creation: 0 is Wide, 1
  // is Close, and -1 means no probe.
  EXPECT_EQ(f.draws[0].reflectionProbe, 1);  // the smallest box around it
  EXPECT_EQ(f.draws[1].reflectionProbe, 0);
  EXPECT_EQ(f.draws[2].reflectionProbe, -1);
  EXPECT_EQ(f.probes[0].cubemap.id, 0u);  // nothing captured yet

  ASSERT_NE(f.sky.material, nullptr);
  EXPECT_EQ(f.sky.material->shading, ShadingModel::Sky);
  // The custom reflection is carried apart from the sky's material, so the sky can show one image
  // and surfaces reflect another.
  EXPECT_EQ(f.sky.reflection.id, shop->id());
  EXPECT_EQ(f.sky.reflection.size, 32);
  EXPECT_FLOAT_EQ(f.sky.reflectionIntensity, 0.8f);

  // A capture gives the probe a cubemap of its resolution.
  engine.graphics().setBackend(std::make_unique<HeadlessRenderBackend>());
  // The resolution is set before the capture because it decides the size of the cubemap the
  // capture makes.
  close->resolution = 16;
  ASSERT_TRUE(close->renderProbe());
  ASSERT_NE(close->captured, nullptr);
  // The frame refers to the captured cubemap by id, so a backend can match it with what it
  // rendered.
  EXPECT_EQ(frame().probes[1].cubemap.id, close->captured->id());
  EXPECT_EQ(frame().probes[1].cubemap.size, 16);
}

// ---------------------------------------------------------------- materials

struct ShaderCase {
  const char* shader;
  ShadingModel shading;
  BlendMode blend;
};

class FrameMaterialShaders : public ::testing::TestWithParam<ShaderCase> {};

// The material has no properties set, so shading and blending here come from the shader's name
// alone.
TEST_P(FrameMaterialShaders, DecideShadingAndBlending) {
  Material m(GetParam().shader);
  const MaterialState s = materialStateOf(m);
  EXPECT_EQ(s.shading, GetParam().shading);
  EXPECT_EQ(s.blend, GetParam().blend);
  EXPECT_EQ(s.shader, GetParam().shader);
}

// Some names match more than one word, and the table fixes which wins: "Transparent Cutout" is a
// cutout, not transparent. Additive names are unlit even under "Custom/", where the other cases
// are lit.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameMaterialShaders,
    ::testing::Values(ShaderCase{"Standard", ShadingModel::Lit, BlendMode::Opaque},
                      ShaderCase{"Legacy Shaders/Transparent/Diffuse", ShadingModel::Lit, BlendMode::Transparent},
                      ShaderCase{"Custom/Glass", ShadingModel::Lit, BlendMode::Transparent},
                      ShaderCase{"Custom/GhostFade", ShadingModel::Lit, BlendMode::Transparent},
                      ShaderCase{"Unlit/Texture", ShadingModel::Unlit, BlendMode::Opaque},
                      ShaderCase{"Unlit/Transparent", ShadingModel::Unlit, BlendMode::Transparent},
                      ShaderCase{"Unlit/Transparent Cutout", ShadingModel::Unlit, BlendMode::Cutout},
                      ShaderCase{"Legacy Shaders/Transparent/Cutout/Diffuse", ShadingModel::Lit, BlendMode::Cutout},
                      ShaderCase{"Nature/Cutout", ShadingModel::Lit, BlendMode::Cutout},
                      ShaderCase{"Skybox/6 Sided", ShadingModel::Sky, BlendMode::Opaque},
                      ShaderCase{"Particles/Additive", ShadingModel::Unlit, BlendMode::Additive},
                      ShaderCase{"Mobile/Particles/Additive", ShadingModel::Unlit, BlendMode::Additive},
                      ShaderCase{"Custom/FlameAdditive", ShadingModel::Unlit, BlendMode::Additive}),
    [](const auto& p) {
      std::string n = p.param.shader;
      for (char& c : n) {
        // Test names may hold only letters, digits and underscores, so "Skybox/6 Sided" becomes
        // "Skybox_6_Sided". The cast matters because isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(FrameMaterial, CopiesTheNamedProperties) {
  // The two textures differ in size, format and mipmaps, so a mix-up between the slots would show.
  auto wood = std::make_shared<Texture>(4, 2, TextureFormat::RGB24, true);
  auto bump = std::make_shared<Texture>(2, 2, TextureFormat::RGBA32, false);
  Material m("Standard");
  m.color = {0.8f, 0.7f, 0.6f, 1};
  m.setMainTexture(wood);
  m.setMainTextureScale({2, 3});
  m.setMainTextureOffset({0.5f, 0});
  m.setTexture("_BumpMap", bump);
  m.setFloat("_Metallic", 0.25f);
  m.setFloat("_BumpScale", 0.5f);
  // This property has no field of its own in the state, so it can be found only in the general
  // list of floats.
  m.setFloat("_Speed", 3);
  m.setColor("_EmissionColor", {2, 1, 0, 1});
  m.setVector("_Wind", {0, 1, 0, 0});
  // A null texture is set to check that it is left out of the list rather than kept as an empty
  // entry.
  m.setTexture("_Unset", nullptr);

  const MaterialState s = materialStateOf(m);
  EXPECT_EQ(s.color, m.color);
  ASSERT_TRUE(s.mainTexture.image.valid());
  EXPECT_EQ(s.mainTexture.image.id, wood->id());
  EXPECT_EQ(s.mainTexture.image.width, 4);
  EXPECT_EQ(s.mainTexture.image.channels, 3);
  EXPECT_TRUE(s.mainTexture.image.mipmaps);
  EXPECT_EQ(s.mainTexture.tiling, Vec2(2, 3));
  EXPECT_EQ(s.mainTexture.offset, Vec2(0.5f, 0));
  EXPECT_EQ(s.normalMap.image.id, bump->id());
  EXPECT_FLOAT_EQ(s.normalScale, 0.5f);
  EXPECT_FLOAT_EQ(s.metallic, 0.25f);
  EXPECT_FLOAT_EQ(s.smoothness, 0.5f);  // absent: the standard default
  EXPECT_EQ(s.emission, (Color{2, 1, 0, 1}));
  EXPECT_FALSE(s.emissionMap.image.valid());
  EXPECT_FALSE(s.doubleSided);
  // The lists hold name and value pairs, so a search by name is enough for the checks of presence.
  auto find = [](const auto& list, const std::string& name) {
    for (const auto& [n, v] : list) {
      if (n == name) return true;
    }
    return false;
  };
  EXPECT_TRUE(find(s.floats, "_Speed"));
  EXPECT_TRUE(find(s.vectors, "_Wind"));
  // The emission colour appears twice: in its own field for the standard shading, and among the
  // vectors under its property name.
  EXPECT_TRUE(find(s.vectors, "_EmissionColor"));
  EXPECT_TRUE(find(s.textures, "_MainTex"));
  EXPECT_FALSE(find(s.textures, "_Unset"));

  Material fade("Standard");
  // The shader's name alone gives opaque, as the table above shows; the property overrides that.
  fade.setFloat("_Mode", 2);
  fade.setFloat("_Cull", 0);
  EXPECT_EQ(materialStateOf(fade).blend, BlendMode::Transparent);
  EXPECT_TRUE(materialStateOf(fade).doubleSided);
}

TEST(FrameMaterial, CachedStateChangesOnlyWithTheMaterial) {
  auto tex = std::make_shared<Texture>(2, 2, TextureFormat::RGBA32, false);
  auto m = std::make_shared<Material>("Standard");
  m->setMainTexture(tex);
  MaterialCache cache;
  // The address is kept as well as the revision: the cache must update its entry in place, so that
  // a pointer to a state stays good from frame to frame.
  const MaterialState* first = &cache.stateOf(m);
  const std::uint64_t rev = first->revision;

  // The cache compares a material again only after beginFrame(), so without this call the next
  // check would prove nothing.
  cache.beginFrame();
  EXPECT_EQ(&cache.stateOf(m), first);
  EXPECT_EQ(first->revision, rev);

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes add up and their order matters: the pixel change must come before the texture is
  // replaced, while the material still refers to it.
  const std::vector<Change> changes = {
      {"colour written directly", [&] { m->color = Color::red(); }},
      {"float set", [&] { m->setFloat("_Glossiness", 0.9f); }},
      {"tiling",
       [&] {
         m->setMainTextureScale({4, 4});
       }},
      {"texture pixels", [&] { tex->setPixel(0, 0, Color::white()); }},
      {"texture replaced", [&] { m->setMainTexture(std::make_shared<Texture>(1, 1, TextureFormat::RGB24, false)); }},
      {"shader", [&] { m->shader = "Unlit/Color"; }},
  };
  std::uint64_t last = rev;
  for (const Change& c : changes) {
    c.apply();
    cache.beginFrame();
    const MaterialState& s = cache.stateOf(m);
    EXPECT_EQ(&s, first) << c.what;
    // Only a difference from the previous revision is required, not a particular step.
    EXPECT_NE(s.revision, last) << c.what;
    last = s.revision;
  }
  // After the whole list the same entry holds the sum of the changes: the new shader, the red
  // colour and the smoothness of 0.9.
  EXPECT_EQ(first->shading, ShadingModel::Unlit);
  EXPECT_EQ(first->color, Color::red());
  EXPECT_FLOAT_EQ(first->smoothness, 0.9f);
  // Within one frame a material is compared once.
  m->color = Color::white();
  // The new colour goes unnoticed until the next beginFrame(), so a write in the middle of a frame
  // shows one frame late.
  EXPECT_EQ(cache.stateOf(m).revision, last);
  cache.beginFrame();
  EXPECT_NE(cache.stateOf(m).revision, last);
}

// ---------------------------------------------------------------- textures and meshes

TEST(FrameTexture, RevisionBumpsOnEveryChangeAndOnlyThen) {
  Texture a(4, 4, TextureFormat::RGBA32, false);
  Texture b(4, 4, TextureFormat::RGBA32, false);
  EXPECT_NE(a.id(), 0u);
  EXPECT_NE(a.id(), b.id());
  Cubemap c1, c2;
  EXPECT_NE(c1.id(), c2.id());
  // Textures and cubemaps do not share ids, so a cache may key both kinds by the id alone.
  EXPECT_NE(c1.id(), a.id());

  std::uint64_t rev = a.revision();
  auto unchanged = [&](const char* what) { EXPECT_EQ(a.revision(), rev) << what; };
  // Moves the baseline on after a change, so each step is measured from the one before. The
  // unchanged check leaves the baseline as it is.
  auto changed = [&](const char* what) {
    EXPECT_GT(a.revision(), rev) << what;
    rev = a.revision();
  };
  (void)a.getPixel(1, 1);
  (void)a.view();
  // Taking a view is only a read: if it raised the revision, an image would be uploaded again on
  // each frame.
  unchanged("reading");
  a.setPixel(1, 1, Color::red());
  changed("setPixel");
  a.allocate();
  changed("allocate");
  a.resize(8, 2, TextureFormat::RGB24);
  changed("resize");
  EXPECT_EQ(a.view().width, 8);
  EXPECT_EQ(a.view().channels, 3);
  // The refused size must leave the texture as it was, its width and revision included.
  EXPECT_THROW(a.resize(0, 2, TextureFormat::RGB24), ValueError);
  unchanged("refused resize");
  EXPECT_EQ(a.width, 8);
  a.pixels[0] = 255;
  // Pixels written straight into the vector are not noticed by themselves; the writer has to
  // announce them.
  a.markChanged();
  changed("markChanged");
  EXPECT_EQ(a.view().revision, rev);
  // The view points into the texture's own pixels and copies nothing, so it is good only while
  // that storage stays in place.
  EXPECT_EQ(a.view().pixels, a.pixels.data());

  // A size its pixels do not fill shows as no image.
  a.width = 9;
  // 9 x 2 pixels of 3 bytes need 54 bytes, but the resize left 8 x 2 x 3 = 48. Showing it would
  // make a backend read past the end.
  EXPECT_FALSE(a.view().valid());
}

struct PrimitiveCase {
  const char* name;
};

class FramePrimitives : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(FramePrimitives, HaveTheRenderersBoundsAndFaceOutwards) {
  const std::string name = GetParam().name;
  auto data = primitiveMeshData(name);
  ASSERT_TRUE(data);
  Bounds expected;
  // The renderer has its own table of primitive bounds, apart from the mesh data, so the two must
  // be kept equal when either changes.
  ASSERT_TRUE(MeshRenderer::primitiveBounds(name, expected));
  EXPECT_EQ(data->bounds.center, expected.center);
  EXPECT_EQ(data->bounds.size(), expected.size());
  ASSERT_FALSE(data->positions.empty());
  EXPECT_EQ(data->normals.size(), data->positions.size());
  EXPECT_EQ(data->uvs.size(), data->positions.size());
  ASSERT_EQ(data->indices.size() % 3, 0u);
  MeshData copy = *data;
  // Bounds are worked out again from the positions, to prove that the stored ones describe the
  // actual vertices. The tolerance is there because the result is rounded.
  copy.computeBounds();
  EXPECT_LT(glm::length(copy.bounds.size() - expected.size()), 1e-5f);
  for (std::size_t i = 0; i < data->indices.size(); i += 3) {
    const Vec3 a = data->positions[data->indices[i]];
    const Vec3 b = data->positions[data->indices[i + 1]];
    const Vec3 c = data->positions[data->indices[i + 2]];
    // The sum of the corner normals stands for the triangle's outward direction. Only its sign
    // against the cross product is used, so it needs no normalising.
    const Vec3 n =
        data->normals[data->indices[i]] + data->normals[data->indices[i + 1]] + data->normals[data->indices[i + 2]];
    // Counter-clockwise seen from the front, in left-handed coordinates: the cross product of
    // the edges points away from the viewer, against the normal.
    EXPECT_LT(glm::dot(glm::cross(b - a, c - a), n), 0.0f) << "triangle " << i / 3;
  }
  for (const Vec2 uv : data->uvs) {
    EXPECT_GE(uv.x, 0.0f);
    EXPECT_LE(uv.y, 1.0f);
  }
  // An unknown name gives an empty result, not a fallback shape.
  EXPECT_FALSE(primitiveMeshData("cylinder"));
}

INSTANTIATE_TEST_SUITE_P(Frame, FramePrimitives,
                         ::testing::Values(PrimitiveCase{"cube"}, PrimitiveCase{"sphere"}, PrimitiveCase{"plane"},
                                           PrimitiveCase{"quad"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FramePrimitiveQuad, FacesAnUnrotatedCamera) {
  auto quad = primitiveMeshData("quad");
  ASSERT_TRUE(quad);
  // An unrotated camera looks along +z, so a surface that faces it has its normal along -z. The
  // plane lies flat and faces up.
  for (const Vec3 n : quad->normals) EXPECT_EQ(n, Vec3(0, 0, -1));
  auto plane = primitiveMeshData("plane");
  for (const Vec3 n : plane->normals) EXPECT_EQ(n, Vec3(0, 1, 0));
}

// ---------------------------------------------------------------- the interface

TEST_F(FrameTest, InterfaceItemsComeByCanvasOrderBackToFront) {
  SceneObject* top = engine.createObject("Top");
  top->addComponent<Canvas>()->sortingOrder = 5;
  SceneObject* bottom = engine.createObject("Bottom");
  bottom->addComponent<Canvas>()->sortingOrder = -1;
  SceneObject* hidden = engine.createObject("Hidden");
  // Ghost and the world-space Label below are there to be left out: neither a disabled canvas nor
  // one in world space adds to the frame's canvases.
  hidden->addComponent<Canvas>()->setEnabled(false);
  box(hidden, "Ghost", {0, 0, 10, 10})->addComponent<Image>();
  SceneObject* world = engine.createObject("World");
  world->addComponent<Canvas>()->renderMode = CanvasRenderMode::World;
  box(world, "Label", {0, 0, 10, 10})->addComponent<Image>();

  auto sprite = std::make_shared<Sprite>();
  sprite->texture = std::make_shared<Texture>(8, 4, TextureFormat::RGBA32, false);
  sprite->rect = {0, 0, 8, 4};
  SceneObject* panel = box(top, "Panel", {100, 200, 300, 400});
  // The group's alpha multiplies into the panel itself and into everything below it.
  panel->addComponent<CanvasGroup>()->setAlpha(0.5f);
  auto* back = panel->addComponent<Image>();
  back->color = {1, 1, 1, 0.8f};
  back->sprite = sprite;
  auto* gauge = box(panel, "Gauge", {10, 10, 100, 20})->addComponent<Image>();
  gauge->setFillAmount(0.25f);
  auto* label = box(panel, "Label", {10, 50, 200, 40})->addComponent<Text>();
  label->text = "Ø é ñ ß";
  label->fontSize = 28;
  label->alignment = TextAnchor::MiddleCenter;
  box(panel, "Empty", {0, 0, 10, 10})->addComponent<Text>();  // no text: nothing drawn
  SceneObject* fieldObject = box(panel, "Password", {10, 100, 200, 40});
  auto* field = fieldObject->addComponent<InputField>();
  auto* shown = box(fieldObject, "Shown", {0, 0, 200, 40})->addComponent<Text>();
  field->textComponent = shown;
  field->contentType = InputContentType::Password;
  // The accented letter takes two bytes in UTF-8, so this text has six characters in seven bytes.
  field->setText("sécret");
  auto* under = box(bottom, "Backdrop", {0, 0, 1080, 1920})->addComponent<Image>();
  under->color = Color::black();

  const RenderFrame& f = frame();
  // Top was created first, but the canvases are sorted by sortingOrder, so Bottom with -1 comes
  // before Top with 5.
  ASSERT_EQ(f.canvases.size(), 2u);
  EXPECT_EQ(f.canvases[0].sortingOrder, -1);
  ASSERT_EQ(f.canvases[0].items.size(), 1u);
  EXPECT_EQ(f.canvases[0].items[0].color, Color::black());
  EXPECT_FALSE(f.canvases[0].items[0].sprite.valid());

  const auto& items = f.canvases[1].items;
  // Four of the panel's elements draw: the panel, the gauge, the label and the password. A parent
  // comes before its children and siblings keep their order, so later items cover earlier ones.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].rect, (Rect{100, 200, 300, 400}));
  EXPECT_FLOAT_EQ(items[0].color.a, 0.4f);  // its own alpha under the group's half
  EXPECT_EQ(items[0].sprite.id, sprite->texture->id());
  EXPECT_EQ(items[0].spriteRect, (Rect{0, 0, 8, 4}));
  EXPECT_FLOAT_EQ(items[0].fill, 1.0f);
  EXPECT_FALSE(items[0].hasText);
  // The panel's corner plus the gauge's own offset: 100 + 10 and 200 + 10.
  EXPECT_EQ(items[1].rect, (Rect{110, 210, 100, 20}));
  EXPECT_FLOAT_EQ(items[1].fill, 0.25f);
  EXPECT_FLOAT_EQ(items[1].color.a, 0.5f);
  ASSERT_TRUE(items[2].hasText);
  EXPECT_EQ(items[2].text.text, "Ø é ñ ß");
  EXPECT_EQ(items[2].text.fontSize, 28);
  EXPECT_EQ(items[2].text.alignment, static_cast<int>(TextAnchor::MiddleCenter));
  EXPECT_FLOAT_EQ(items[2].color.a, 0.5f);
  ASSERT_TRUE(items[3].hasText);
  // One star for each character, not for each byte, and the real text stays out of the frame.
  EXPECT_EQ(items[3].text.text, "******");
  EXPECT_EQ(items[3].clip.width, 0.0f);

  top->setActive(false);
  EXPECT_EQ(frame().canvases.size(), 1u);
}

// The interface is drawn from lists kept between frames: after each change, what a frame holds
// is what a fresh look at the hierarchy gives.
TEST_F(FrameTest, InterfaceItemsFollowEveryChangeSinceTheLastFrame) {
  SceneObject* first = engine.createObject("First");
  first->addComponent<Canvas>();
  SceneObject* second = engine.createObject("Second");
  second->addComponent<Canvas>();
  SceneObject* panel = box(first, "Panel", {100, 100, 400, 400});
  auto* group = panel->addComponent<CanvasGroup>();
  auto* back = panel->addComponent<Image>();
  auto* label = box(panel, "Label", {10, 10, 100, 40})->addComponent<Text>();
  label->text = "Label";
  SceneObject* icon = box(panel, "Icon", {200, 10, 50, 50});
  icon->addComponent<Image>();
  // A canvas inside another canvas covers the case where switching off the inner one must not
  // disturb the outer.
  SceneObject* nested = box(second, "Nested", {0, 0, 300, 300});
  nested->addComponent<Canvas>();
  box(nested, "Inside", {5, 5, 20, 20})->addComponent<Image>();

  // Compares the fields that the changes below can alter. Floats are compared exactly, since both
  // sides are worked out from the same scene.
  auto same = [](const std::vector<CanvasItems>& a, const std::vector<CanvasItems>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
      if (a[c].sortingOrder != b[c].sortingOrder || a[c].items.size() != b[c].items.size()) return false;
      for (std::size_t i = 0; i < a[c].items.size(); ++i) {
        const UIItem& x = a[c].items[i];
        const UIItem& y = b[c].items[i];
        if (!(x.rect == y.rect) || !(x.color == y.color) || x.hasText != y.hasText || x.text.text != y.text.text ||
            x.fill != y.fill) {
          return false;
        }
      }
    }
    return true;
  };
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // The list is one sequence, not separate cases: the icon is switched off and on again before it
  // moves to the other canvas, and the label is destroyed only after its last use.
  const std::vector<Change> changes = {
      {"icon moved",
       [&] {
         icon->setLocalPosition({250, 20, 0});
       }},
      {"icon resized",
       [&] {
         icon->getComponent<UIRect>()->sizeDelta = {80, 80};
       }},
      {"label's text", [&] { label->text = "Another"; }},
      {"group faded", [&] { group->setAlpha(0.25f); }},
      {"back disabled", [&] { back->setEnabled(false); }},
      {"icon switched off", [&] { icon->setActive(false); }},
      {"icon switched on", [&] { icon->setActive(true); }},
      {"icon first among its siblings", [&] { icon->setAsFirstSibling(); }},
      {"icon moved to the other canvas", [&] { icon->setParent(second, false); }},
      {"nested canvas disabled", [&] { nested->getComponent<Canvas>()->setEnabled(false); }},
      {"first canvas drawn last", [&] { first->getComponent<Canvas>()->sortingOrder = 3; }},
      {"second canvas in world space", [&] { second->getComponent<Canvas>()->renderMode = CanvasRenderMode::World; }},
      {"a new image",
       [&] {
         box(panel, "New", {0, 0, 30, 30})->addComponent<Image>();
       }},
      {"label destroyed", [&] { label->object().destroy(); }},
      {"first canvas disabled", [&] { first->getComponent<Canvas>()->setEnabled(false); }},
  };
  (void)frame();
  // A frame has been collected just before this loop, so the kept lists are already filled and the
  // first change tests an update, not a first build.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply();
    // Copied, so that the comparison does not depend on what later collections do to the frame.
    const std::vector<CanvasItems> drawn = frame().canvases;
    // A new UISystem has no lists from earlier frames, so it has to walk the hierarchy and gives
    // the answer the kept lists must match.
    UISystem fresh(engine);
    std::vector<CanvasItems> expected;
    fresh.collectInterface(expected);
    EXPECT_TRUE(same(drawn, expected));
    test::frames(engine, 1);  // deferred destruction and the like
  }
}

// ---------------------------------------------------------------- the device camera image

TEST(FrameCameraImage, ShowsBehindTheArCameraWhileTheCameraRuns) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  test::TempDir dir;
  HeadlessPlatform platform(reg, {dir.path(), dir.path() / "data"});
  Engine& engine = platform.engine();
  SceneObject* ar = engine.createObject("ARCamera");
  ar->addComponent<Camera>();
  auto* background = ar->addComponent<CameraImageBackground>();
  // The higher depth puts this camera second, so index 0 below is the AR camera.
  engine.createObject("Cam3D")->addComponent<Camera>()->depth = 1;

  auto* sdk = engine.services().find<TrackingSdk>();
  ASSERT_NE(sdk, nullptr);
  EXPECT_FALSE(engine.graphics().collectFrame().cameras[0].backgroundImage.valid());  // stopped
  sdk->start();
  // The image is expected only after the tracking has started and a platform frame has run.
  platform.frame();
  const RenderFrame& f = engine.graphics().collectFrame();
  ASSERT_EQ(f.cameras.size(), 2u);
  const ImageView& image = f.cameras[0].backgroundImage;
  ASSERT_TRUE(image.valid());
  // The view carries the id of the service's own image, so a backend can keep one texture for it
  // and follow its revisions.
  EXPECT_EQ(image.id, sdk->camera().image()->id());
  EXPECT_EQ(image.channels, 3);
  EXPECT_FALSE(f.cameras[1].backgroundImage.valid());  // only on the camera's own object

  background->setEnabled(false);
  // Switching off the component is enough to remove the image, though the device camera is still
  // running.
  EXPECT_FALSE(engine.graphics().collectFrame().cameras[0].backgroundImage.valid());
  // The headless platform draws through its recording backend.
  ASSERT_NE(dynamic_cast<HeadlessRenderBackend*>(engine.graphics().backend()), nullptr);
}

}  // namespace
}  // namespace dolvik
