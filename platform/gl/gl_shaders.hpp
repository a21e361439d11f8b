#pragma once
// The renderer's GLSL ES 3.00 programs. Each kind is one source pair; variants switch parts on
// with #defines, so a phone or WebGL 2 compiles exactly what the desktop does.

#include <cstdint>
#include <string>

namespace dolvik::glsl {

enum class ProgramKind : std::uint8_t {
  Lit,         // metallic/smoothness with sun, lights, shadows, ambient and reflections
  Unlit,       // colour times texture
  ShadowOnly,  // invisible but where the sun's shadow falls (the floor under a model)
  Depth,       // the sun's shadow map
  Sky,         // background from a cubemap, a panorama or a gradient
  Line,        // polylines, already in clip space
  Ui,          // rects, sprites and glyphs in screen pixels
  Image,       // a texture filling the viewport (the device camera's picture)
};

// Variant switches, as bits of a program's flags.
enum Flag : std::uint32_t {
  kSkinned = 1u << 0,
  kMainTexture = 1u << 1,
  kNormalMap = 1u << 2,
  kEmissionMap = 1u << 3,
  kCutout = 1u << 4,
  kShadows = 1u << 5,
  kEnvCube = 1u << 6,      // reflections (or the sky) from a cubemap
  kEnvPanorama = 1u << 7,  // from an equirectangular panorama (only to make a cubemap of it)
  kTransparent = 1u << 8,  // alpha-blended output, premultiplied
  kAdditive = 1u << 9,
  kDoubleSided = 1u << 10,
  kLights = 1u << 11,       // point and spot lights besides the sun
  kSoftShadows = 1u << 12,  // four shadow-map lookups a pixel instead of one
};

// A readable name of a variant for diagnostics ("lit+SKINNED+MAIN_TEXTURE").
std::string programName(ProgramKind kind, std::uint32_t flags);
// "#version 300 es" and the variant's #defines, then the kind's source.
std::string vertexSource(ProgramKind kind, std::uint32_t flags);
std::string fragmentSource(ProgramKind kind, std::uint32_t flags);

// The joints a skinned draw can have; more are drawn in the bind pose.
inline constexpr int kMaxJoints = 64;
// Point and spot lights beside the sun that one draw takes.
inline constexpr int kMaxLights = 4;

// Texture units, one per sampler so that no two sampler types ever share a unit.
inline constexpr int kUnitMain = 0;
inline constexpr int kUnitNormal = 1;
inline constexpr int kUnitEmission = 2;
inline constexpr int kUnitShadow = 3;
inline constexpr int kUnitEnvCube = 4;
inline constexpr int kUnitEnvPanorama = 5;

}  // namespace dolvik::glsl
