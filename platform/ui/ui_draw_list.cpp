#include "platform/ui/ui_draw_list.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik {

namespace {

// The item of a graphic laid out at `rect`; false when it draws nothing.
bool makeItem(const Graphic& g, const LayoutLevel& level, bool image, bool text, UIItem& item) {
  const Rect rect = level.screenRect();
  if (rect.width <= 0 || rect.height <= 0) return false;
  item.rect = rect;
  item.color = g.displayedColor();
  if (image) {
    const auto& img = static_cast<const Image&>(g);
    if (const Sprite* sprite = img.sprite.get(); sprite && sprite->texture) {
      item.sprite = sprite->texture->view();
      item.spriteRect = sprite->rect;
    }
    item.fill = img.fillAmount();
    return true;
  }
  if (text) {
    const auto& t = static_cast<const Text&>(g);
    if (t.text.empty()) return false;
    item.hasText = true;
    item.text.text = t.text;
    // Text grows and shrinks with its element, the canvas's scale to the screen included.
    item.text.fontSize =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(t.fontSize) * std::abs(level.scale.y))));
    item.text.alignment = static_cast<int>(t.alignment);
    return true;
  }
  return false;  // a bare graphic only catches the pointer
}

}  // namespace

void collectInterface(const Engine& engine, std::vector<CanvasItems>& out) { engine.ui().collectInterface(out); }

void UISystem::collectInterface(std::vector<CanvasItems>& out) const {
  out.clear();
  const std::vector<Layer>& all = layers();
  // By sortingOrder, then in hierarchy order; canvases in world space are not drawn here.
  drawOrder_.clear();
  for (const Layer& l : all) {
    if (l.canvas->renderMode == CanvasRenderMode::World) continue;
    drawOrder_.push_back(&l);
    for (std::size_t i = drawOrder_.size() - 1;
         i > 0 && drawOrder_[i - 1]->canvas->sortingOrder > drawOrder_[i]->canvas->sortingOrder; --i) {
      std::swap(drawOrder_[i - 1], drawOrder_[i]);
    }
  }
  for (const Layer* layer : drawOrder_) {
    CanvasItems& items = out.emplace_back();
    items.sortingOrder = layer->canvas->sortingOrder;
    const std::optional<Rect> base = layer->layoutCanvas->screenRect();
    if (!base) continue;
    startLayout(*layer);
    for (const Drawn& d : layer->graphics) {
      UIItem item;
      if (makeItem(*d.graphic, levelOf(*layer, *base, d.element), d.kind == Kind::Image, d.kind == Kind::Text, item)) {
        items.items.push_back(item);
      }
    }
  }
}

}  // namespace dolvik
