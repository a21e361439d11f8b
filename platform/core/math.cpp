/*
 * Builds rotations, angles, interpolation and transforms on glm, taking and returning degrees
 * where glm works in radians. Many functions test for a near-zero length or angle before dividing
 * and then return the identity, a zero vector or an endpoint. The larger ones rest on the smaller:
 * rotateTowards measures with angle and steps with slerpUnclamped, and decompose leans on
 * normalizeSafe. No state is kept between calls.
 */
#include "platform/core/math.hpp"

#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace dolvik::math {

namespace {
float wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  // fmod keeps the sign of its input, so -90 is still -90 here and becomes 270.
  if (r < 0) r += 360.0f;
  // Round-off can leave 360 itself; the read-back range is [0, 360).
  if (r >= 360.0f - 1e-4f) r = 0.0f;
  if (std::fabs(r) < 1e-4f) r = 0.0f;
  return r;
}
}  // namespace

Quat identity() { return Quat(1, 0, 0, 0); }

Quat euler(Vec3 d) {
  Quat qx = glm::angleAxis(d.x * kDeg2Rad, kRight);
  Quat qy = glm::angleAxis(d.y * kDeg2Rad, kUp);
  Quat qz = glm::angleAxis(d.z * kDeg2Rad, kForward);
  return qy * qx * qz;
}

Quat euler(float x, float y, float z) { return euler(Vec3(x, y, z)); }

Vec3 eulerAngles(const Quat& qIn) {
  Quat q = glm::normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);  // m[col][row]
  // R = Ry * Rx * Rz: row 1, column 2 is -sin(x).
  float m12 = m[2][1];
  // Round-off can push the sine slightly past 1, where asin would return NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  // asin yields only -90 to 90, so angles may read back differently from those given to euler:
  // (100, 0, 0) returns as (80, 180, 180), the same rotation.
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);  // m02, m22
    z = std::atan2(m[0][1], m[1][1]);  // m10, m11
  } else {
    // Gimbal lock: z is folded into y.
    z = 0;
    // With z taken as 0, the matrix's first column is (cos y, 0, -sin y).
    y = std::atan2(-m[0][2], m[0][0]);  // -m20, m00
  }
  return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quat angleAxis(float degrees, Vec3 axis) {
  float len = glm::length(axis);
  if (len < 1e-9f) return identity();
  return glm::angleAxis(degrees * kDeg2Rad, axis / len);
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  float flen = glm::length(forward);
  if (flen < 1e-9f) return identity();
  Vec3 f = forward / flen;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Up hint parallel to forward: pick any perpendicular right axis.
    r = glm::cross(std::fabs(f.y) < 0.99f ? kUp : kForward, f);
  }
  r = glm::normalize(r);
  // Up is rebuilt from f and r, so a tilted hint still gives a perpendicular basis; forward is
  // kept exactly.
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns
  return glm::normalize(glm::quat_cast(m));
}

Quat fromToRotation(Vec3 from, Vec3 to) {
  float a = glm::length(from), b = glm::length(to);
  if (a < 1e-9f || b < 1e-9f) return identity();
  Vec3 f = from / a, t = to / b;
  float d = glm::dot(f, t);
  if (d > 0.999999f) return identity();
  // Opposite vectors have a zero cross product and so no axis of their own; a half turn about some
  // perpendicular axis serves.
  if (d < -0.999999f) {
    Vec3 axis = glm::cross(kRight, f);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(kUp, f);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  Vec3 axis = glm::cross(f, t);
  // (1 + cos, sin * axis) points the same way as the half-angle quaternion, so normalising
  // replaces the trigonometry. At 90 degrees, (1, 1 * axis) becomes (0.707, 0.707 * axis).
  return glm::normalize(Quat(1.0f + d, axis.x, axis.y, axis.z));
}

float angle(const Quat& a, const Quat& b) {
  float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  // Rotations closer than about 0.16 degrees count as equal, which also makes rotateTowards land
  // exactly on its target.
  if (d > 1.0f - 1e-6f) return 0.0f;
  return std::acos(std::min(d, 1.0f)) * 2.0f * kRad2Deg;
}

float angle(Vec3 a, Vec3 b) {
  float den = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (den < 1e-15f) return 0.0f;
  float c = std::clamp(glm::dot(a, b) / den, -1.0f, 1.0f);
  return std::acos(c) * kRad2Deg;
}

float signedAngle(Vec3 from, Vec3 to, Vec3 axis) {
  float u = angle(from, to);
  // Turning from kForward to kRight about kUp gives +90. A zero product, as for opposite vectors,
  // counts as positive.
  float s = glm::dot(axis, glm::cross(from, to)) < 0 ? -1.0f : 1.0f;
  return u * s;
}

Quat slerpUnclamped(const Quat& a, const Quat& b, float t) {
  // A negative dot means b lies the long way round; -b is the same rotation by the short way.
  Quat bb = glm::dot(a, b) < 0 ? -b : b;
  return glm::normalize(glm::slerp(a, bb, t));
}

Quat slerp(const Quat& a, const Quat& b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  float a = angle(from, to);
  if (a < 1e-6f) return to;
  // The cap at 1 prevents overshoot: 30 degrees of a 90 degree gap gives t = 1/3.
  return slerpUnclamped(from, to, std::min(1.0f, maxDegrees / a));
}

Quat normalize(const Quat& q) {
  float l = glm::length(q);
  if (l < 1e-12f) return identity();
  return q / l;
}

Vec3 normalizeSafe(Vec3 v) {
  float l = glm::length(v);
  return l < 1e-9f ? Vec3(0) : v / l;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

// Direction and length are interpolated separately: halfway between lengths 2 and 4 the result has
// length 3, whatever the angle.
Vec3 slerpVectors(Vec3 a, Vec3 b, float t) {
  t = clamp01(t);
  float la = glm::length(a), lb = glm::length(b);
  // A zero vector has no direction to turn from, so a straight blend is used.
  if (la < 1e-9f || lb < 1e-9f) return lerp(a, b, t);
  Vec3 na = a / la, nb = b / lb;
  float d = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
  float theta = std::acos(d);
  Vec3 dir;
  if (theta < 1e-5f) {
    dir = na;
  } else {
    Vec3 axis = glm::cross(na, nb);
    if (glm::length(axis) < 1e-6f) {
      axis = glm::cross(std::fabs(na.y) < 0.99f ? kUp : kRight, na);
    }
    dir = glm::angleAxis(theta * t, glm::normalize(axis)) * na;
  }
  return dir * (la + (lb - la) * t);
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistance) {
  Vec3 d = target - current;
  float l = glm::length(d);
  if (l <= maxDistance || l < 1e-9f) return target;
  return current + d / l * maxDistance;
}

// floor, unlike fmod, wraps negatives upwards: repeat(-1, 3) is -1 + 3 = 2. The length must be
// positive.
float repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.0f, length); }

bool sameRotation(const Quat& a, const Quat& b, float tol) {
  auto close = [tol](const Quat& p, const Quat& q) {
    return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol && std::fabs(p.z - q.z) <= tol &&
           std::fabs(p.w - q.w) <= tol;
  };
  return close(a, b) || close(a, -b);
}

Mat4 trs(Vec3 t, const Quat& r, Vec3 s) {
  Mat4 m = glm::mat4_cast(r);
  // Scaling the rotation's columns gives translation * rotation * scale, so scale acts first,
  // along the local axes.
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = Vec4(t, 1.0f);
  return m;
}

void decompose(const Mat4& m, Vec3& t, Quat& r, Vec3& s) {
  t = Vec3(m[3]);
  Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  s = Vec3(glm::length(c0), glm::length(c1), glm::length(c2));
  // A mirrored basis keeps its reflection in the x scale.
  if (glm::dot(glm::cross(c0, c1), c2) < 0) s.x = -s.x;
  // A zero scale leaves no direction to recover, so a default axis stands in.
  Vec3 x = s.x != 0 ? c0 / s.x : kRight;
  Vec3 y = s.y != 0 ? c1 / s.y : kUp;
  Vec3 z = s.z != 0 ? c2 / s.z : kForward;
  // Orthonormalise so that shear does not leak into the rotation.
  x = normalizeSafe(x);
  y = normalizeSafe(y - x * glm::dot(x, y));
  // Taking z from the cross product keeps the basis unmirrored, as quat_cast requires.
  z = glm::cross(x, y);
  if (glm::length(y) < 1e-6f) {
    r = identity();
    return;
  }
  r = glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Bounds transformBounds(const Mat4& m, const Bounds& local) {
  Vec3 c = Vec3(m * Vec4(local.center, 1.0f));
  Vec3 e(0);
  for (int i = 0; i < 3; ++i) {
    Vec3 axis = Vec3(m[i]) * local.extents[i];
    // Absolute values add up the farthest reach on each world axis. A unit cube turned 45 degrees
    // about y gets 0.354 + 0.354 = 0.707 for its x extent.
    e += glm::abs(axis);
  }
  Bounds b;
  b.center = c;
  b.extents = e;
  return b;
}

std::string toString(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

}  // namespace dolvik::math
