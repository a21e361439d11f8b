/*
 * Converts between world space, screen pixels and clip space for one camera, using its projection
 * settings and the position and rotation of its object. The conversions go through pixelRect,
 * which reads the screen size on each call, so results follow a resize. The point conversions and
 * the two matrices express the same projection in separate code and must be changed together.
 * Enabling the component registers it with the graphics, and disabling takes it out.
 */
#include "platform/render/camera.hpp"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

Rect Camera::pixelRect() const {
  const Screen& s = const_cast<Camera*>(this)->engine().input().screen();
  auto w = static_cast<float>(s.width()), h = static_cast<float>(s.height());
  // A rect of {0.5, 0, 0.5, 1} on a 1920 by 1080 screen gives {960, 0, 960, 1080}.
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
  Rect p = pixelRect();
  return p.height > 0 ? p.width / p.height : 1.0f;
}

Ray Camera::screenPointToRay(Vec2 screen) const {
  Rect p = pixelRect();
  // Maps the viewport to -1..1: in one 1920 pixels wide starting at 0, x = 1440 gives 0.5. An
  // empty viewport counts as its centre instead of dividing by zero.
  float nx = p.width > 0 ? (screen.x - p.x) / p.width * 2.0f - 1.0f : 0.0f;
  float ny = p.height > 0 ? (screen.y - p.y) / p.height * 2.0f - 1.0f : 0.0f;
  const SceneObject& o = object();
  Quat rot = o.rotation();
  Ray r;
  if (orthographic) {
    // Orthographic rays share one direction, and only the origin moves across the near plane.
    Vec3 local(nx * orthographicSize * aspect(), ny * orthographicSize, nearClipPlane);
    r.origin = o.position() + rot * local;
    r.direction = rot * math::kForward;
  } else {
    float t = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
    // z is 1 here, so scaling by nearClipPlane lands exactly on the near plane. Normalising before
    // that would put the origin on a sphere instead.
    Vec3 dir(nx * t * aspect(), ny * t, 1.0f);
    r.origin = o.position() + rot * (dir * nearClipPlane);
    r.direction = glm::normalize(rot * dir);
  }
  return r;
}

// In perspective, a point behind the camera comes back mirrored with a negative z, so callers have
// to look at z before using x and y.
Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  const SceneObject& o = object();
  Vec3 local = glm::inverse(o.rotation()) * (world - o.position());
  Rect p = pixelRect();
  float nx, ny;
  if (orthographic) {
    nx = local.x / (orthographicSize * aspect());
    ny = local.y / orthographicSize;
  } else {
    float t = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
    // Avoids dividing by zero for a point in the camera's own plane; the returned z is still the
    // real one.
    float z = std::fabs(local.z) < 1e-9f ? 1e-9f : local.z;
    nx = local.x / (z * t * aspect());
    ny = local.y / (z * t);
  }
  return {p.x + (nx + 1.0f) * 0.5f * p.width, p.y + (ny + 1.0f) * 0.5f * p.height, local.z};
}

// Undoes worldToScreenPoint. In perspective, a z of 0 gives the camera position whatever the
// pixel.
Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  Rect p = pixelRect();
  float nx = p.width > 0 ? (screen.x - p.x) / p.width * 2.0f - 1.0f : 0.0f;
  float ny = p.height > 0 ? (screen.y - p.y) / p.height * 2.0f - 1.0f : 0.0f;
  const SceneObject& o = object();
  Vec3 local;
  if (orthographic) {
    local = {nx * orthographicSize * aspect(), ny * orthographicSize, screen.z};
  } else {
    float t = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
    local = {nx * t * aspect() * screen.z, ny * t * screen.z, screen.z};
  }
  return o.position() + o.rotation() * local;
}

Mat4 Camera::viewMatrix() const {
  const SceneObject& o = object();
  // The conjugate of a unit quaternion is its inverse. The translation stands on the right because
  // it must apply before the rotation.
  return glm::mat4_cast(glm::conjugate(o.rotation())) * glm::translate(Mat4(1.0f), -o.position());
}

Mat4 Camera::projectionMatrix() const {
  const float a = aspect();
  if (orthographic) {
    const float h = orthographicSize;
    return glm::orthoLH_NO(-h * a, h * a, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspectiveLH_NO(fieldOfView * math::kDeg2Rad, a, nearClipPlane, farClipPlane);
}

bool Camera::renderToCubemap(const std::shared_ptr<Cubemap>& cubemap, int faceMask) {
  return engine().graphics().renderToCubemap(*this, cubemap, faceMask);
}

void Camera::onEnable() { engine().graphics().addCamera(*this); }
void Camera::onDisable() { engine().graphics().removeCamera(*this); }

void Camera::reflect(TypeBuilder<Camera>& t) {
  // The two RenderToCubemap operations differ in argument count, by which invoke chooses. The
  // lambda is needed for the short form, since a member function pointer does not carry the
  // default faceMask.
  t.field("cullingMask", &Camera::cullingMask)
      .field("clearFlags", &Camera::clearFlags)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("orthographic", &Camera::orthographic)
      .field("orthographicSize", &Camera::orthographicSize)
      .field("rect", &Camera::rect)
      .field("depth", &Camera::depth)
      .field("allowHDR", &Camera::allowHDR)
      .property("aspect", &Camera::aspect)
      .property("pixelRect", &Camera::pixelRect)
      .opFn("RenderToCubemap",
            [](Camera& self, std::shared_ptr<Cubemap> cubemap) { return self.renderToCubemap(cubemap); })
      .op("RenderToCubemap", &Camera::renderToCubemap);
}

}  // namespace dolvik
