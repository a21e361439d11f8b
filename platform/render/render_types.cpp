/*
 * Enters the render assets and components in the type registry, each under the string beside it.
 * The reflect functions of MeshRenderer and SkinnedMeshRenderer name Renderer as their base, and
 * Renderer is registered ahead of both. A new render type needs its own line here for this
 * function to register it.
 */
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/render/texture_sheet_animator.hpp"

namespace dolvik {

void registerRenderTypes(TypeRegistry& reg) {
  registerAsset<Texture>(reg, "Texture");
  registerAsset<Sprite>(reg, "Sprite");
  registerAsset<Cubemap>(reg, "Cubemap");
  registerAsset<Material>(reg, "Material");
  registerComponent<Camera>(reg, "Camera");
  registerComponent<Renderer>(reg, "Renderer");
  registerComponent<MeshRenderer>(reg, "MeshRenderer");
  registerComponent<SkinnedMeshRenderer>(reg, "SkinnedMeshRenderer");
  registerComponent<LineRenderer>(reg, "LineRenderer");
  registerComponent<Light>(reg, "Light");
  registerComponent<ReflectionProbe>(reg, "ReflectionProbe");
  registerComponent<TextureSheetAnimator>(reg, "TextureSheetAnimator");
}

}  // namespace dolvik
