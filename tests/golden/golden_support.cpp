#include "golden_support.hpp"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>

#include "platform/render/resource_id.hpp"

namespace dolvik::golden {
namespace {

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string_view(v) != "0";
}

// The face of a box or a quad: centre, outward normal and up; counter-clockwise from outside.
void addFace(MeshData& m, Vec3 center, Vec3 normal, Vec3 up, float halfWidth, float halfHeight) {
  // Left-handed: looking along -normal with `up` up, right is up x forward.
  const Vec3 right = glm::cross(up, -normal);
  const Vec3 r = right * halfWidth;
  const Vec3 u = up * halfHeight;
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  const float handedness = glm::dot(glm::cross(normal, right), up) < 0.0f ? -1.0f : 1.0f;
  const Vec3 corners[4] = {center - r - u, center + r - u, center + r + u, center - r + u};
  const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    m.positions.push_back(corners[i]);
    m.normals.push_back(normal);
    m.uvs.push_back(uvs[i]);
    m.tangents.emplace_back(right, handedness);
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

bool writePng(const std::filesystem::path& file, const RgbImage& image) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return false;
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (spng_set_ihdr(ctx.get(), &ihdr)) return false;
  // PNG rows run top to bottom.
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  std::vector<std::uint8_t> flipped(image.pixels.size());
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * row], row);
  }
  if (spng_encode_image(ctx.get(), flipped.data(), flipped.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) return false;
  std::size_t size = 0;
  int err = 0;
  void* png = spng_get_png_buffer(ctx.get(), &size, &err);
  if (!png) return false;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(static_cast<const char*>(png), static_cast<std::streamsize>(size));
  std::free(png);
  return static_cast<bool>(out);
}

std::optional<RgbImage> readPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr)) return std::nullopt;
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size)) return std::nullopt;
  std::vector<std::uint8_t> decoded(size);
  if (spng_decode_image(ctx.get(), decoded.data(), size, SPNG_FMT_RGB8, 0)) return std::nullopt;
  RgbImage image{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), {}};
  image.pixels.resize(size);
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * row],
                &decoded[static_cast<std::size_t>(image.height - 1 - y) * row], row);
  }
  return image;
}

Difference compare(const RgbImage& reference, const RgbImage& actual, int tolerance) {
  Difference d;
  d.picture = reference;
  for (std::size_t i = 0; i + 2 < reference.pixels.size() && i + 2 < actual.pixels.size(); i += 3) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      worst = std::max(worst, std::abs(int{reference.pixels[i + c]} - int{actual.pixels[i + c]}));
    }
    d.largest = std::max(d.largest, worst);
    const auto grey = static_cast<std::uint8_t>(
        (int{reference.pixels[i]} + int{reference.pixels[i + 1]} + int{reference.pixels[i + 2]}) / 6);
    if (worst > tolerance) {
      ++d.differing;
      d.picture.pixels[i] = 255;
      d.picture.pixels[i + 1] = 0;
      d.picture.pixels[i + 2] = 0;
    } else {
      d.picture.pixels[i] = d.picture.pixels[i + 1] = d.picture.pixels[i + 2] = grey;
    }
  }
  return d;
}

std::filesystem::path referenceDir() { return DOLVIK_GOLDEN_REFERENCE_DIR; }
std::filesystem::path outputDir() { return DOLVIK_GOLDEN_OUTPUT_DIR; }

void expectGolden(const std::string& name, const RgbImage& actual) {
  const std::filesystem::path reference = referenceDir() / (name + ".png");
  if (envSet("DOLVIK_UPDATE_GOLDEN")) {
    ASSERT_TRUE(writePng(reference, actual)) << "cannot write " << reference;
    std::printf("golden image %s written: look at it before committing it\n", reference.c_str());
    return;
  }
  const std::filesystem::path folder = outputDir() / name;
  std::filesystem::remove_all(folder);
  const std::optional<RgbImage> expected = readPng(reference);
  if (!expected) {
    writePng(folder / "actual.png", actual);
    ADD_FAILURE() << "no reference image " << reference << "; the picture is in " << (folder / "actual.png")
                  << " (DOLVIK_UPDATE_GOLDEN=1 writes references)";
    return;
  }
  if (expected->width != actual.width || expected->height != actual.height) {
    writePng(folder / "actual.png", actual);
    ADD_FAILURE() << name << ": the reference is " << expected->width << "x" << expected->height << ", the frame "
                  << actual.width << "x" << actual.height << "; the picture is in " << folder;
    return;
  }
  const Difference d = compare(*expected, actual, kChannelTolerance);
  const auto total = static_cast<double>(actual.width) * actual.height;
  if (static_cast<double>(d.differing) > kMaxDifferingShare * total) {
    writePng(folder / "actual.png", actual);
    writePng(folder / "diff.png", d.picture);
    ADD_FAILURE() << name << ": " << d.differing << " of " << static_cast<std::size_t>(total)
                  << " pixels differ by more than " << kChannelTolerance << "/255 (largest " << d.largest
                  << "); actual.png and diff.png are in " << folder;
  }
}

MeshData quadMesh(float width, float height) {
  MeshData m;
  addFace(m, Vec3(0.0f), {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, width * 0.5f, height * 0.5f);
  m.computeBounds();
  return m;
}

MeshData floorMesh(float size) {
  MeshData m;
  addFace(m, Vec3(0.0f), {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, size * 0.5f, size * 0.5f);
  m.computeBounds();
  return m;
}

MeshData boxMesh(Vec3 size) {
  MeshData m;
  const Vec3 h = size * 0.5f;
  addFace(m, {0, 0, -h.z}, {0, 0, -1}, {0, 1, 0}, h.x, h.y);
  addFace(m, {0, 0, h.z}, {0, 0, 1}, {0, 1, 0}, h.x, h.y);
  addFace(m, {-h.x, 0, 0}, {-1, 0, 0}, {0, 1, 0}, h.z, h.y);
  addFace(m, {h.x, 0, 0}, {1, 0, 0}, {0, 1, 0}, h.z, h.y);
  addFace(m, {0, h.y, 0}, {0, 1, 0}, {0, 0, 1}, h.x, h.z);
  addFace(m, {0, -h.y, 0}, {0, -1, 0}, {0, 0, -1}, h.x, h.z);
  m.computeBounds();
  return m;
}

MeshData sphereMesh(float radius, int rings, int segments) {
  MeshData m;
  constexpr float kPi = 3.14159265f;
  for (int r = 0; r <= rings; ++r) {
    const float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);  // from the top
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      m.positions.push_back(n * radius);
      m.normals.push_back(n);
      m.uvs.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                         1.0f - static_cast<float>(r) / static_cast<float>(rings));
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // Counter-clockwise from outside: in a left-handed frame the edges' cross product then
    // points inwards.
    const Vec3 cross = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    const Vec3 out = m.positions[a] + m.positions[b] + m.positions[c];
    if (glm::dot(cross, out) > 0.0f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  };
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      const std::uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      if (r != 0) triangle(a, b, c);
      if (r + 1 != static_cast<std::uint32_t>(rings)) triangle(b, d, c);
    }
  }
  m.computeBounds();
  return m;
}

Scene::Scene(int width, int height) {
  // Room enough that the references the builders return stay valid in any test here.
  frame.cameras.reserve(32);
  frame.draws.reserve(256);
  frame.lines.reserve(32);
  frame.lights.reserve(16);
  frame.width = width;
  frame.height = height;
  frame.frame = 1;
}

MeshView Scene::mesh(MeshData data) {
  meshes_.push_back(std::move(data));
  return MeshView{nextResourceId(), 1, &meshes_.back()};
}

MaterialState& Scene::material(Color color, ShadingModel shading, BlendMode blend) {
  MaterialState& m = materials_.emplace_back();
  m.color = color;
  m.shading = shading;
  m.blend = blend;
  m.shader = shading == ShadingModel::Unlit ? "Unlit/Color" : "Standard";
  return m;
}

ImageView Scene::image(int w, int h, int channels, const std::function<Color(int, int)>& pixel, bool mipmaps) {
  std::vector<std::uint8_t>& px = pixels_.emplace_back(static_cast<std::size_t>(w * h * channels));
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color c = pixel(x, y);
      const float values[4] = {c.r, c.g, c.b, c.a};
      std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * channels)];
      if (channels == 1) {
        p[0] = byte(c.a);
      } else {
        for (int i = 0; i < channels; ++i) p[i] = byte(values[i]);
      }
    }
  }
  ImageView v;
  v.id = nextResourceId();
  v.revision = 1;
  v.width = w;
  v.height = h;
  v.channels = channels;
  v.mipmaps = mipmaps;
  v.pixels = px.data();
  return v;
}

DrawItem& Scene::draw(const MeshView& m, const MaterialState& material, const Mat4& world, int layer) {
  DrawItem& d = frame.draws.emplace_back();
  d.mesh = m;
  d.material = &material;
  d.world = world;
  d.layer = layer;
  d.worldBounds = math::transformBounds(world, m.data->bounds);
  return d;
}

LineItem& Scene::line(std::vector<Vec3> points, float widthPixels, Color color, int layer) {
  const std::vector<Vec3>& p = points_.emplace_back(std::move(points));
  LineItem& l = frame.lines.emplace_back();
  l.points = p;
  l.widthPixels = widthPixels;
  l.color = color;
  l.layer = layer;
  return l;
}

std::span<const Mat4> Scene::joints(std::vector<Mat4> matrices) { return joints_.emplace_back(std::move(matrices)); }

Mat4 lookAlong(Vec3 position, Vec3 forward, Vec3 up) { return glm::lookAtLH(position, position + forward, up); }

Mat4 translateScale(Vec3 t, Vec3 s) { return glm::scale(glm::translate(Mat4(1.0f), t), s); }

namespace {
Rect orWhole(const Rect& r, const RenderFrame& f) {
  return r.width > 0 ? r : Rect{0, 0, static_cast<float>(f.width), static_cast<float>(f.height)};
}
Vec3 upFor(Vec3 forward) {
  return std::abs(glm::normalize(forward).y) > 0.99f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(0.0f, 1.0f, 0.0f);
}
}  // namespace

CameraView& Scene::perspective(Vec3 position, Vec3 target, float fieldOfView, Rect viewport) {
  CameraView& c = frame.cameras.emplace_back();
  c.viewport = orWhole(viewport, frame);
  c.position = position;
  c.view = lookAlong(position, target - position, upFor(target - position));
  c.projection =
      glm::perspectiveLH_NO(glm::radians(fieldOfView), c.viewport.width / c.viewport.height, c.nearPlane, c.farPlane);
  return c;
}

CameraView& Scene::orthographic(Vec3 position, Vec3 target, float halfHeight, Rect viewport) {
  CameraView& c = frame.cameras.emplace_back();
  c.viewport = orWhole(viewport, frame);
  c.position = position;
  c.orthographic = true;
  c.view = lookAlong(position, target - position, upFor(target - position));
  const float halfWidth = halfHeight * c.viewport.width / c.viewport.height;
  c.projection = glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, c.nearPlane, c.farPlane);
  return c;
}

LightItem& Scene::sun(Vec3 direction, float intensity, bool shadows) {
  LightItem& l = frame.lights.emplace_back();
  l.kind = LightKind::Directional;
  l.direction = glm::normalize(direction);
  l.intensity = intensity;
  l.shadows = shadows;
  return l;
}

void GlTest::SetUp() { makeRenderer(); }

void GlTest::makeRenderer(GlRendererOptions options) {
  renderer.reset();
  GlRenderer::Created created = GlRenderer::createHeadless(log, std::move(options));
  if (!created.renderer) {
    if (envSet("DOLVIK_REQUIRE_GL")) FAIL() << "OpenGL ES is required here: " << created.error;
    GTEST_SKIP() << "no headless OpenGL ES: " << created.error;
  }
  renderer = std::move(created.renderer);
}

void GlTest::TearDown() { renderer.reset(); }

RgbImage GlTest::render(const RenderFrame& frame) {
  renderer->render(frame);
  RgbImage image{frame.width, frame.height, {}};
  image.pixels = renderer->readPixels(Rect{0, 0, static_cast<float>(frame.width), static_cast<float>(frame.height)});
  return image;
}

}  // namespace dolvik::golden
