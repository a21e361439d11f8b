#include "platform/ui/ui_draw_list.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik {

namespace {

Canvas* enabledCanvasOn(const SceneObject& o) {
  for (Canvas* c : o.getComponents<Canvas>()) {
    if (c->enabled()) return c;
  }
  return nullptr;
}

bool hasCanvasAbove(const SceneObject& o) {
  for (const SceneObject* p = o.parent(); p; p = p->parent()) {
    if (enabledCanvasOn(*p)) return true;
  }
  return false;
}

void addGraphic(const Graphic& g, std::vector<UIItem>& out) {
  std::optional<Rect> rect = g.screenRect();
  if (!rect || rect->width <= 0 || rect->height <= 0) return;
  UIItem item;
  item.rect = *rect;
  item.color = g.displayedColor();
  if (const auto* image = dynamic_cast<const Image*>(&g)) {
    if (const Sprite* sprite = image->sprite.get(); sprite && sprite->texture) {
      item.sprite = sprite->texture->view();
      item.spriteRect = sprite->rect;
    }
    item.fill = image->fillAmount();
  } else if (const auto* text = dynamic_cast<const Text*>(&g)) {
    if (text->text.empty()) return;
    item.hasText = true;
    item.text.text = text->text;
    item.text.fontSize = text->fontSize;
    item.text.alignment = static_cast<int>(text->alignment);
  } else {
    return;  // a bare graphic only catches the pointer
  }
  out.push_back(item);
}

// Depth first, parents before children; a disabled nested canvas hides what is beneath it.
void addGraphics(const SceneObject& o, const SceneObject& root, std::vector<UIItem>& out) {
  if (!o.activeInHierarchy() || o.destroying()) return;
  if (&o != &root) {
    auto nested = o.getComponents<Canvas>();
    if (!nested.empty() && !enabledCanvasOn(o)) return;
  }
  for (const Graphic* g : o.getComponents<Graphic>()) {
    if (g->isActiveAndEnabled()) addGraphic(*g, out);
  }
  for (const auto& c : o.children()) addGraphics(*c, root, out);
}

}  // namespace

void collectInterface(const Engine& engine, std::vector<CanvasItems>& out) {
  out.clear();
  std::vector<Canvas*> canvases;
  engine.forEachObject([&](SceneObject& o) {
    if (!o.activeInHierarchy()) return;
    Canvas* c = enabledCanvasOn(o);
    if (!c || c->renderMode == CanvasRenderMode::World || hasCanvasAbove(o)) return;
    canvases.push_back(c);
  });
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (const Canvas* c : canvases) {
    CanvasItems items;
    items.sortingOrder = c->sortingOrder;
    addGraphics(c->object(), c->object(), items.items);
    out.push_back(std::move(items));
  }
}

}  // namespace dolvik
