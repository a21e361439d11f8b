// The GL renderer's behaviour beyond the pictures: read-back, uploads, failures, blending,
// skinning, lines, the camera picture, shadows, probes and lights.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <stdexcept>

#include "golden_support.hpp"
#include "platform/core/value.hpp"
#include "platform/gl/gl_render_backend.hpp"

namespace dolvik::golden {
namespace {

using Clear = CameraView::Clear;

Color pixel(const RgbImage& image, int x, int y) {
  const std::uint8_t* px = image.at(x, y);
  return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
}

// Follows a world point through clip space to pixels: x and y from -1 to 1 are spread over the
// viewport, so 0 lands in its middle. y grows upwards, as the read-back rows do. The point must
// lie in front of a perspective camera, since the result is divided by w.
Vec2 project(const CameraView& c, Vec3 world) {
  const Vec4 clip = c.projection * c.view * Vec4(world, 1.0f);
  const Vec2 ndc = Vec2(clip) / clip.w;
  return {c.viewport.x + (ndc.x * 0.5f + 0.5f) * c.viewport.width,
          c.viewport.y + (ndc.y * 0.5f + 0.5f) * c.viewport.height};
}
// Truncates to the pixel that contains the point; the point must fall inside the image.
Color pixel(const RgbImage& image, Vec2 p) { return pixel(image, static_cast<int>(p.x), static_cast<int>(p.y)); }

// Alpha is not compared, since the read-back has three channels.
void expectColorNear(const Color& actual, const Color& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

// rfind with position 0 matches at the start of the line alone, so a prefix found further along
// does not count.
std::size_t linesStartingWith(const LineLog& log, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(),
                                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A camera looking along +z at the xy plane, two units across its height.
CameraView& flatCamera(Scene& s, Color background = Color::black()) {
  CameraView& c = s.orthographic({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f}, 1.0f);
  c.clear = Clear::Solid;
  c.background = background;
  return c;
}

// Adds nothing to GlTest; it gives these tests a suite name of their own.
class GlRendererTest : public GlTest {};

// The quad spans y from -1 to 0 in a view from -1 to 1, so rows 0 to 15 are red and rows 16 to 31
// keep the blue background.
TEST_F(GlRendererTest, ReadsBackExactlyTheAreaAskedRowsBottomToTop) {
  Scene s(64, 32);
  flatCamera(s, {0, 0, 1});
  // Red over the lower half of the frame only.
  s.draw(s.mesh(quadMesh(8.0f, 1.0f)), s.material({1, 0, 0}, ShadingModel::Unlit), translateScale({0, -0.5f, 0}));
  EXPECT_THROW(renderer->readPixels({0, 0, 1, 1}), std::out_of_range) << "nothing rendered yet";
  renderer->render(s.frame);

  const std::vector<std::uint8_t> all = renderer->readPixels({0, 0, 64, 32});
  ASSERT_EQ(all.size(), 64u * 32u * 3u);
  EXPECT_EQ(all[0], 255) << "the first row is the bottom one";
  EXPECT_EQ(all[2], 0);
  // Row 31 of 64 pixels, three bytes each: byte 5952 is the red of its first pixel.
  const std::size_t top = (31u * 64u) * 3u;
  EXPECT_EQ(all[top], 0) << "the last row is the top one";
  EXPECT_EQ(all[top + 2], 255);

  // The area straddles the edge between the colours: its rows 14 and 15 are red, 16 and 17 blue. A
  // read-back that ignored the offset or flipped the rows would fail one of the checks below.
  const std::vector<std::uint8_t> part = renderer->readPixels({10.7f, 14.2f, 5.9f, 4.0f});
  ASSERT_EQ(part.size(), 5u * 4u * 3u) << "floored to 5 x 4 from (10, 14)";
  EXPECT_EQ(part[0], 255) << "row 14 is red";
  EXPECT_EQ(part[(3u * 5u) * 3u + 2], 255) << "row 17 is blue";
  // An empty area is a valid request and gives no bytes, while an area reaching past any edge
  // throws: 60 + 5 is one column too many, and 33 one row too many.
  EXPECT_TRUE(renderer->readPixels({3, 3, 0, 0}).empty());
  EXPECT_THROW(renderer->readPixels({60, 0, 5, 1}), std::out_of_range);
  EXPECT_THROW(renderer->readPixels({-1, 0, 5, 1}), std::out_of_range);
  EXPECT_THROW(renderer->readPixels({0, 0, 64, 33}), std::out_of_range);
}

TEST_F(GlRendererTest, UploadsEachMeshAndTextureOnceAndAgainOnlyWhenTheirRevisionChanges) {
  Scene s(32, 32);
  flatCamera(s);
  MeshData quad = quadMesh(1.0f, 1.0f);
  MaterialState& m = s.material(Color::white(), ShadingModel::Unlit);
  m.mainTexture.image = s.image(4, 4, 4, [](int, int) { return Color{0, 1, 0}; });
  DrawItem& d = s.draw(s.mesh(quad), m, Mat4(1.0f));
  // The same mesh and texture twice in one frame still make one upload each.
  s.draw(d.mesh, m, translateScale({0.5f, 0.5f, 0.0f}));

  // Uploads are counted over the renderer's life and stay at 1 after three frames; drawCalls
  // describes the last frame, hence 2 and not 6.
  for (int i = 0; i < 3; ++i) renderer->render(s.frame);
  EXPECT_EQ(renderer->stats().meshUploads, 1u);
  EXPECT_EQ(renderer->stats().textureUploads, 1u);
  EXPECT_EQ(renderer->stats().drawCalls, 2);

  // Each draw holds its own copy of the MeshView, so both must get the new revision. The data
  // itself is unchanged: the revision alone asks for a new upload.
  for (DrawItem& item : s.frame.draws) item.mesh.revision = 2;
  m.mainTexture.image.revision = 2;
  renderer->render(s.frame);
  // A second frame at the same revision must not upload again, so the totals stop at 2.
  renderer->render(s.frame);
  EXPECT_EQ(renderer->stats().meshUploads, 2u);
  EXPECT_EQ(renderer->stats().textureUploads, 2u);
}

TEST_F(GlRendererTest, FreesWhatNoFrameHasUsedForAWhile) {
  GlRendererOptions options;
  // Kept small so that the test reaches the limit in a few frames.
  options.keepUnusedFrames = 3;
  makeRenderer(options);
  Scene s(32, 32);
  flatCamera(s);
  MaterialState& m = s.material(Color::white(), ShadingModel::Unlit);
  m.mainTexture.image = s.image(4, 4, 3, [](int, int) { return Color{0, 1, 0}; });
  s.draw(s.mesh(quadMesh(1.0f, 1.0f)), m, Mat4(1.0f));
  renderer->render(s.frame);
  EXPECT_EQ(renderer->stats().residentMeshes, 1u);
  EXPECT_EQ(renderer->stats().residentTextures, 1u);

  // Copied before the list is cleared. The copy still points to the mesh and material owned by
  // `s`, so it can be queued again later with the same id and revision.
  const DrawItem kept = s.frame.draws.front();
  s.frame.draws.clear();
  for (int i = 0; i < 3; ++i) renderer->render(s.frame);
  EXPECT_EQ(renderer->stats().residentMeshes, 1u) << "three frames without it: still kept";
  // The fourth frame without the draw exceeds keepUnusedFrames = 3, and both the mesh and its
  // texture go.
  renderer->render(s.frame);
  EXPECT_EQ(renderer->stats().residentMeshes, 0u);
  EXPECT_EQ(renderer->stats().residentTextures, 0u);

  s.frame.draws.push_back(kept);
  // The id and revision have not changed, so the renderer must notice that its copy is gone and
  // upload again, rather than draw with a freed one.
  const RgbImage image = render(s.frame);
  EXPECT_EQ(renderer->stats().meshUploads, 2u) << "uploaded again when it comes back";
  expectColorNear(pixel(image, 16, 16), {0, 1, 0}, 0.01f, "and drawn");
}

TEST_F(GlRendererTest, AProgramThatDoesNotCompileIsReportedOnceAndItsDrawsAreSkipped) {
  GlRendererOptions options;
  // Appends a line that cannot compile to the programs whose names start with "unlit"; the lit
  // program stays whole, which shows that one failure does not stop the other draws.
  options.editFragmentShader = [](std::string_view name, std::string& source) {
    if (name.rfind("unlit", 0) == 0) source += "\nthis is not GLSL;\n";
  };
  makeRenderer(options);
  Scene s(32, 32);
  flatCamera(s, {0, 0, 1});
  // 0.9 wide and centred at -0.5 and 0.5, the two quads fill the left and right halves without
  // touching, so pixels 8 and 24 each see one of them.
  const MeshView quad = s.mesh(quadMesh(0.9f, 2.0f));
  s.draw(quad, s.material({1, 0, 0}, ShadingModel::Unlit), translateScale({-0.5f, 0, 0}));
  // The sun travels along +z, straight onto the quads, which face -z.
  s.sun({0, 0, 1}, 1.0f, false);
  s.draw(quad, s.material({0, 1, 0}), translateScale({0.5f, 0, 0}));

  RgbImage image;
  // Two frames, so that a message repeated for each frame would be counted twice.
  for (int i = 0; i < 2; ++i) image = render(s.frame);
  EXPECT_EQ(linesStartingWith(log, "GL: program unlit"), 1u);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_NE(log.lines().front().find("failed (fragment shader)"), std::string::npos) << log.lines().front();
  EXPECT_EQ(log.lines().front().find('\n'), std::string::npos) << "one line";
  expectColorNear(pixel(image, 8, 16), {0, 0, 1}, 0.01f, "the unlit quad is skipped");
  EXPECT_GT(pixel(image, 24, 16).g, 0.5f) << "the lit one is drawn";
  // Counted for the last frame: one skipped draw, although two frames were rendered.
  EXPECT_EQ(renderer->stats().skippedDraws, 1);
}

TEST_F(GlRendererTest, InvalidMeshesAreReportedOnceAndNotDrawnInvalidTexturesDrawMagenta) {
  Scene s(32, 32);
  flatCamera(s);
  MeshData broken = quadMesh(1.0f, 1.0f);
  // Four positions allow indices 0 to 3, so 9 lies outside the mesh.
  broken.indices[4] = 9;
  s.draw(s.mesh(broken), s.material({1, 1, 1}, ShadingModel::Unlit), translateScale({-0.5f, 0, 0}));
  MaterialState& m = s.material(Color::white(), ShadingModel::Unlit);
  m.mainTexture.image = s.image(2, 2, 2, [](int, int) { return Color::white(); });
  s.draw(s.mesh(quadMesh(0.9f, 2.0f)), m, translateScale({0.5f, 0, 0}));

  RgbImage image;
  // The second frame checks that neither problem is logged again.
  for (int i = 0; i < 2; ++i) image = render(s.frame);
  ASSERT_EQ(linesStartingWith(log, "GL: mesh "), 1u);
  EXPECT_NE(log.lines()[0].find("index 9 refers past its 4 positions"), std::string::npos) << log.lines()[0];
  EXPECT_EQ(linesStartingWith(log, "GL: texture "), 1u);
  expectColorNear(pixel(image, 8, 16), {0, 0, 0}, 0.01f, "the broken mesh is not drawn");
  expectColorNear(pixel(image, 24, 16), {1, 0, 1}, 0.01f, "the unusable texture shows magenta");
}

// Worked over grey 0.5: a quarter of red gives 0.25 x 1 + 0.75 x 0.5 = 0.625 in red and 0.375 in
// the others; additive gives 0.2 + 0.5 = 0.7. Opaque ignores its alpha of 0.3. Cutout drops alpha
// 0.4 and keeps 0.6 at full strength, so its default threshold lies between them.
TEST_F(GlRendererTest, BlendModesOverAKnownBackground) {
  struct Case {
    BlendMode blend;
    Color color;
    Color expected;
  };
  const Color grey{0.5f, 0.5f, 0.5f};
  for (const Case& c : {Case{BlendMode::Opaque, {0.2f, 0.4f, 0.6f, 0.3f}, {0.2f, 0.4f, 0.6f}},
                        Case{BlendMode::Transparent, {1.0f, 0.0f, 0.0f, 0.25f}, {0.625f, 0.375f, 0.375f}},
                        Case{BlendMode::Additive, {0.2f, 0.1f, 0.0f, 1.0f}, {0.7f, 0.6f, 0.5f}},
                        Case{BlendMode::Cutout, {1.0f, 1.0f, 1.0f, 0.4f}, grey},
                        Case{BlendMode::Cutout, {1.0f, 1.0f, 1.0f, 0.6f}, {1.0f, 1.0f, 1.0f}}}) {
    // Names the blend mode by its number in a failure, since the cases share the same check.
    SCOPED_TRACE(static_cast<int>(c.blend));
    Scene s(16, 16);
    flatCamera(s, grey);
    s.draw(s.mesh(quadMesh(4.0f, 4.0f)), s.material(c.color, ShadingModel::Unlit, c.blend), Mat4(1.0f));
    expectColorNear(pixel(render(s.frame), 8, 8), c.expected, 0.01f, "blended");
  }
}

TEST_F(GlRendererTest, SkinnedMeshesFollowTheirJoints) {
  Scene s(64, 64);
  CameraView& cam = flatCamera(s);
  // A strip of two quads: the lower row of vertices on joint 0, the upper on joint 1.
  MeshData strip;
  // Vertex number is row x 2 + col, at heights -0.75, 0 and 0.75. Just the top row hangs on joint
  // 1, so the middle stays and the upper quad is sheared.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 2; ++col) {
      strip.positions.emplace_back(col == 0 ? -0.25f : 0.25f, -0.75f + 0.75f * static_cast<float>(row), 0.0f);
      strip.normals.emplace_back(0.0f, 0.0f, -1.0f);
      strip.joints.push_back({static_cast<std::uint16_t>(row == 2 ? 1 : 0), 0, 0, 0});
      strip.weights.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
    }
  }
  strip.indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
  // With identity bind matrices the joint matrices apply to the positions as they are.
  strip.inverseBindMatrices = {Mat4(1.0f), Mat4(1.0f)};
  strip.computeBounds();
  DrawItem& d = s.draw(s.mesh(strip), s.material({1, 1, 0}, ShadingModel::Unlit), Mat4(1.0f));
  d.jointMatrices = s.joints({Mat4(1.0f), glm::translate(Mat4(1.0f), Vec3(0.6f, 0.0f, 0.0f))});
  // draw() took the bounds from the strip at rest, which do not cover the top once it has moved by
  // 0.6, so they are replaced with default ones.
  d.worldBounds = Bounds();

  const RgbImage image = render(s.frame);
  EXPECT_GT(pixel(image, project(cam, {0.0f, -0.5f, 0.0f})).g, 0.9f) << "the bottom stays";
  // At y = 0.7 the sheared edge has moved by 0.6 x 0.7 / 0.75 = 0.56, so the strip runs from x =
  // 0.31 to 0.81: 0.6 lies inside it, and -0.15, within the strip at rest, is now background.
  EXPECT_GT(pixel(image, project(cam, {0.6f, 0.7f, 0.0f})).g, 0.9f) << "the top went right with joint 1";
  EXPECT_LT(pixel(image, project(cam, {-0.15f, 0.7f, 0.0f})).g, 0.1f) << "and left its place";
}

TEST_F(GlRendererTest, LinesKeepTheirWidthInPixelsAtAnyDistance) {
  Scene s(160, 120);
  // The lines lie 2 and 22 units from the camera, so a width that shrank with distance would
  // differ by a factor of 11.
  CameraView& cam = s.perspective({0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 0.0f}, 60.0f);
  cam.clear = Clear::Solid;
  s.line({{-1.0f, 0.3f, 0.0f}, {1.0f, 0.3f, 0.0f}}, 6.0f, {1, 0, 0});
  s.line({{-8.0f, -2.0f, 20.0f}, {8.0f, -2.0f, 20.0f}}, 6.0f, {0, 1, 0});
  const RgbImage image = render(s.frame);
  // Counts the lit pixels of one channel in the column through a point. The lines have separate
  // colours, so neither is counted as part of the other. The checks allow one pixel for how the
  // edges fall on the grid.
  auto thickness = [&](Vec3 through, int channel) {
    const Vec2 p = project(cam, through);
    int n = 0;
    for (int y = 0; y < 120; ++y) {
      const std::uint8_t* px = image.at(static_cast<int>(p.x), y);
      n += px[channel] > 128 ? 1 : 0;
    }
    return n;
  };
  EXPECT_NEAR(thickness({0.0f, 0.3f, 0.0f}, 0), 6, 1);
  EXPECT_NEAR(thickness({0.0f, -2.0f, 20.0f}, 1), 6, 1);
}

TEST_F(GlRendererTest, TheCameraPictureFillsTheViewportKeepingItsAspect) {
  Scene s(64, 64);
  // The 64 x 32 picture is scaled by 2 to fill the height, which makes it 128 wide, and 32 pixels
  // are cut from each side. Screen column 4 then shows picture column (4 + 32) / 2 = 18, in the
  // second band, and column 60 shows 46, in the third.
  CameraView& cam = s.perspective({0, 0, -1}, {0, 0, 0}, 60.0f);
  cam.clear = Clear::Solid;
  // Four upright bands in a 2:1 picture: a square viewport shows the middle two.
  cam.backgroundImage = s.image(64, 32, 3, [](int x, int) {
    const Color bands[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    return bands[x / 16];
  });
  // Content is drawn over it.
  s.draw(s.mesh(quadMesh(0.1f, 0.1f)), s.material({1, 1, 0}, ShadingModel::Unlit), Mat4(1.0f));
  const RgbImage image = render(s.frame);
  expectColorNear(pixel(image, 4, 60), {0, 1, 0}, 0.02f, "left: the second band");
  expectColorNear(pixel(image, 60, 4), {0, 0, 1}, 0.02f, "right: the third band");
  expectColorNear(pixel(image, 32, 32), {1, 1, 0}, 0.02f, "the scene in front of it");
}

TEST_F(GlRendererTest, AShadowOnlyFloorShowsNothingButTheShadow) {
  Scene s(96, 96);
  const Color background{0.3f, 0.5f, 0.7f};
  CameraView& cam = s.perspective({0.0f, 4.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, 60.0f);
  cam.clear = Clear::Solid;
  cam.background = background;
  s.sun({0.0f, -1.0f, 0.0f}, 1.0f, true);
  // The colour is black and the alpha is the shadow's strength: 0.6 leaves 0.4 of the background,
  // the factor expected below.
  MaterialState& floor = s.material({0, 0, 0, 0.6f});
  // The shader name selects this behaviour; material() had set "Standard".
  floor.shader = "Dolvik/ShadowOnly";
  s.draw(s.mesh(floorMesh(6.0f)), floor, Mat4(1.0f));
  // Under a vertical sun the box at x = 1 shades the floor from 0.7 to 1.3 in x and -0.3 to 0.3 in
  // z. The sample at (1, 0, -0.2) lies within that, near the front edge, where the camera sees the
  // floor without the box in the way.
  DrawItem& box = s.draw(s.mesh(boxMesh(Vec3(0.6f))), s.material({1, 1, 1}), translateScale({1.0f, 1.0f, 0.0f}));
  box.receiveShadows = false;

  const RgbImage image = render(s.frame);
  expectColorNear(pixel(image, project(cam, {-1.0f, 0.0f, 0.0f})), background, 0.01f, "lit floor: invisible");
  const Color shadowed = pixel(image, project(cam, {1.0f, 0.0f, -0.2f}));
  expectColorNear(shadowed, {background.r * 0.4f, background.g * 0.4f, background.b * 0.4f}, 0.03f,
                  "shadow: darkened by the colour's alpha");
}

TEST_F(GlRendererTest, ReflectionsComeFromTheDrawsProbeAndCubemapFacesShowUpright) {
  Scene s(64, 64);
  // A square view of 90 degrees along +z covers exactly one face of the cubemap, so a screen pixel
  // is four times its face pixel: 56 falls on 14, in the white quarter.
  CameraView& cam = s.perspective({0, 0, 0}, {0, 0, 1}, 90.0f);
  cam.clear = Clear::Sky;
  // A sky cubemap from pictures: +z green with white in its upper right quarter, others dark.
  CubeView sky;
  sky.id = nextResourceId();
  sky.revision = 1;
  sky.size = 16;
  for (int f = 0; f < 6; ++f) {
    sky.faces[static_cast<std::size_t>(f)] = s.image(16, 16, 3, [f](int x, int y) {
      // Faces follow GL's order, +x, -x, +y, -y, +z, -z, so index 4 is the one the camera looks
      // at.
      if (f != 4) return Color{0.1f, 0.1f, 0.1f};
      return x >= 8 && y >= 8 ? Color::white() : Color{0, 1, 0};
    });
  }
  MaterialState& skyMaterial = s.material(Color::white(), ShadingModel::Sky);
  skyMaterial.cubes.emplace_back("_Tex", sky);
  s.frame.sky.material = &skyMaterial;
  // No ambient light and no lamps: what the balls show comes from their reflections.
  s.frame.sky.ambient = Color::black();
  // A probe whose cubemap is red all round, for the left ball only.
  CubeView red;
  red.id = nextResourceId();
  red.revision = 1;
  red.size = 4;
  for (auto& face : red.faces) face = s.image(4, 4, 4, [](int, int) { return Color{1, 0, 0}; });
  ProbeItem& probe = s.frame.probes.emplace_back();
  probe.cubemap = red;
  MaterialState& mirror = s.material(Color::white());
  mirror.metallic = 1.0f;
  mirror.smoothness = 1.0f;
  const MeshView ball = s.mesh(sphereMesh(0.2f, 16, 24));
  // An index into frame.probes. The second ball keeps the default and so must not pick up the red.
  s.draw(ball, mirror, translateScale({-0.35f, -0.35f, 1.0f})).reflectionProbe = 0;
  s.draw(ball, mirror, translateScale({0.35f, -0.35f, 1.0f}));

  const RgbImage image = render(s.frame);
  expectColorNear(pixel(image, 56, 56), {1, 1, 1}, 0.02f, "the face's upper right is up and right");
  expectColorNear(pixel(image, 60, 4), {0, 1, 0}, 0.02f, "its lower right");
  expectColorNear(pixel(image, 8, 56), {0, 1, 0}, 0.02f, "its upper left");
  // The ball's centre is at z = 1 and its radius 0.2, so z = 0.8 is its point nearest the camera's
  // plane, where the reflection goes back behind the camera.
  const Color left = pixel(image, project(cam, {-0.35f, -0.35f, 0.8f}));
  EXPECT_GT(left.r, 0.8f) << "the left ball mirrors its probe";
  EXPECT_LT(left.g, 0.2f);
  const Color right = pixel(image, project(cam, {0.35f, -0.35f, 0.8f}));
  EXPECT_LT(right.r, 0.2f) << "the right ball mirrors the sky behind the camera";
  // The sky's and the probe's, one upload each.
  EXPECT_EQ(renderer->stats().cubemapUploads, 2u);
}

TEST_F(GlRendererTest, PointAndSpotLightsFallOffWithDistance) {
  Scene s(96, 96);
  // Looks almost straight down; the small offset in z keeps the position from being exactly above
  // the target.
  CameraView& cam = s.perspective({0.0f, 6.0f, -0.01f}, {0.0f, 0.0f, 0.0f}, 60.0f);
  cam.clear = Clear::Solid;
  // With no ambient light, and with the point light free of blue and the spot free of red, each
  // lamp can be read from its own channel: red for the point, blue for the spot.
  s.frame.sky.ambient = Color::black();
  s.draw(s.mesh(floorMesh(8.0f)), s.material({1, 1, 1}), Mat4(1.0f));
  LightItem& point = s.frame.lights.emplace_back();
  point.kind = LightKind::Point;
  point.position = {-1.5f, 0.5f, 0.0f};
  point.range = 2.0f;
  point.color = {1, 0.5f, 0};
  point.intensity = 2.0f;
  LightItem& spot = s.frame.lights.emplace_back();
  spot.kind = LightKind::Spot;
  spot.position = {1.5f, 2.0f, 0.0f};
  spot.direction = {0.0f, -1.0f, 0.0f};
  spot.spotAngle = 40.0f;
  spot.range = 5.0f;
  spot.color = {0, 0.5f, 1};
  spot.intensity = 3.0f;

  const RgbImage image = render(s.frame);
  const Color underPoint = pixel(image, project(cam, {-1.5f, 0.0f, 0.0f}));
  EXPECT_GT(underPoint.r, 0.3f);
  EXPECT_LT(underPoint.b, 0.05f) << "the spot does not reach here";
  // From a height of 0.5 and 2.5 along the floor, the distance is about 2.55, past the range of 2.
  EXPECT_LT(pixel(image, project(cam, {-1.5f, 0.0f, 2.5f})).r, 0.02f) << "beyond the point light's range";
  EXPECT_GT(pixel(image, project(cam, {1.5f, 0.0f, 0.0f})).b, 0.3f) << "inside the cone";
  // The sample is 2.5 units from the lamp, within its range of 5, but atan(1.5 / 2) = 37 degrees
  // off its axis. The darkness is therefore the cone's doing, and shows that 40 degrees is the
  // whole angle, 20 to each side.
  EXPECT_LT(pixel(image, project(cam, {1.5f, 0.0f, 1.5f})).b, 0.02f) << "outside the cone";
}

TEST_F(GlRendererTest, TextsAreLaidOutAndTheirAtlasUploadedOnlyWhenTheyChange) {
  Scene s(128, 32);
  flatCamera(s);
  CanvasItems& canvas = s.frame.canvases.emplace_back();
  UIItem& label = canvas.items.emplace_back();
  label.rect = {0, 0, 128, 32};
  label.hasText = true;
  label.text.text = "Dolvik";
  label.text.fontSize = 20;
  RgbImage first = render(s.frame);
  // Taken after the first frame, which had to put the letters into the atlas; the checks below
  // compare with this count.
  const std::uint64_t uploads = renderer->stats().textureUploads;
  for (int i = 0; i < 3; ++i) render(s.frame);
  EXPECT_EQ(renderer->stats().textureUploads, uploads) << "the same text again: nothing to upload";
  // Brings in M, r and e, which the first text did not have, so the atlas must grow.
  label.text.text = "Dolvik Mirel";
  const RgbImage second = render(s.frame);
  EXPECT_GT(renderer->stats().textureUploads, uploads) << "new letters enter the atlas";
  EXPECT_NE(first.pixels, second.pixels);
}

TEST_F(GlRendererTest, CubemapRendersLeaveTheScreenAsItWas) {
  Scene screen(32, 32);
  flatCamera(screen, {1, 0, 0});
  // Gives the screen a red picture to lose, were the cubemap render to touch it.
  renderer->render(screen.frame);

  // Six faces of a cubemap around a blue world.
  Scene faces(16, 16);
  CubeView cube;
  cube.id = nextResourceId();
  cube.revision = 1;
  cube.size = 16;
  for (int f = 0; f < 6; ++f) {
    CameraView& c = faces.frame.cameras.emplace_back();
    c.target = RenderTargetKind::CubemapFace;
    c.cubemap = cube;
    c.face = f;
    c.viewport = {0, 0, 16, 16};
    // Mirrored in y, which also turns the winding round. The faces hold just their clear colour,
    // so neither that nor the views, left at their default, affects this test.
    c.projection =
        glm::scale(Mat4(1.0f), Vec3(1, -1, 1)) * glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.1f, 10.0f);
    c.clear = Clear::Solid;
    c.background = {0, 0, 1};
  }
  EXPECT_TRUE(renderer->renderCubemap(faces.frame));
  // Read without rendering the screen again, so these are the pixels from before the cubemap
  // render.
  const RgbImage after{32, 32, renderer->readPixels({0, 0, 32, 32})};
  expectColorNear(pixel(after, 16, 16), {1, 0, 0}, 0.01f, "the screen keeps its picture");

  // The screen now mirrors the cubemap.
  screen.frame.sky.reflection = cube;
  screen.frame.sky.ambient = Color::black();
  MaterialState& mirror = screen.material(Color::white());
  mirror.metallic = 1.0f;
  mirror.smoothness = 1.0f;
  screen.draw(screen.mesh(sphereMesh(0.8f, 12, 16)), mirror, Mat4(1.0f));
  expectColorNear(pixel(render(screen.frame), 16, 16), {0, 0, 1}, 0.02f, "the ball mirrors the cubemap");

  Scene wrong(16, 16);
  flatCamera(wrong);
  // A camera keeps the screen as its target unless told otherwise, and renderCubemap answers false
  // to such a frame.
  EXPECT_FALSE(renderer->renderCubemap(wrong.frame)) << "a screen camera in a cubemap render";
}

TEST_F(GlRendererTest, TheBackendReportsAreasOutsideTheFrameAsValueErrors) {
  // Takes the fixture's renderer over, so the rest of the test must go through `backend`.
  GlRenderBackend backend(std::move(renderer));
  // The renderer itself throws std::out_of_range for this; the backend turns it into the error
  // type that its callers handle.
  EXPECT_THROW(backend.readPixels({0, 0, 1, 1}), ValueError);
  Scene s(8, 8);
  flatCamera(s, {0, 1, 0});
  backend.renderFrame(s.frame);
  const std::vector<std::uint8_t> px = backend.readPixels({2, 2, 1, 1});
  ASSERT_EQ(px.size(), 3u);
  EXPECT_EQ(px[1], 255);
  EXPECT_THROW(backend.readPixels({0, 0, 9, 8}), ValueError);
}

TEST_F(GlRendererTest, TheShadowMapIsDrawnAgainOnlyWhenItsCastersOrTheSunMove) {
  Scene s(64, 64);
  CameraView& cam = s.perspective({0.0f, 3.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, 60.0f);
  cam.clear = Clear::Solid;
  LightItem& sun = s.sun({0.3f, -1.0f, 0.2f}, 1.0f, true);
  s.draw(s.mesh(floorMesh(6.0f)), s.material({0.8f, 0.8f, 0.8f}), Mat4(1.0f));
  DrawItem& box = s.draw(s.mesh(boxMesh(Vec3(1.0f))), s.material({1, 1, 1}), translateScale({0, 0.5f, 0}));
  const Vec2 shaded = project(cam, {0.6f, 0.0f, 0.6f});

  RgbImage still;
  // Three frames with nothing moved must share one shadow map; the count runs over the renderer's
  // life.
  for (int i = 0; i < 3; ++i) still = render(s.frame);
  EXPECT_EQ(renderer->stats().shadowMaps, 1u) << "a still scene";
  EXPECT_LT(pixel(still, shaded).r, 0.4f) << "in the box's shadow";
  box.world = translateScale({-1.2f, 0.5f, 0});
  // draw() set the bounds for the old place, so they have to follow the box by hand.
  box.worldBounds = math::transformBounds(box.world, box.mesh.data->bounds);
  const RgbImage moved = render(s.frame);
  EXPECT_EQ(renderer->stats().shadowMaps, 2u) << "a caster moved";
  EXPECT_GT(pixel(moved, shaded).r, 0.5f) << "and its old shadow is gone";
  // Turning the sun changes every shadow though no caster moved. The direction is normalised here
  // because sun() did so just for the first one.
  sun.direction = glm::normalize(Vec3(-0.3f, -1.0f, 0.2f));
  render(s.frame);
  EXPECT_EQ(renderer->stats().shadowMaps, 3u) << "the sun turned";
}

TEST_F(GlRendererTest, APanoramaSkyTurnsByItsRotation) {
  // Eight bands of longitude, each its own colour.
  auto band = [](int x) {
    const Color colors[8] = {{1, 0, 0}, {1, 0.5f, 0}, {1, 1, 0},    {0, 1, 0},
                             {0, 1, 1}, {0, 0, 1},    {0.5f, 0, 1}, {1, 0, 1}};
    // 256 columns in 8 bands make 32 columns, or 45 degrees, each; a turn of 90 degrees is two
    // bands.
    return colors[x / 32];
  };
  // Renders a fresh scene looking along `forward` and returns its middle pixel, so that the calls
  // differ in nothing but direction and rotation.
  auto centre = [&](Vec3 forward, float rotation) {
    Scene s(32, 32);
    CameraView& c = s.perspective(Vec3(0.0f), forward, 30.0f);
    c.clear = Clear::Sky;
    MaterialState& sky = s.material(Color::white(), ShadingModel::Sky);
    TextureSlot pano;
    pano.image = s.image(256, 128, 3, [&](int x, int) { return band(x); });
    sky.textures.emplace_back("_Tex", pano);
    sky.floats.emplace_back("_Rotation", rotation);
    s.frame.sky.material = &sky;
    return pixel(render(s.frame), 16, 16);
  };
  const Color west = centre({-1, 0, 0}, 0.0f);
  const Color north = centre({0, 0, 1}, 0.0f);
  // Checked first: were the two directions the same colour, the last check would pass even if the
  // rotation had no effect.
  EXPECT_GT(std::abs(west.r - north.r) + std::abs(west.g - north.g) + std::abs(west.b - north.b), 0.5f)
      << "different bands in different directions";
  // Turned by 90 degrees, looking along +z shows what was along -x.
  expectColorNear(centre({0, 0, 1}, 90.0f), west, 0.05f, "turned sky");
}

TEST_F(GlRendererTest, NormalMapsAndEmissionChangeTheLight) {
  Scene s(32, 32);
  flatCamera(s);
  s.frame.sky.ambient = Color::black();
  // The sun grazes the quad (it travels along +x): lit only where the normals lean towards it.
  s.sun({1, 0, 0}, 1.0f, false);
  const MeshView quad = s.mesh(quadMesh(0.9f, 2.0f));
  MaterialState& flat = s.material({1, 1, 1});
  // No smoothness on either quad, so the comparison rests on diffuse light rather than on
  // highlights.
  flat.smoothness = 0.0f;
  MaterialState& bumped = s.material({1, 1, 1});
  bumped.smoothness = 0.0f;
  // Tangent-space normals leaning towards -u, which is -x on this quad, where the sun comes from.
  bumped.normalMap.image = s.image(4, 4, 3, [](int, int) { return Color{0.5f - 0.35f, 0.5f, 0.5f + 0.35f}; });
  s.draw(quad, flat, translateScale({-0.5f, 0, 0}));
  s.draw(quad, bumped, translateScale({0.5f, 0, 0}));
  const RgbImage lit = render(s.frame);
  EXPECT_LT(pixel(lit, 8, 16).r, 0.05f) << "the flat quad gets no light";
  EXPECT_GT(pixel(lit, 24, 16).r, 0.4f) << "the normal map turns the other towards the sun";

  // Without lights, ambient or surface colour, emission is all that is left to see. The draw
  // points to `flat`, so the changes reach it without queuing it again.
  s.frame.lights.clear();
  flat.color = Color::black();
  flat.emission = {0.6f, 0.3f, 0.0f};
  expectColorNear(pixel(render(s.frame), 8, 16), {0.6f, 0.3f, 0.0f}, 0.02f, "emission without any light");
}

}  // namespace
}  // namespace dolvik::golden
