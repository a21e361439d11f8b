/*
 * Assembles a program's GLSL source by joining string constants: a header with the version and
 * #defines, the default precisions, then the pieces the requested kind needs. One table turns flag
 * bits into both the macros and the words of a diagnostic name. Both stages of a program have to
 * be built from the same flags, because the #ifdefs decide which varyings exist on each side.
 * Order inside a stage matters too: GLSL wants albedo(), environment() and sunVisibility() defined
 * before the body that calls them.
 */
#include "platform/gl/gl_shaders.hpp"

#include <string_view>
#include <utility>

namespace dolvik::glsl {
namespace {

// Each string serves twice, as the macro the #ifdefs test and as the suffix in programName.
// Renaming one here but not in the shader text turns that part off without an error, since #ifdef
// accepts an undefined macro.
constexpr std::pair<Flag, std::string_view> kFlagNames[] = {
    {kSkinned, "SKINNED"},
    {kMainTexture, "MAIN_TEXTURE"},
    {kNormalMap, "NORMAL_MAP"},
    {kEmissionMap, "EMISSION_MAP"},
    {kCutout, "CUTOUT"},
    {kShadows, "SHADOWS"},
    {kEnvCube, "ENV_CUBE"},
    {kEnvPanorama, "ENV_PANORAMA"},
    {kTransparent, "TRANSPARENT"},
    {kAdditive, "ADDITIVE"},
    {kDoubleSided, "DOUBLE_SIDED"},
    {kLights, "LIGHTS"},
    {kSoftShadows, "SOFT_SHADOWS"},
};

std::string_view kindName(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::Lit:
      return "lit";
    case ProgramKind::Unlit:
      return "unlit";
    case ProgramKind::ShadowOnly:
      return "shadow-only";
    case ProgramKind::Depth:
      return "depth";
    case ProgramKind::Sky:
      return "sky";
    case ProgramKind::Line:
      return "line";
    case ProgramKind::Ui:
      return "ui";
    case ProgramKind::Image:
      return "image";
  }
  return "?";
}

std::string header(std::uint32_t flags) {
  // GLSL ES accepts #version only at the very start of the source, so everything else is appended
  // after it.
  std::string s = "#version 300 es\n";
  // Taking the sizes from the C++ constants keeps the Joints block (64 matrices) and the light
  // arrays (4 entries) in step with them.
  s += "#define MAX_JOINTS " + std::to_string(kMaxJoints) + "\n";
  s += "#define MAX_LIGHTS " + std::to_string(kMaxLights) + "\n";
  for (const auto& [flag, name] : kFlagNames) {
    // Flags 17, bits 0 and 4, write the macros SKINNED and CUTOUT; a bit without a row in the
    // table leaves no trace.
    if (flags & flag) s += "#define " + std::string(name) + " 1\n";
  }
  return s;
}

// Meshes: the vertex streams in fixed locations (see GpuMesh), skinned in world space.
constexpr std::string_view kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_tangent;
layout(location = 4) in uvec4 a_joints;
layout(location = 5) in vec4 a_weights;

uniform mat4 u_world;
uniform mat3 u_normalMatrix;
uniform mat4 u_viewProjection;
uniform vec4 u_mainST;  // tiling in xy, offset in zw
#ifdef SKINNED
layout(std140) uniform Joints {
  mat4 u_joints[MAX_JOINTS];
};
#endif

out vec3 v_worldPosition;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_tangent;
#ifdef SHADOWS
uniform mat4 u_shadowMatrix;  // world to shadow-map texture coordinates and depth
uniform float u_shadowNormalOffset;
out vec3 v_shadow;
#endif

void main() {
#ifdef SKINNED
  // Joint matrices already carry the bones' world poses, so u_world is not applied.
  mat4 skin = a_weights.x * u_joints[int(a_joints.x)] + a_weights.y * u_joints[int(a_joints.y)] +
              a_weights.z * u_joints[int(a_joints.z)] + a_weights.w * u_joints[int(a_joints.w)];
  vec4 world = skin * vec4(a_position, 1.0);
  mat3 normalMatrix = mat3(skin);
  mat3 tangentMatrix = mat3(skin);
#else
  vec4 world = u_world * vec4(a_position, 1.0);
  mat3 normalMatrix = u_normalMatrix;
  mat3 tangentMatrix = mat3(u_world);
#endif
#ifdef NORMAL_MAP
  vec3 tangent = tangentMatrix * a_tangent.xyz;
#endif
  v_worldPosition = world.xyz;
  v_normal = normalMatrix * a_normal;
#ifdef NORMAL_MAP
  v_tangent = vec4(tangent, a_tangent.w);
#endif
  v_uv = a_uv * u_mainST.xy + u_mainST.zw;
#ifdef SHADOWS
  // Offset along the normal against acne; an orthographic light keeps this exact when
  // interpolated.
  v_shadow = (u_shadowMatrix * vec4(world.xyz + normalize(v_normal) * u_shadowNormalOffset, 1.0)).xyz;
#endif
  gl_Position = u_viewProjection * world;
}
)";

// The sky's look, shared by the sky itself and by reflections of it.
constexpr std::string_view kEnvironment = R"(
const float PI = 3.14159265;
uniform vec3 u_envTint;      // tint times exposure
uniform vec2 u_envRotation;  // cosine and sine of the sky's turn about y
#ifdef ENV_CUBE
uniform samplerCube u_envCube;
#elif defined(ENV_PANORAMA)
uniform sampler2D u_envPanorama;
#else
uniform vec3 u_envSky;     // above the horizon
uniform vec3 u_envGround;  // below it
#endif

vec3 environment(vec3 d, float lod) {
  d = vec3(u_envRotation.x * d.x - u_envRotation.y * d.z, d.y, u_envRotation.y * d.x + u_envRotation.x * d.z);
#ifdef ENV_CUBE
  return textureLod(u_envCube, d, lod).rgb * u_envTint;
#elif defined(ENV_PANORAMA)
  vec3 n = normalize(d);
  vec2 uv = vec2(0.5 - atan(n.z, n.x) / (2.0 * PI), 1.0 - acos(clamp(n.y, -1.0, 1.0)) / PI);
  return textureLod(u_envPanorama, uv, lod).rgb * u_envTint;
#else
  float h = normalize(d).y;
  return mix(u_envGround, u_envSky, smoothstep(-0.02, 0.02, h)) * u_envTint;
#endif
}
)";

// sunVisibility() exists with and without SHADOWS, so callers need no #ifdef. Points outside the
// map's square count as lit. The soft form averages four lookups half a texel off centre: results
// 1, 1, 0.5 and 0 give 0.625. Blending between texels relies on the map being sampled with linear
// filtering and depth comparison. highp is spelled out because GLSL ES gives sampler2DShadow no
// default precision.
constexpr std::string_view kShadowLookup = R"(
#ifdef SHADOWS
uniform highp sampler2DShadow u_shadowMap;
in vec3 v_shadow;  // shadow-map texture coordinates and depth
#ifdef SOFT_SHADOWS
uniform vec2 u_shadowTexel;
#endif

float sunVisibility() {
  if (v_shadow.x < 0.0 || v_shadow.x > 1.0 || v_shadow.y < 0.0 || v_shadow.y > 1.0) return 1.0;
#ifdef SOFT_SHADOWS
  // Four bilinear comparisons: a soft 3 x 3 texel edge, at four times the cost.
  vec2 o = u_shadowTexel * 0.5;
  float s = texture(u_shadowMap, vec3(v_shadow.xy + vec2(-o.x, -o.y), v_shadow.z));
  s += texture(u_shadowMap, vec3(v_shadow.xy + vec2(o.x, -o.y), v_shadow.z));
  s += texture(u_shadowMap, vec3(v_shadow.xy + vec2(-o.x, o.y), v_shadow.z));
  s += texture(u_shadowMap, vec3(v_shadow.xy + vec2(o.x, o.y), v_shadow.z));
  return s * 0.25;
#else
  // One bilinear comparison: the edge softened over a texel.
  return texture(u_shadowMap, v_shadow);
#endif
}
#else
float sunVisibility() { return 1.0; }
#endif
)";

// Also declares o_color, so the bodies joined after it must not. Colour alpha 0.8 times texel
// alpha 0.5 makes 0.4, which a cutoff of 0.5 discards; an alpha equal to the cutoff stays. The
// mesh vertex shader writes v_tangent only with NORMAL_MAP, so read it only there.
constexpr std::string_view kMaterialInputs = R"(
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_tangent;

uniform vec4 u_color;
uniform sampler2D u_mainTex;
uniform float u_cutoff;
out vec4 o_color;

vec4 albedo() {
  vec4 c = u_color;
#ifdef MAIN_TEXTURE
  c *= texture(u_mainTex, v_uv);
#endif
#ifdef CUTOUT
  if (c.a < u_cutoff) discard;
#endif
  return c;
}
)";

// Metallic splits the base colour: at 0, 96% of it feeds diffuse light and f0 is 0.04; at 1,
// diffuse is zero and f0 is the base colour itself. For lights, x is squared distance over squared
// range: at half the range x = 0.25 and attenuation is 1 / 7.25, about 0.14; from x = 0.8 on it
// also fades, to reach zero at the range. A spot with w = 0.8 is at full strength from a cosine of
// 0.84. The floor on a keeps a2 above zero at full smoothness.
constexpr std::string_view kLitFragment = R"(
uniform sampler2D u_normalMap;
uniform float u_normalScale;
uniform sampler2D u_emissionMap;
uniform vec3 u_emission;
uniform float u_metallic;
uniform float u_smoothness;

uniform vec3 u_cameraPosition;
uniform vec3 u_cameraForward;
uniform bool u_orthographic;
uniform vec3 u_ambient;
uniform vec3 u_sunDirection;  // where the light goes, unit length
uniform vec3 u_sunColor;      // colour times intensity; black without a sun
uniform int u_lightCount;
uniform vec4 u_lightPosition[MAX_LIGHTS];  // w: 1 / range^2
uniform vec3 u_lightColor[MAX_LIGHTS];
uniform vec4 u_lightSpot[MAX_LIGHTS];  // xyz: direction; w: cosine of half the cone, -2 for a point light
uniform float u_envIntensity;
uniform float u_envLod;  // the mip level that blurs reflections as the material's roughness does

// The mobile form of the metallic/smoothness model: GGX distribution with an approximate
// visibility and Fresnel folded in, in the units where intensity 1 shows the full albedo.
float specularTerm(vec3 n, vec3 v, vec3 l, float a, float a2) {
  vec3 h = normalize(l + v);
  float nh = max(dot(n, h), 0.0);
  float lh = max(dot(l, h), 0.0);
  float d = nh * nh * (a2 - 1.0) + 1.00001;
  return min(a2 / (max(0.1, lh * lh) * (a + 0.5) * d * d * 4.0), 64.0);
}

void main() {
  vec4 base = albedo();
  vec3 n = normalize(v_normal);
#ifdef DOUBLE_SIDED
  if (!gl_FrontFacing) n = -n;
#endif
#ifdef NORMAL_MAP
  vec3 t = normalize(v_tangent.xyz - n * dot(n, v_tangent.xyz));
  vec3 b = cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
  vec3 tn = texture(u_normalMap, v_uv).xyz * 2.0 - 1.0;
  tn.xy *= u_normalScale;
  n = normalize(t * tn.x + b * tn.y + n * tn.z);
#endif
  vec3 v = u_orthographic ? -u_cameraForward : normalize(u_cameraPosition - v_worldPosition);
  float nv = max(dot(n, v), 1e-4);
  float roughness = 1.0 - clamp(u_smoothness, 0.0, 1.0);
  float a = max(roughness * roughness, 0.002);
  float a2 = a * a;
  vec3 f0 = mix(vec3(0.04), base.rgb, u_metallic);
  float oneMinusReflectivity = 0.96 * (1.0 - u_metallic);
  vec3 diffuseColor = base.rgb * oneMinusReflectivity;

  vec3 diffuseLight = u_ambient;
  vec3 specular = vec3(0.0);
  float sunNl = dot(n, -u_sunDirection);
  if (sunNl > 0.0) {
    vec3 radiance = u_sunColor * sunNl * sunVisibility();
    diffuseLight += radiance;
    specular += radiance * specularTerm(n, v, -u_sunDirection, a, a2);
  }
#ifdef LIGHTS
  for (int i = 0; i < u_lightCount; ++i) {
    vec3 toLight = u_lightPosition[i].xyz - v_worldPosition;
    float d2 = max(dot(toLight, toLight), 1e-6);
    vec3 l = toLight * inversesqrt(d2);
    float x = d2 * u_lightPosition[i].w;
    float attenuation = clamp((1.0 - x) * 5.0, 0.0, 1.0) / (1.0 + 25.0 * x);
    if (u_lightSpot[i].w > -1.5) {
      float c = dot(-l, u_lightSpot[i].xyz);
      attenuation *= smoothstep(u_lightSpot[i].w, mix(u_lightSpot[i].w, 1.0, 0.2), c);
    }
    float nl = max(dot(n, l), 0.0);
    vec3 radiance = u_lightColor[i] * nl * attenuation;
    diffuseLight += radiance;
    specular += radiance * specularTerm(n, v, l, a, a2);
  }
#endif

  vec3 env = environment(reflect(-v, n), u_envLod) * u_envIntensity;
  float grazing = clamp(u_smoothness + (1.0 - oneMinusReflectivity), 0.0, 1.0);
  float edge = 1.0 - nv;
  edge *= edge;
  vec3 envSpecular = env * (1.0 - 0.28 * a * roughness) * mix(f0, vec3(grazing), edge * edge);

  vec3 emission = u_emission;
#ifdef EMISSION_MAP
  emission *= texture(u_emissionMap, v_uv).rgb;
#endif
  vec3 diffuse = diffuseColor * diffuseLight;
  vec3 shine = specular * f0 + envSpecular;
#ifdef TRANSPARENT
  // Glass keeps its reflections however clear it is: blended premultiplied.
  float alpha = 1.0 - oneMinusReflectivity + base.a * oneMinusReflectivity;
  o_color = vec4(diffuse * base.a + shine + emission, alpha);
#elif defined(ADDITIVE)
  o_color = vec4((diffuse + shine + emission) * base.a, 1.0);
#else
  o_color = vec4(diffuse + shine + emission, 1.0);
#endif
}
)";

// Blended variants leave premultiplied, 50% white as (0.5, 0.5, 0.5, 0.5), so the blend state must
// not multiply by source alpha again. The others write alpha 1.0 whatever the texture holds.
constexpr std::string_view kUnlitFragment = R"(
void main() {
  vec4 c = albedo();
#if defined(TRANSPARENT) || defined(ADDITIVE)
  o_color = vec4(c.rgb * c.a, c.a);
#else
  o_color = vec4(c.rgb, 1.0);
#endif
}
)";

// Draws the darkness, not the light: u_color alpha 0.6 with visibility 0.25 gives a = 0.6 * 0.75 =
// 0.45. Lit points come out transparent, and so do surfaces turned away from the sun, which skip
// the lookup.
constexpr std::string_view kShadowOnlyFragment = R"(
uniform vec3 u_sunDirection;
void main() {
  vec3 n = normalize(v_normal);
  float lit = dot(n, -u_sunDirection) > 0.0 ? sunVisibility() : 1.0;
  float a = u_color.a * (1.0 - lit);
  o_color = vec4(u_color.rgb * a, a);
}
)";

// Only rasterised depth matters here, so without CUTOUT main is empty. The cutout test uses the
// same alpha product as albedo(), which gives a shadow the same holes as the visible surface.
constexpr std::string_view kDepthFragment = R"(
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_mainTex;
uniform float u_cutoff;
void main() {
#ifdef CUTOUT
  float a = u_color.a;
#ifdef MAIN_TEXTURE
  a *= texture(u_mainTex, v_uv).a;
#endif
  if (a < u_cutoff) discard;
#endif
}
)";

// Needs no vertex buffer: gl_VertexID 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), a triangle
// that covers the clip square. With z equal to w the depth is 1.0, so GL_LESS against a buffer
// cleared to 1.0 would reject it. The direction stays unnormalised because interpolation gives the
// right ray only then; the fragment shader normalises it.
constexpr std::string_view kSkyVertex = R"(
uniform mat4 u_inverseProjection;
uniform mat3 u_inverseViewRotation;
out vec3 v_direction;
void main() {
  // One triangle over the viewport, on the far plane.
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vec4 view = u_inverseProjection * vec4(p, 1.0, 1.0);
  v_direction = u_inverseViewRotation * (view.xyz / view.w);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Lod 0 asks for the sharpest level, where the lit shader passes u_envLod to the same function to
// blur its reflections.
constexpr std::string_view kSkyFragment = R"(
in vec3 v_direction;
out vec4 o_color;
void main() { o_color = vec4(environment(normalize(v_direction), 0.0), 1.0); }
)";

// Projection is the caller's work; w passes through, so GL still clips and divides.
constexpr std::string_view kLineVertex = R"(
layout(location = 0) in vec4 a_clip;
layout(location = 1) in vec4 a_color;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = a_clip;
}
)";

constexpr std::string_view kLineFragment = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// There is no vertical flip, so y = 0 is the bottom edge, as in glScissor. On a screen 800 pixels
// wide, x = 200 becomes 200 / 800 * 2 - 1 = -0.5.
constexpr std::string_view kUiVertex = R"(
layout(location = 0) in vec2 a_position;  // screen pixels
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_mode;  // 0: colour texture, 1: coverage (glyphs)
uniform vec2 u_screenSize;
out vec2 v_uv;
out vec4 v_color;
out float v_mode;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_mode = a_mode;
  gl_Position = vec4(a_position / u_screenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr std::string_view kUiFragment = R"(
in vec2 v_uv;
in vec4 v_color;
in float v_mode;
uniform sampler2D u_mainTex;
out vec4 o_color;
void main() {
  vec4 t = texture(u_mainTex, v_uv);
  if (v_mode > 0.5) t = vec4(1.0, 1.0, 1.0, t.r);
  o_color = v_color * t;
}
)";

// Across the viewport p * 0.5 + 0.5 runs from 0 to 1, so u_uvRect (0.25, 0, 0.5, 1) shows u from
// 0.25 to 0.75. The corner at p.x = 3 reaches 1.25, but it is clipped away.
constexpr std::string_view kImageVertex = R"(
uniform vec4 u_uvRect;  // offset in xy, scale in zw: the part of the image the viewport shows
out vec2 v_uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_uv = u_uvRect.xy + (p * 0.5 + 0.5) * u_uvRect.zw;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr std::string_view kImageFragment = R"(
in vec2 v_uv;
uniform sampler2D u_mainTex;
out vec4 o_color;
void main() { o_color = vec4(texture(u_mainTex, v_uv).rgb, 1.0); }
)";

// GLSL ES fragment shaders have no default float precision; without this their float declarations
// would not compile.
constexpr std::string_view kPrecision = "precision highp float;\nprecision highp int;\n";

}  // namespace

// Suffixes follow the table's order, not the caller's: Depth with kCutout | kSkinned gives
// "depth+SKINNED+CUTOUT".
std::string programName(ProgramKind kind, std::uint32_t flags) {
  std::string s(kindName(kind));
  for (const auto& [flag, name] : kFlagNames) {
    if (flags & flag) {
      s += '+';
      s += name;
    }
  }
  return s;
}

// Four kinds share the mesh shader, so one attribute layout serves them all. If SHADOWS were set
// for the fragment stage alone, its v_shadow would have no matching output here and linking would
// fail.
std::string vertexSource(ProgramKind kind, std::uint32_t flags) {
  std::string s = header(flags);
  s += kPrecision;
  switch (kind) {
    case ProgramKind::Lit:
    case ProgramKind::Unlit:
    case ProgramKind::ShadowOnly:
    case ProgramKind::Depth:
      s += kMeshVertex;
      break;
    case ProgramKind::Sky:
      s += kSkyVertex;
      break;
    case ProgramKind::Line:
      s += kLineVertex;
      break;
    case ProgramKind::Ui:
      s += kUiVertex;
      break;
    case ProgramKind::Image:
      s += kImageVertex;
      break;
  }
  return s;
}

std::string fragmentSource(ProgramKind kind, std::uint32_t flags) {
  std::string s = header(flags);
  s += kPrecision;
  switch (kind) {
    case ProgramKind::Lit:
      s += kMaterialInputs;
      // The #if chain in this piece prefers the cubemap when both environment flags are set, and
      // falls back to the two-colour gradient when neither is.
      s += kEnvironment;
      s += kShadowLookup;
      s += kLitFragment;
      break;
    case ProgramKind::Unlit:
      s += kMaterialInputs;
      s += kUnlitFragment;
      break;
    // Takes kMaterialInputs for v_normal, u_color and o_color only; its body does not call
    // albedo(), so textures and cutout have no effect on this kind.
    case ProgramKind::ShadowOnly:
      s += kMaterialInputs;
      s += kShadowLookup;
      s += kShadowOnlyFragment;
      break;
    case ProgramKind::Depth:
      s += kDepthFragment;
      break;
    case ProgramKind::Sky:
      s += kEnvironment;
      s += kSkyFragment;
      break;
    case ProgramKind::Line:
      s += kLineFragment;
      break;
    case ProgramKind::Ui:
      s += kUiFragment;
      break;
    case ProgramKind::Image:
      s += kImageFragment;
      break;
  }
  return s;
}

}  // namespace dolvik::glsl
