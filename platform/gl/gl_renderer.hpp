#pragma once
// The OpenGL ES 3.0 renderer: draws a RenderFrame into an offscreen framebuffer of the frame's
// size (and shows it when the context is a window's), and reads its pixels back.
//
// What it draws, per camera in the frame's order: the clear (solid colour, sky, depth only or
// nothing) inside the camera's viewport, the device camera's picture, opaque and cut-out
// geometry front to back, the sky, lines, then transparent and additive geometry back to
// front; after every camera the canvases, in order. A camera whose target is a cubemap face
// draws into that face of a cube texture that lives on the GPU under the cubemap's id, which
// materials, probes and the sky can then sample.
//
// Choices a frame can rely on:
// - Colours go to the screen as they are given (gamma-space lighting, as mobile engines do).
// - A projection that mirrors the picture (a cubemap face camera's, which flips y as CameraView
//   describes) turns the winding of front faces round.
// - Skinned draws: the joint matrices hold the bones' world poses, so the draw's world matrix
//   is not applied; a skinned mesh with more than glsl::kMaxJoints joints is drawn unskinned.
// - Materials: the shading model picks the program; "_MainTex"'s tiling and offset apply to
//   every map (as the standard shader does). A material whose shader name ends in
//   "ShadowOnly" is invisible except where the sun's shadow falls on it, darkened by its
//   colour's alpha (the floor under a model in the camera image). Sky materials: "_Tex" as a
//   cubemap or, as a texture, an equirectangular panorama, turned by "_Rotation" degrees about
//   y, times "_Tint" (0.5 is neutral) and "_Exposure"; without "_Tex" a gradient from
//   "_GroundColor" below the horizon to "_SkyTint" above it (both default to the colour).
// - The first directional light is the sun; with `shadows` set, opaque and cut-out draws that
//   cast shadows darken the receivers. Up to glsl::kMaxLights point and spot lights more.
// - The device camera's picture fills the viewport and keeps its aspect (cropped at the sides
//   or at the top and bottom).
//
// Problems never throw out of render(): a program that does not compile, a mesh with bad
// indices, an unusable texture are each written once to the log given at construction, and
// the draws that need them are skipped (meshes, programs) or drawn magenta (textures).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/math.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik {

struct GlRendererOptions {
  // The sun's shadow map, pixels a side, and how its edges are filtered (soft: four lookups a
  // pixel, which a software rasteriser feels at phone resolutions).
  int shadowMapSize = 1024;
  bool softShadows = false;
  // GPU copies of meshes, textures and cubemaps absent from this many frames (and cubemap
  // renders) in a row are freed.
  std::uint64_t keepUnusedFrames = 600;
  // The font of UI texts; empty: TextLayout's default.
  std::filesystem::path fontFile;
  // Sees each fragment shader before it is compiled (tests break one to check the fallback).
  std::function<void(std::string_view programName, std::string& source)> editFragmentShader;
};

// What the renderer has done, for tests and benchmarks. Uploads count since construction.
struct GlRendererStats {
  std::uint64_t frames = 0;
  std::uint64_t meshUploads = 0;
  std::uint64_t textureUploads = 0;
  std::uint64_t cubemapUploads = 0;
  std::uint64_t shadowMaps = 0;  // shadow maps drawn (a still scene's is drawn once)
  int drawCalls = 0;             // in the last frame
  int skippedDraws = 0;          // in the last frame: no program, invalid mesh, missing material
  std::size_t residentMeshes = 0;
  std::size_t residentTextures = 0;
  std::size_t residentCubemaps = 0;
};

class GlRenderer {
 public:
  struct Created {
    std::unique_ptr<GlRenderer> renderer;
    std::string error;  // when there is no renderer: what is missing, one line
  };
  // On Mesa's surfaceless EGL platform (llvmpipe without a GPU): tests, CI, headless runs.
  static Created createHeadless(LineLog& log, GlRendererOptions options = {});

  // On a context made elsewhere; it must be an OpenGL ES 3 one (std::runtime_error otherwise).
  GlRenderer(std::unique_ptr<GlContext> context, LineLog& log, GlRendererOptions options = {});
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws a frame on the screen (the offscreen framebuffer, shown when the context has a
  // window): cameras in order, then the canvases.
  void render(const RenderFrame& frame);
  // Draws cameras whose target is a cubemap face into their cubemaps, leaving the screen's
  // picture as it was. False when a camera has another target or its cubemap is unusable.
  bool renderCubemap(const RenderFrame& frame);
  // RGB bytes of an area of the last frame (screen pixels, origin bottom left, floored), rows
  // bottom to top, exactly width x height x 3. Throws std::out_of_range for an area outside the
  // frame or before the first frame.
  std::vector<std::uint8_t> readPixels(const Rect& area);

  [[nodiscard]] const GlRendererStats& stats() const;
  // GL_RENDERER and GL_VERSION, e.g. "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL ES 3.2 Mesa 22.3.6".
  [[nodiscard]] const std::string& description() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dolvik
