/*
 * Works out where interface elements land on the screen and how canvas groups fade or lock them. A
 * rectangle is found by climbing to the highest canvas, taking its area and scale, then walking
 * back down one LayoutLevel per object. Group state is gathered on the same kind of climb and
 * cached against two engine-wide counters, which is why the group setters must announce each
 * change.
 */
#include "platform/ui/ui_layout.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik {

std::optional<Rect> Canvas::screenRect() const {
  if (renderMode == CanvasRenderMode::World) return std::nullopt;
  if (renderMode == CanvasRenderMode::Camera) {
    // Camera mode without a live camera falls through to the whole screen.
    if (Camera* cam = worldCamera.get()) return cam->pixelRect();
  }
  const Screen& s = engine().input().screen();
  return Rect{0, 0, static_cast<float>(s.width()), static_cast<float>(s.height())};
}

float Canvas::scaleFactor() const {
  if (renderMode == CanvasRenderMode::World) return 1.0f;
  Vec2 reference = referenceResolution;
  if (reference.x <= 0 || reference.y <= 0) reference = engine().referenceResolution();
  // Written as a negation so that a not-a-number size also ends up at scale 1.
  if (!(reference.x > 0 && reference.y > 0)) return 1.0f;
  const std::optional<Rect> area = screenRect();
  if (!area || area->width <= 0 || area->height <= 0) return 1.0f;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending logarithms makes opposite ratios cancel: with width ratio 2, height ratio 0.5 and
  // match 0.5, the logs 1 and -1 average to 0, giving scale 1, where a plain average would give
  // 1.25.
  const float f =
      std::exp2(std::lerp(std::log2(area->width / reference.x), std::log2(area->height / reference.y), match));
  return std::isfinite(f) && f > 0 ? f : 1.0f;
}

void CanvasGroup::setAlpha(float a) {
  // Clamping would let not-a-number through, and it would then spread to each alpha multiplied by
  // it.
  if (std::isnan(a)) return;
  const float clamped = std::clamp(a, 0.0f, 1.0f);
  // An unchanged value returns early, so setting the same alpha every frame does not make the
  // caches recompute.
  if (clamped == alpha_) return;
  alpha_ = clamped;
  engine().ui().groupsChanged();
}

void CanvasGroup::setInteractable(bool interactable) {
  if (interactable == interactable_) return;
  interactable_ = interactable;
  engine().ui().groupsChanged();
}

void CanvasGroup::setBlocksRaycasts(bool blocks) {
  if (blocks == blocksRaycasts_) return;
  blocksRaycasts_ = blocks;
  engine().ui().groupsChanged();
}

GroupState groupStateOf(const SceneObject& obj) {
  GroupState g;
  // Starts at the object itself. Two nested groups at alpha 0.5 give 0.25, and one flag set to
  // false anywhere above wins.
  for (const SceneObject* o = &obj; o; o = o->parent()) {
    for (CanvasGroup* cg : o->getComponents<CanvasGroup>()) {
      if (!cg->enabled()) continue;
      g.alpha *= cg->alpha();
      g.interactable = g.interactable && cg->interactable();
      g.blocksRaycasts = g.blocksRaycasts && cg->blocksRaycasts();
    }
  }
  return g;
}

// Groups count whether or not their object is active, so activity enters only through the
// hierarchy's version, which also covers groups added, removed, enabled or disabled.
const GroupState& GroupStateCache::of(const SceneObject& obj) const {
  Engine& e = obj.engine();
  const std::uint64_t structure = e.structureVersion();
  const std::uint64_t groups = e.ui().groupVersion();
  // The object is not part of the key, so a cache must be used for one object only.
  if (structure != structureVersion_ || groups != groupVersion_) {
    state_ = groupStateOf(obj);
    structureVersion_ = structure;
    groupVersion_ = groups;
  }
  return state_;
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

// Keeps climbing after a match, so the last canvas found is the highest. Null when there is none.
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
  // Ends because the canvas is the object or one of its ancestors. For the canvas's own object the
  // chain stays empty and the result is the canvas area.
  for (const SceneObject* o = &obj; o != &canvas->object(); o = o->parent()) chain.push_back(o);

  LayoutLevel level = LayoutLevel::ofCanvas(*base, canvas->scaleFactor());
  // Walked from the canvas down, since each level is computed from its parent's. Objects without a
  // UIRect still take part, passing null.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) level = level.child(**it, (*it)->getComponent<UIRect>());
  return level.screenRect();
}

}  // namespace dolvik
