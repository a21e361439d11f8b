/*
 * Puts newMat on the wall's renderer when ApplyColorMat is called; without a renderer or a
 * material, the wall keeps what it has.
 */
#include "app/catalogue/color_wall_runtime.hpp"

#include "platform/render/renderer.hpp"

namespace dolvik::app {

void ColorWallRuntime::ApplyColorMat() {
  if (Renderer* r = wallRender.get(); r && newMat) r->setMaterial(newMat);
}

void ColorWallRuntime::reflect(TypeBuilder<ColorWallRuntime>& t) {
  t.field("wallRender", &ColorWallRuntime::wallRender)
      .field("newMat", &ColorWallRuntime::newMat)
      .op("ApplyColorMat", &ColorWallRuntime::ApplyColorMat);
}

}  // namespace dolvik::app
