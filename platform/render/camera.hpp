#pragma once
// A camera: what it sees (culling mask), how it clears, its projection and its viewport.
// Screen coordinates are pixels with the origin at the bottom left.

#include <memory>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Cubemap;

enum class ClearFlags { Sky, Solid, Depth, Nothing };

template <>
struct EnumNames<ClearFlags> {
  static constexpr std::array<std::string_view, 4> names{"sky", "solid", "depth", "nothing"};
};

class Camera : public Component {
 public:
  std::int32_t cullingMask = -1;  // every layer
  ClearFlags clearFlags = ClearFlags::Sky;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the vertical size, metres
  Rect rect{0, 0, 1, 1};          // normalised viewport
  float depth = 0;                // drawing order: higher draws later
  bool allowHDR = false;

  // Viewport in pixels on the current screen.
  [[nodiscard]] Rect pixelRect() const;
  [[nodiscard]] float aspect() const;
  // A ray from the near plane through a screen point.
  [[nodiscard]] Ray screenPointToRay(Vec2 screen) const;
  // x, y in pixels; z the distance in front of the camera along its forward axis.
  [[nodiscard]] Vec3 worldToScreenPoint(Vec3 world) const;
  // screen.z is the distance in front of the camera.
  [[nodiscard]] Vec3 screenToWorldPoint(Vec3 screen) const;
  [[nodiscard]] bool seesLayer(int layer) const { return (cullingMask & (1 << layer)) != 0; }
  // World to view space (left-handed, looking down +z): the object's position and rotation,
  // not its scale.
  [[nodiscard]] Mat4 viewMatrix() const;
  // View space to GL clip space (depth -1 at the near plane, 1 at the far one) with the
  // current aspect; through the viewport it lands where worldToScreenPoint says.
  [[nodiscard]] Mat4 projectionMatrix() const;

  // Renders the six faces (or the faces of faceMask, bit i = face i) into a cubemap.
  bool renderToCubemap(const std::shared_ptr<Cubemap>& cubemap, int faceMask = 63);

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Camera>& t);
};

}  // namespace dolvik
