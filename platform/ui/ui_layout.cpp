#include "platform/ui/ui_layout.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"

namespace dolvik {

std::optional<Rect> Canvas::screenRect() const {
  if (renderMode == CanvasRenderMode::World) return std::nullopt;
  if (renderMode == CanvasRenderMode::Camera) {
    if (Camera* cam = worldCamera.get()) return cam->pixelRect();
  }
  const Screen& s = engine().input().screen();
  return Rect{0, 0, static_cast<float>(s.width()), static_cast<float>(s.height())};
}

void CanvasGroup::setAlpha(float a) {
  if (std::isnan(a)) return;
  alpha_ = std::clamp(a, 0.0f, 1.0f);
}

GroupState groupStateOf(const SceneObject& obj) {
  GroupState g;
  for (const SceneObject* o = &obj; o; o = o->parent()) {
    for (CanvasGroup* cg : o->getComponents<CanvasGroup>()) {
      if (!cg->enabled()) continue;
      g.alpha *= cg->alpha();
      g.interactable = g.interactable && cg->interactable;
      g.blocksRaycasts = g.blocksRaycasts && cg->blocksRaycasts;
    }
  }
  return g;
}

Vec2 UIRect::anchoredPosition() const {
  Vec3 p = object().localPosition();
  return {p.x, p.y};
}

void UIRect::setAnchoredPosition(Vec2 p) {
  Vec3 cur = object().localPosition();
  object().setLocalPosition({p.x, p.y, cur.z});
}

std::optional<Rect> UIRect::screenRect() const { return screenRectOf(object()); }

Canvas* rootCanvasOf(const SceneObject& obj) {
  Canvas* root = nullptr;
  for (const SceneObject* o = &obj; o; o = o->parent()) {
    if (Canvas* c = o->getComponent<Canvas>()) root = c;
  }
  return root;
}

std::optional<Rect> screenRectOf(const SceneObject& obj) {
  Canvas* canvas = rootCanvasOf(obj);
  if (!canvas) return std::nullopt;
  std::optional<Rect> base = canvas->screenRect();
  if (!base) return std::nullopt;

  std::vector<const SceneObject*> chain;  // the element up to, not including, the canvas
  for (const SceneObject* o = &obj; o != &canvas->object(); o = o->parent()) chain.push_back(o);

  // Each level's rectangle in its own space, and that space's mapping to the screen.
  Vec2 origin(0), scale(1);
  Vec2 min(base->x, base->y), size(base->width, base->height);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const SceneObject& o = **it;
    const UIRect* r = o.getComponent<UIRect>();
    const Vec2 anchorMin = r ? r->anchorMin : Vec2(0);
    const Vec2 anchorMax = r ? r->anchorMax : Vec2(1);
    const Vec2 pivot = r ? r->pivot : Vec2(0.5f);
    const Vec2 delta = r ? r->sizeDelta : Vec2(0);
    const Vec2 a0 = min + anchorMin * size;
    const Vec2 a1 = min + anchorMax * size;
    const Vec3 local = o.localPosition();
    const Vec2 pivotAt = a0 + (a1 - a0) * pivot + Vec2(local.x, local.y);
    const Vec3 s = o.localScale();
    origin += scale * pivotAt;
    scale *= Vec2(s.x, s.y);
    size = (a1 - a0) + delta;
    min = -pivot * size;
  }
  const Vec2 p0 = origin + scale * min;
  const Vec2 p1 = origin + scale * (min + size);
  const Vec2 lo = glm::min(p0, p1), hi = glm::max(p0, p1);
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace dolvik
