#pragma once
// Frames built by hand for the GL renderer's tests and benchmarks: meshes, materials, images,
// cameras and lights, owned by a Scene so that the RenderFrame's pointers stay valid.

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "platform/render/mesh.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik::golden {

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

}  // namespace dolvik::golden
