/*
 * Puts a given material on a wall found by name and offers the colour of a renderer as a property.
 * ApplyColorMat remembers the wall's renderer, and the property then works on that one; with no
 * renderer, reading gives clear and writing does nothing.
 */
#include "app/catalogue/render_color_foyer.hpp"

#include "platform/engine/engine.hpp"
#include "platform/render/renderer.hpp"

namespace dolvik::app {

void RenderColorFoyer::ApplyColorMat() {
  // When no such wall is in the scene, the renderer already set is used.
  if (SceneObject* wall = engine().find(kSurroundWall)) _renderer = wall->getComponent<Renderer>();
  Renderer* r = _renderer.get();
  if (r && newMat) r->setMaterial(newMat);
}

Color RenderColorFoyer::color() const {
  Renderer* r = _renderer.get();
  if (!r) return Color::clear();
  std::shared_ptr<Material> m = useSharedMaterial ? r->sharedMaterial() : r->material();
  return m ? m->color : Color::clear();
}

void RenderColorFoyer::setColor(Color c) {
  Renderer* r = _renderer.get();
  if (!r) return;
  // Falls back to the renderer's own material when no shared one is set.
  std::shared_ptr<Material> m = useSharedMaterial && r->sharedMaterial() ? r->sharedMaterial() : r->material();
  if (m) m->color = c;
}

void RenderColorFoyer::reflect(TypeBuilder<RenderColorFoyer>& t) {
  t.field("useSharedMaterial", &RenderColorFoyer::useSharedMaterial)
      .field("_renderer", &RenderColorFoyer::_renderer)
      .field("newMat", &RenderColorFoyer::newMat)
      .property("color", &RenderColorFoyer::color, &RenderColorFoyer::setColor)
      .op("ApplyColorMat", &RenderColorFoyer::ApplyColorMat);
}

}  // namespace dolvik::app
