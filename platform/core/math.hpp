#pragma once
// Scene mathematics. Coordinates are left-handed, y up, z forward (the view direction of an
// unrotated camera), in metres. Euler angles are degrees applied about z, then x, then y
// (q = qy * qx * qz); angles read back lie in [0, 360).

#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

namespace dolvik {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // glm's constructor order is (w, x, y, z)
using Mat4 = glm::mat4;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  friend bool operator==(const Color&, const Color&) = default;
};

// A rectangle: a camera viewport in normalised coordinates, or a screen area in pixels.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  [[nodiscard]] bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Axis-aligned box.
struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};  // half the size
  Bounds() = default;
  Bounds(Vec3 c, Vec3 size) : center(c), extents(size * 0.5f) {}
  [[nodiscard]] Vec3 size() const { return extents * 2.0f; }
  [[nodiscard]] Vec3 min() const { return center - extents; }
  [[nodiscard]] Vec3 max() const { return center + extents; }
  void setMinMax(Vec3 lo, Vec3 hi) {
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
  }
  void encapsulate(Vec3 p) { setMinMax(glm::min(min(), p), glm::max(max(), p)); }
  void encapsulate(const Bounds& b) {
    encapsulate(b.min());
    encapsulate(b.max());
  }
  [[nodiscard]] bool contains(Vec3 p) const {
    return glm::all(glm::lessThanEqual(min(), p)) && glm::all(glm::lessThanEqual(p, max()));
  }
  [[nodiscard]] bool intersects(const Bounds& b) const {
    return glm::all(glm::lessThanEqual(min(), b.max())) && glm::all(glm::lessThanEqual(b.min(), max()));
  }
};

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};  // unit length
  [[nodiscard]] Vec3 point(float distance) const { return origin + direction * distance; }
};

namespace math {

inline constexpr float kDeg2Rad = 0.017453292f;
inline constexpr float kRad2Deg = 57.29578f;

inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kRight{1, 0, 0};

Quat identity();
Quat euler(Vec3 degrees);  // about z, then x, then y
Quat euler(float x, float y, float z);
Vec3 eulerAngles(const Quat& q);  // each in [0, 360)
Quat angleAxis(float degrees, Vec3 axis);
Quat lookRotation(Vec3 forward, Vec3 up = kUp);  // identity for a zero forward
Quat fromToRotation(Vec3 from, Vec3 to);
float angle(const Quat& a, const Quat& b);  // degrees, in [0, 180]
float angle(Vec3 a, Vec3 b);                // degrees, in [0, 180]
float signedAngle(Vec3 from, Vec3 to, Vec3 axis);
Quat slerp(const Quat& a, const Quat& b, float t);  // t clamped to [0, 1], shortest path
Quat slerpUnclamped(const Quat& a, const Quat& b, float t);
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
Quat normalize(const Quat& q);
Vec3 normalizeSafe(Vec3 v);                  // zero stays zero
Vec3 lerp(Vec3 a, Vec3 b, float t);          // t clamped
Vec3 slerpVectors(Vec3 a, Vec3 b, float t);  // directions and lengths interpolated, t clamped
float lerp(float a, float b, float t);       // t clamped
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistance);
float clamp01(float v);
float repeat(float t, float length);
// Matching rotations: q and -q are the same rotation.
bool sameRotation(const Quat& a, const Quat& b, float tolerance);

Mat4 trs(Vec3 t, const Quat& r, Vec3 s);
// Splits a matrix into translation, rotation and scale, dropping any shear.
void decompose(const Mat4& m, Vec3& t, Quat& r, Vec3& s);
// Axis-aligned bounds of a local box transformed by m.
Bounds transformBounds(const Mat4& m, const Bounds& local);

std::string toString(Vec3 v);  // "(x, y, z)" with two decimals, as engines print vectors

}  // namespace math
}  // namespace dolvik
