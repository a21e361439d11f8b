#pragma once
// Golden-image tests of the GL renderer: small frames built by hand, rendered headless, and
// compared with committed PNG references within a tolerance.
//
// A reference is tests/golden/images/<name>.png. A comparison passes when at most
// kMaxDifferingShare of the pixels differ by more than kChannelTolerance in any channel; a
// failing one writes <output>/<name>/actual.png and diff.png (the reference in grey, differing
// pixels in red) and names the folder. DOLVIK_UPDATE_GOLDEN=1 writes the references instead:
// look at every image it writes before committing it.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/gl/gl_renderer.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik::golden {

inline constexpr int kChannelTolerance = 8;          // of 255
inline constexpr double kMaxDifferingShare = 0.005;  // 0.5 % of the pixels

// RGB pixels, rows bottom to top (as readPixels gives them).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
  }
};

bool writePng(const std::filesystem::path& file, const RgbImage& image);
std::optional<RgbImage> readPng(const std::filesystem::path& file);

struct Difference {
  std::size_t differing = 0;  // pixels off by more than the tolerance in some channel
  int largest = 0;            // the largest channel difference
  RgbImage picture;           // the reference in grey, differing pixels in red
};
Difference compare(const RgbImage& reference, const RgbImage& actual, int tolerance);

std::filesystem::path referenceDir();
std::filesystem::path outputDir();

// Compares with the reference of that name, or writes it when DOLVIK_UPDATE_GOLDEN=1.
void expectGolden(const std::string& name, const RgbImage& actual);

// -- Building frames.

MeshData quadMesh(float width, float height);  // in the xy plane, facing -z
MeshData boxMesh(Vec3 size);                   // centred, outward faces
MeshData sphereMesh(float radius, int rings, int segments);
MeshData floorMesh(float size);  // in the xz plane, facing +y

// Owns what a RenderFrame points to.
struct Scene {
  explicit Scene(int width, int height);

  MeshView mesh(MeshData data);
  MaterialState& material(Color color, ShadingModel shading = ShadingModel::Lit, BlendMode blend = BlendMode::Opaque);
  // An image of w x h, `channels` bytes a pixel, made by `pixel(x, y)` (rows bottom to top).
  ImageView image(int w, int h, int channels, const std::function<Color(int x, int y)>& pixel, bool mipmaps = false);
  DrawItem& draw(const MeshView& m, const MaterialState& material, const Mat4& world, int layer = 0);
  LineItem& line(std::vector<Vec3> points, float widthPixels, Color color, int layer = 0);
  std::span<const Mat4> joints(std::vector<Mat4> matrices);

  // Cameras filling `viewport` (pixels; empty: the whole frame).
  CameraView& perspective(Vec3 position, Vec3 target, float fieldOfView, Rect viewport = {});
  CameraView& orthographic(Vec3 position, Vec3 target, float halfHeight, Rect viewport = {});
  LightItem& sun(Vec3 direction, float intensity = 1.0f, bool shadows = true);

  RenderFrame frame;

 private:
  std::deque<MeshData> meshes_;
  std::deque<MaterialState> materials_;
  std::deque<std::vector<std::uint8_t>> pixels_;
  std::deque<std::vector<Vec3>> points_;
  std::deque<std::vector<Mat4>> joints_;
};

// A view matrix for a camera at `position` looking along `forward` (left-handed, y up).
Mat4 lookAlong(Vec3 position, Vec3 forward, Vec3 up = {0.0f, 1.0f, 0.0f});
Mat4 translateScale(Vec3 t, Vec3 s = Vec3(1.0f));

// A headless renderer for one test; skips the test when there is no EGL or GLES 3 (a failure
// instead when DOLVIK_REQUIRE_GL=1, as CI sets it).
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Renders and reads the whole frame back.
  RgbImage render(const RenderFrame& frame);
  void makeRenderer(GlRendererOptions options = {});

  LineLog log;
  std::unique_ptr<GlRenderer> renderer;
};

}  // namespace dolvik::golden
