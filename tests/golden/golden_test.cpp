// Pictures the GL renderer makes of small hand-built frames, against committed references.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "golden_support.hpp"

namespace dolvik::golden {
namespace {

using Clear = CameraView::Clear;

// Where a world point lands in the frame, in pixels.
Vec2 project(const CameraView& c, Vec3 world) {
  // Clip space is divided by w and mapped from -1..1 to the viewport: in a viewport of {100, 0,
  // 100, 100} the centre lands at (150, 50). y grows upwards, as the rows of RgbImage do, so the
  // result can go straight to pixel. The point has to lie in front of the camera, where w is
  // positive.
  const Vec4 clip = c.projection * c.view * Vec4(world, 1.0f);
  const Vec2 ndc = Vec2(clip) / clip.w;
  return {c.viewport.x + (ndc.x * 0.5f + 0.5f) * c.viewport.width,
          c.viewport.y + (ndc.y * 0.5f + 0.5f) * c.viewport.height};
}

// The position is truncated to whole pixels and at() checks no bounds, so p has to lie inside the
// image.
Color pixel(const RgbImage& image, Vec2 p) {
  const std::uint8_t* px = image.at(static_cast<int>(p.x), static_cast<int>(p.y));
  return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
}
Color pixel(const RgbImage& image, int x, int y) { return pixel(image, Vec2(x, y)); }

// A plain mean with no weighting by channel, so thresholds on it can be worked out from the
// material colours.
float brightness(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// Alpha is left out. A tolerance of 0.01 is about 2.5 steps of 255, and 0.02 about 5.
void expectColorNear(const Color& actual, const Color& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

constexpr Color kBackground{0.1f, 0.1f, 0.12f};

// Returns the scene's own camera, not a copy, so a test can still change it before rendering or
// between two renders.
CameraView& solidCamera(Scene& s, Vec3 position, Vec3 target, float fov = 50.0f) {
  CameraView& c = s.perspective(position, target, fov);
  c.clear = Clear::Solid;
  c.background = kBackground;
  return c;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own renderer
// and log.
class Golden : public GlTest {};

TEST_F(Golden, CullingMaskHidesALayer) {
  Scene s(160, 120);
  CameraView& cam = solidCamera(s, {0.0f, 1.5f, -5.0f}, {0.0f, 0.3f, 0.0f});
  // Every bit but bit 1 is set, so layers 0 and 2 are drawn and layer 1 is not. The last argument
  // of each draw below is the layer.
  cam.cullingMask = ~(1 << 1);
  s.sun({0.4f, -1.0f, 0.6f}, 1.0f, false);
  const MeshView box = s.mesh(boxMesh(Vec3(1.0f)));
  s.draw(box, s.material({0.9f, 0.2f, 0.2f}), translateScale({-1.6f, 0.5f, 0.0f}), 0);
  s.draw(box, s.material({0.2f, 0.9f, 0.2f}), translateScale({0.0f, 0.5f, 0.0f}), 1);
  s.draw(box, s.material({0.2f, 0.3f, 0.9f}), translateScale({1.6f, 0.5f, 0.0f}), 2);

  const RgbImage hidden = render(s.frame);
  // The middle of the near face: the box is one unit wide around z = 0 and the camera stands at z
  // = -5, so that face is at z = -0.5.
  const Vec2 middle = project(cam, {0.0f, 0.5f, -0.5f});
  expectColorNear(pixel(hidden, middle), kBackground, 0.01f, "the layer-1 box is culled");
  EXPECT_GT(pixel(hidden, project(cam, {-1.6f, 0.5f, -0.5f})).r, 0.4f) << "the layer-0 box is drawn";
  EXPECT_GT(pixel(hidden, project(cam, {1.6f, 0.5f, -0.5f})).b, 0.4f) << "the layer-2 box is drawn";
  expectGolden("culling_mask", hidden);

  // All bits set. cam refers to the camera inside s.frame, so the same frame now renders with
  // every layer; this shows that the mask alone hid the box, not its position or material.
  cam.cullingMask = -1;
  const RgbImage all = render(s.frame);
  EXPECT_GT(pixel(all, middle).g, 0.4f) << "with every layer the middle box shows";
}

// An equirectangular panorama: hue by longitude, darker below the horizon.
Color panorama(int x, int y, int w, int h) {
  // Samples at pixel centres. With w = 96 each hue is 16 columns wide: x = 15 gives u * 6 = 0.97
  // and band 0, x = 16 gives 1.03 and band 1.
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
  const float band = std::floor(u * 6.0f);
  const Color hues[6] = {{0.9f, 0.3f, 0.3f}, {0.9f, 0.8f, 0.3f}, {0.3f, 0.8f, 0.3f},
                         {0.3f, 0.8f, 0.9f}, {0.3f, 0.3f, 0.9f}, {0.8f, 0.3f, 0.9f}};
  const Color c = hues[static_cast<int>(band) % 6];
  // The lower half is a flat 0.35 and the upper half rises from 0.8 at the horizon to almost 1 at
  // the top, so a sky drawn upside down changes visibly.
  const float shade = v < 0.5f ? 0.35f : 0.6f + 0.4f * v;
  return {c.r * shade, c.g * shade, c.b * shade};
}

TEST_F(Golden, SolidSkyAndDepthOnlyClearingInTwoViewports) {
  Scene s(200, 100);
  const MeshView box = s.mesh(boxMesh(Vec3(1.0f)));
  const MeshView ball = s.mesh(sphereMesh(0.6f, 16, 24));
  s.sun({0.3f, -1.0f, 0.5f}, 1.0f, false);

  // Left: the whole frame cleared with a colour; right: the sky, then depth only.
  CameraView& solid = s.perspective({0.0f, 1.0f, -4.0f}, {0.0f, 0.5f, 0.0f}, 50.0f);
  solid.clear = Clear::Solid;
  solid.background = {0.15f, 0.3f, 0.5f};
  // Each of the three cameras sees one layer of its own (0, 3 and 4), so each object is drawn by
  // exactly one of them.
  solid.cullingMask = 1 << 0;
  CameraView& sky = s.perspective({0.0f, 1.0f, -4.0f}, {0.0f, 0.8f, 0.0f}, 60.0f, {100, 0, 100, 100});
  sky.clear = Clear::Sky;
  sky.cullingMask = 1 << 3;
  // Same pose, lens and viewport as the sky camera, so that the box and the ball share one
  // projection and overlap on the screen.
  CameraView& depth = s.perspective({0.0f, 1.0f, -4.0f}, {0.0f, 0.8f, 0.0f}, 60.0f, {100, 0, 100, 100});
  depth.clear = Clear::Depth;
  depth.cullingMask = 1 << 4;

  MaterialState& skyMaterial = s.material(Color::white(), ShadingModel::Sky);
  skyMaterial.shader = "Skybox/Panoramic";
  TextureSlot pano;
  pano.image = s.image(96, 48, 3, [](int x, int y) { return panorama(x, y, 96, 48); });
  skyMaterial.textures.emplace_back("_Tex", pano);
  skyMaterial.floats.emplace_back("_Rotation", 90.0f);
  // The frame keeps a pointer, so the material has to stay in place until the frame has been
  // rendered.
  s.frame.sky.material = &skyMaterial;

  s.draw(box, s.material({0.9f, 0.9f, 0.9f}), translateScale({-0.8f, 0.5f, 0.0f}), 0);
  // In the right viewport: a box in front, and a ball behind it that still shows whole
  // because its camera cleared the depth.
  s.draw(box, s.material({0.6f, 0.6f, 0.6f}), translateScale({0.0f, 0.5f, 0.0f}, Vec3(1.4f)), 3);
  // The box reaches from z = -0.7 to 0.7 and the ball from 1.4 to 2.6, so with the box's depth
  // still in the buffer the ball would be hidden where the two overlap.
  s.draw(ball, s.material({1.0f, 0.55f, 0.1f}), translateScale({0.2f, 0.7f, 2.0f}), 4);

  const RgbImage image = render(s.frame);
  expectColorNear(pixel(image, 5, 95), solid.background, 0.01f, "the left half keeps the solid clear");
  // Only 5 pixels left of the border at x = 100, so a clear by either right-hand camera that
  // spills over its viewport shows here.
  expectColorNear(pixel(image, 95, 5), solid.background, 0.01f, "the left half keeps the solid clear");
  const Color skyCorner = pixel(image, 195, 95);
  // Adds the red and blue differences instead of expecting one hue, so the check does not depend
  // on which part of the panorama falls in this corner.
  EXPECT_GT(std::abs(skyCorner.b - solid.background.b) + std::abs(skyCorner.r - solid.background.r), 0.1f)
      << "the right half shows the sky";
  // The ball's nearest point, z = 2.0 - 0.6. The box is grey, with red and blue alike, so high red
  // together with low blue can only be the ball.
  const Color ballOverBox = pixel(image, project(depth, {0.2f, 0.7f, 1.4f}));
  EXPECT_GT(ballOverBox.r, 0.5f) << "the ball is drawn over the box";
  EXPECT_LT(ballOverBox.b, 0.3f) << "the ball is drawn over the box";
  expectGolden("clear_two_viewports", image);
}

TEST_F(Golden, TexturedQuadWithTiling) {
  Scene s(128, 128);
  // The quad of 2 by 2 units fills this view exactly, so a pixel's place in the frame is also its
  // place on the quad.
  CameraView& cam = s.orthographic({0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 0.0f}, 1.0f);
  cam.clear = Clear::Solid;
  // Quarters: red lower left, green lower right, blue upper left, white upper right.
  MaterialState& m = s.material(Color::white(), ShadingModel::Unlit);
  m.mainTexture.image = s.image(32, 32, 3, [](int x, int y) {
    if (y < 16) return x < 16 ? Color{1, 0, 0} : Color{0, 1, 0};
    return x < 16 ? Color{0, 0, 1} : Color{1, 1, 1};
  });
  // Three tiles across and two up make each tile about 42.7 by 64 pixels; the offset then shifts
  // the pattern by half a tile.
  m.mainTexture.tiling = {3.0f, 2.0f};
  m.mainTexture.offset = {0.5f, 0.0f};
  s.draw(s.mesh(quadMesh(2.0f, 2.0f)), m, Mat4(1.0f));

  const RgbImage image = render(s.frame);
  // u = 3 x + 0.5, v = 2 y in tiles: the lower left pixel is in a tile's right half.
  expectColorNear(pixel(image, 5, 5), {0, 1, 0}, 0.02f, "lower left: green");
  // u = 3 * 32.5 / 128 + 0.5 = 1.26, which wraps to 0.26, the left half of the next tile.
  expectColorNear(pixel(image, 32, 5), {1, 0, 0}, 0.02f, "half a tile on: red");
  // v = 2 * 48.5 / 128 = 0.76, in the upper half of the tile; u is still 0.63, in its right half.
  expectColorNear(pixel(image, 5, 48), {1, 1, 1}, 0.02f, "upper half of the first tile row: white");
  // v = 2 * 80.5 / 128 = 1.26 wraps to 0.26, so the lower half of the texture appears again.
  expectColorNear(pixel(image, 5, 80), {0, 1, 0}, 0.02f, "second tile row starts again");
  expectGolden("textured_quad_tiling", image);
}

TEST_F(Golden, LitBoxShadingFollowsTheSun) {
  // sun is the direction the light travels, so a negative x means that it comes from the right.
  struct Case {
    const char* name;
    Vec3 sun;
    bool rightFaceLit;
  };
  for (const Case& c : {Case{"lit_box_sun_from_right", {-1.0f, -1.2f, 0.4f}, true},
                        Case{"lit_box_sun_from_left", {1.0f, -1.2f, 0.4f}, false}}) {
    // Both cases run through the same checks, so this puts the case's name into each failure
    // message.
    SCOPED_TRACE(c.name);
    Scene s(160, 120);
    // From x = 2.5 and z = -4 the camera sees the box's right face (+x) and its front face (-z),
    // the two compared below.
    CameraView& cam = solidCamera(s, {2.5f, 2.8f, -4.0f}, {0.0f, 0.4f, 0.0f});
    s.frame.sky.ambient = {0.2f, 0.2f, 0.22f};
    s.sun(c.sun, 1.0f, true);
    s.draw(s.mesh(floorMesh(8.0f)), s.material({0.7f, 0.7f, 0.7f}), Mat4(1.0f));
    MaterialState& boxMaterial = s.material({0.85f, 0.8f, 0.7f});
    boxMaterial.smoothness = 0.3f;
    s.draw(s.mesh(boxMesh(Vec3(1.0f))), boxMaterial, translateScale({0.0f, 0.5f, 0.0f}));

    const RgbImage image = render(s.frame);
    const float right = brightness(pixel(image, project(cam, {0.5f, 0.5f, 0.0f})));
    const float front = brightness(pixel(image, project(cam, {0.0f, 0.5f, -0.5f})));
    if (c.rightFaceLit) {
      // Towards this sun the unit vector is about (0.62, 0.74, -0.25): the right face gets a
      // cosine of 0.62 and the front face only 0.25, which leaves room for the margin of 0.2.
      EXPECT_GT(right, front + 0.2f) << "the face towards the sun is the brighter";
    } else {
      // Here the cosine on the right face is -0.62, so the sun adds nothing and the ambient colour
      // times the material remains, about 0.17 in red.
      EXPECT_LT(right, 0.3f) << "the face away from the sun has only ambient light";
    }
    // The shadow lies on the floor on the side away from the sun.
    const Vec3 away = glm::normalize(Vec3(c.sun.x, 0.0f, c.sun.z));
    const float shaded = brightness(pixel(image, project(cam, Vec3(0.0f, 0.0f, 0.0f) + away * 1.0f)));
    // Steps from the box towards the sun, to about x = 1.11 or -1.11, well past the face at 0.5,
    // so nothing stands between this floor point and the light.
    const float lit = brightness(pixel(image, project(cam, Vec3(0.0f, 0.0f, 0.0f) - away * 1.2f)));
    EXPECT_LT(shaded, lit - 0.2f) << "the box's shadow on the floor";
    expectGolden(c.name, image);
  }
}

TEST_F(Golden, TransparentPanesOverAnOpaqueOne) {
  Scene s(160, 120);
  CameraView& cam = s.orthographic({0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f}, 1.5f);
  cam.clear = Clear::Solid;
  const MeshView quad = s.mesh(quadMesh(1.6f, 1.6f));
  // Scaled to 2.4 units, the red quad ends at x = -1.2 while the blue pane reaches -1.4, which
  // leaves a strip of blue over the bare background for the last check.
  s.draw(quad, s.material({1, 0, 0}, ShadingModel::Unlit), translateScale({0.0f, 0.0f, 5.0f}, Vec3(1.5f)));
  // The nearer pane comes first in the list: the renderer sorts them back to front.
  s.draw(quad, s.material({0, 0, 1, 0.5f}, ShadingModel::Unlit, BlendMode::Transparent),
         translateScale({-0.6f, 0.3f, 3.0f}));
  s.draw(quad, s.material({0, 1, 0, 0.5f}, ShadingModel::Unlit, BlendMode::Transparent),
         translateScale({0.6f, -0.3f, 4.0f}));

  const RgbImage image = render(s.frame);
  expectColorNear(pixel(image, project(cam, {-1.0f, 0.9f, 3.0f})), {0.5f, 0.0f, 0.5f}, 0.02f, "blue over red");
  expectColorNear(pixel(image, project(cam, {1.0f, -0.9f, 4.0f})), {0.5f, 0.5f, 0.0f}, 0.02f, "green over red");
  // Red (1, 0, 0) under half green gives (0.5, 0.5, 0), and half blue over that gives (0.25, 0.25,
  // 0.5). Drawn in list order, green last, it would be (0.25, 0.5, 0.25) and fail.
  expectColorNear(pixel(image, project(cam, {0.0f, 0.0f, 3.0f})), {0.25f, 0.25f, 0.5f}, 0.02f,
                  "blue over green over red: back to front");
  expectColorNear(pixel(image, project(cam, {-1.3f, 0.9f, 3.0f})), {0.0f, 0.0f, 0.5f}, 0.02f,
                  "blue over the background");
  expectGolden("transparent_panes", image);
}

TEST_F(Golden, InterfaceTextWithTheLanguagesSpecialLetters) {
  Scene s(320, 96);
  CameraView& cam = s.perspective({0, 0, -1}, {0, 0, 0}, 60.0f);
  cam.clear = Clear::Solid;
  cam.background = {0.1f, 0.1f, 0.15f};
  CanvasItems& canvas = s.frame.canvases.emplace_back();
  UIItem& panel = canvas.items.emplace_back();
  panel.rect = {8, 8, 304, 80};
  panel.color = {0.95f, 0.93f, 0.88f, 1.0f};
  // Each item is filled in before the next one is added, so no reference is used after the list
  // has grown.
  UIItem& big = canvas.items.emplace_back();
  big.rect = {8, 40, 304, 48};
  big.color = {0.1f, 0.1f, 0.1f, 1.0f};
  big.hasText = true;
  big.text.text = "Ø é ñ ß";
  big.text.fontSize = 32;
  big.text.alignment = 4;
  UIItem& line = canvas.items.emplace_back();
  line.rect = {8, 8, 304, 36};
  line.color = {0.6f, 0.1f, 0.1f, 1.0f};
  line.hasText = true;
  line.text.text = "Østfold · café · España · Straße";
  line.text.fontSize = 18;
  line.text.alignment = 4;

  const RgbImage image = render(s.frame);
  int inked = 0;
  // Scans exactly the big text's rectangle, x 8 to 311 and y 40 to 87. That stays inside the light
  // panel, which matters because the background, at a brightness of about 0.12, would count as ink
  // too.
  for (int y = 40; y < 88; ++y) {
    for (int x = 8; x < 312; ++x) inked += brightness(pixel(image, x, y)) < 0.4f ? 1 : 0;
  }
  EXPECT_GT(inked, 150) << "the large letters are drawn";
  expectGolden("ui_text_special_letters", image);
}

TEST_F(Golden, ImageWithFillHalfAndAClippedRect) {
  Scene s(160, 120);
  CameraView& cam = s.perspective({0, 0, -1}, {0, 0, 0}, 60.0f);
  cam.clear = Clear::Solid;
  cam.background = kBackground;
  CanvasItems& canvas = s.frame.canvases.emplace_back();
  UIItem& filled = canvas.items.emplace_back();
  filled.rect = {20, 64, 120, 40};
  // Green rises from 0 in the first column to 1 in the last, so the green of a pixel tells which
  // column of the sprite it shows.
  filled.sprite = s.image(64, 16, 4, [](int x, int) {
    const float t = static_cast<float>(x) / 63.0f;
    return Color{1.0f, t, 0.1f, 1.0f};
  });
  filled.spriteRect = {0, 0, 64, 16};
  // Half of the 120 pixel width: the image covers x = 20 to 80 and leaves 80 to 140 empty.
  filled.fill = 0.5f;
  UIItem& clipped = canvas.items.emplace_back();
  clipped.rect = {20, 12, 120, 40};
  clipped.color = {0.2f, 0.8f, 0.3f, 1.0f};
  // Lets through x = 50 to 110 over the full height of the frame, so only the sides of the green
  // rectangle, which spans 20 to 140, are cut.
  clipped.clip = {50, 0, 60, 120};

  const RgbImage image = render(s.frame);
  const Color left = pixel(image, 30, 84);
  EXPECT_GT(left.r, 0.9f);
  EXPECT_LT(left.g, 0.2f) << "the sprite's left end";
  // 58.5 of 120 pixels into the rectangle is sprite column 31, a green of about 0.49. Squeezed
  // into 60 pixels it would be column 62 and about 0.98.
  const Color middle = pixel(image, 78, 84);
  EXPECT_GT(middle.g, 0.4f) << "half the sprite, squeezed into half the rect would be yellow here";
  EXPECT_LT(middle.g, 0.6f) << "the fill cuts the sprite, it does not squeeze it";
  expectColorNear(pixel(image, 90, 84), kBackground, 0.01f, "right of the fill");
  expectColorNear(pixel(image, 40, 30), kBackground, 0.01f, "clipped away on the left");
  expectColorNear(pixel(image, 60, 30), clipped.color, 0.01f, "inside the clip");
  expectColorNear(pixel(image, 120, 30), kBackground, 0.01f, "clipped away on the right");
  expectGolden("ui_image_fill", image);
}

TEST_F(Golden, OrthographicCameraKeepsSizesAtEveryDistance) {
  Scene s(160, 120);
  // A half height of 2.4 puts 4.8 units into 120 pixels, 25 pixels a unit, so each box should
  // measure about 25 pixels across.
  CameraView& cam = s.orthographic({0.0f, 3.0f, -6.0f}, {0.0f, 0.5f, 4.0f}, 2.4f);
  cam.clear = Clear::Solid;
  cam.background = kBackground;
  s.sun({0.5f, -1.0f, 0.8f}, 1.0f, true);
  s.frame.sky.ambient = {0.25f, 0.25f, 0.25f};
  s.draw(s.mesh(floorMesh(30.0f)), s.material({0.35f, 0.35f, 0.35f}), translateScale({0.0f, 0.0f, 5.0f}));
  const MeshView box = s.mesh(boxMesh(Vec3(1.0f)));
  const Vec3 centres[3] = {{-1.8f, 0.5f, 0.0f}, {0.0f, 0.5f, 3.0f}, {1.8f, 0.5f, 6.0f}};
  const Color colors[3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.9f, 0.2f}, {0.2f, 0.3f, 0.9f}};
  for (int i = 0; i < 3; ++i) s.draw(box, s.material(colors[i]), translateScale(centres[i]));

  const RgbImage image = render(s.frame);
  // Each box's width in pixels along the row through its middle: coloured, not grey.
  int widths[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const Vec2 c = project(cam, centres[i]);
    // The boxes' centres are 45 pixels apart and each is about 25 wide, so a window of 30 to
    // either side holds a whole box and stops short of its neighbour.
    for (int x = static_cast<int>(c.x) - 30; x < static_cast<int>(c.x) + 30; ++x) {
      const Color p = pixel(image, std::clamp(x, 0, 159), static_cast<int>(c.y));
      // The floor is neutral grey and the background's channels differ by 0.02, while each box's
      // differ by 0.7 before shading, so a spread above 0.2 picks out the box.
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 0.2f) ++widths[i];
    }
  }
  EXPECT_GT(widths[0], 20);
  // Under perspective the farther boxes would come out narrower; one pixel is allowed for where
  // the edges fall on the pixel grid.
  EXPECT_NEAR(widths[0], widths[1], 1);
  EXPECT_NEAR(widths[1], widths[2], 1);
  expectGolden("orthographic_camera", image);
}

TEST_F(Golden, CubemapRenderedThenShownOnTheSkyAndASphere) {
  Scene s(256, 128);
  CubeView cube;
  // The id is set before the view is handed out, because the face cameras that fill the cubemap
  // and the sky and reflection that read it all have to name the same one.
  cube.id = nextResourceId();
  cube.revision = 1;
  cube.size = 64;
  // The six face cameras as CameraView describes them: along each axis with GL's cube layout's
  // up vectors, the picture flipped upside down.
  const Vec3 forwards[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // The faces along y take an up vector along z, since one along y would be parallel to the
  // viewing direction.
  const Vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  for (int f = 0; f < 6; ++f) {
    CameraView& c = s.frame.cameras.emplace_back();
    c.target = RenderTargetKind::CubemapFace;
    c.cubemap = cube;
    c.face = f;
    c.viewport = {0, 0, 64, 64};
    c.view = lookAlong(Vec3(0.0f), forwards[f], ups[f]);
    // With 90 degrees and an aspect of 1, each camera covers exactly one face and the six meet
    // without gaps.
    c.projection = glm::scale(Mat4(1.0f), Vec3(1.0f, -1.0f, 1.0f)) *
                   glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    c.clear = Clear::Solid;
    c.background = Color::black();
    // Layer 5 holds the boxes and markers and layer 0 the ball. The two main cameras see only
    // layer 0, so any box colour in the final picture has come through the cubemap.
    c.cullingMask = 1 << 5;
  }
  // Around the origin: a box of its own colour in each direction, and white markers where
  // each face's upper right is, so that a face turned or mirrored shows.
  const Color colors[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  const MeshView box = s.mesh(boxMesh(Vec3(3.0f)));
  for (int f = 0; f < 6; ++f) {
    // A box 3 units wide at distance 3 has its near side 1.5 away and 1.5 to either side of the
    // axis, which just fills a 90 degree view with one colour.
    s.draw(box, s.material(colors[f], ShadingModel::Unlit), translateScale(forwards[f] * 3.0f), 5);
  }
  const MeshView marker = s.mesh(boxMesh(Vec3(0.25f)));
  const MaterialState& white = s.material(Color::white(), ShadingModel::Unlit);
  // Scaled to a distance of 1.2, the first marker sits at about (0.49, 0.49, 0.98), in front of
  // the coloured boxes, which begin at 1.5. For the second, right means -z, since the view is
  // left-handed and looks along +x.
  for (Vec3 direction : {Vec3(0.5f, 0.5f, 1.0f), Vec3(1.0f, 0.5f, -0.5f)}) {
    s.draw(marker, white, translateScale(glm::normalize(direction) * 1.2f), 5);
  }

  MaterialState& sky = s.material(Color::white(), ShadingModel::Sky);
  sky.shader = "Skybox/Cubemap";
  sky.cubes.emplace_back("_Tex", cube);
  s.frame.sky.material = &sky;
  s.frame.sky.reflection = cube;
  // No sun is added either, so the mirror ball shows only what it reflects.
  s.frame.sky.ambient = Color::black();

  // Left: looking along +z at a mirror ball; right: looking along +x.
  CameraView& front = s.perspective(Vec3(0.0f), {0, 0, 1}, 90.0f, {0, 0, 128, 128});
  front.cullingMask = 1 << 0;
  CameraView& side = s.perspective(Vec3(0.0f), {1, 0, 0}, 90.0f, {128, 0, 128, 128});
  side.cullingMask = 1 << 0;
  MaterialState& mirror = s.material(Color::white());
  mirror.metallic = 1.0f;
  mirror.smoothness = 1.0f;
  s.draw(s.mesh(sphereMesh(0.5f, 24, 32)), mirror, translateScale({0.0f, 0.0f, 2.0f}));

  const RgbImage image = render(s.frame);
  // At 90 degrees the direction (0.5, 0.5, 1) lands halfway between centre and edge: 64 + 0.5 * 64
  // = 96 both ways. The ball reaches only about 17 pixels from the centre and does not cover it.
  expectColorNear(pixel(image, 96, 96), {1, 1, 1}, 0.05f, "front: the marker at the upper right");
  expectColorNear(pixel(image, 96, 32), {1, 0, 1}, 0.05f, "front: +z below it");
  expectColorNear(pixel(image, 32, 96), {1, 0, 1}, 0.05f, "front: +z at the upper left");
  expectColorNear(pixel(image, 128 + 96, 96), {1, 1, 1}, 0.05f, "side: the marker at the upper right");
  expectColorNear(pixel(image, 128 + 32, 32), {1, 0, 0}, 0.05f, "side: +x");
  // The ball mirrors what is behind the camera in its middle and what is beside it at its rim.
  const Vec2 centre = project(front, {0.0f, 0.0f, 1.5f});
  const Color middle = pixel(image, centre);
  EXPECT_GT(middle.g, 0.6f) << "the ball's middle mirrors -z (cyan)";
  EXPECT_GT(middle.b, 0.6f) << "the ball's middle mirrors -z (cyan)";
  EXPECT_LT(middle.r, 0.3f) << "the ball's middle mirrors -z (cyan)";
  // This point lies 45 degrees round the ball: 0.5 * 0.707 = 0.354 to the right and the same
  // towards the camera. The view ray reflects there to about (0.98, 0, 0.21), which falls in the
  // +x face.
  const Color rim = pixel(image, project(front, {0.354f, 0.0f, 1.646f}));
  EXPECT_GT(rim.r, 0.5f) << "the ball's right rim mirrors +x (red)";
  EXPECT_LT(rim.b, 0.3f) << "the ball's right rim mirrors +x (red)";
  expectGolden("cubemap_render", image);
}

}  // namespace
}  // namespace dolvik::golden
