#pragma once
// Canvases, canvas groups and the rectangles of interface elements.
//
// Layout works like anchored rectangles in common UI toolkits. Each element's rectangle is
// placed in its parent's: the anchors pick a box in the parent (fractions of its size), the
// size is that box's size plus sizeDelta, and the pivot (a fraction of the element's own size)
// sits at the anchor box's point of the same fraction, moved by the anchored position. The
// anchored position is the object's local position x and y, so anything that moves an object
// locally (a tween, a script) moves the element. Local scale x and y scale the element and its
// children about the pivot; rotation and z are ignored. An object under a canvas without a
// UIRect fills its parent (anchors 0 to 1, no size delta), still moved and scaled by its
// transform.
//
// The highest Canvas above an element (or on it) lays it out; nested canvases are laid out like
// any element. A screen-space canvas covers the whole screen, or its camera's viewport in camera
// mode, in units of a reference screen when it has one: a layout made for one phone's screen
// then fits any other, scaled by a blend of the width and height ratios. A world-space canvas has no screen rectangle
// for now: its elements are neither laid out on the screen nor hit by the pointer.

#include <cstdint>
#include <optional>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

enum class CanvasRenderMode { Overlay, Camera, World };

template <>
struct EnumNames<CanvasRenderMode> {
  static constexpr std::array<std::string_view, 3> names{"overlay", "camera", "world"};
};

class Canvas : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::Overlay;
  Ref<Camera> worldCamera;  // camera mode; without one the canvas covers the screen like an overlay
  int sortingOrder = 0;     // higher draws on top and is hit first
  // The screen the layout was made for, in pixels; zero: the app's (the build list's
  // "referenceResolution"), and without one the layout is in the screen's own pixels.
  Vec2 referenceResolution{0, 0};
  // 0 follows the width's ratio alone, 1 the height's; in between, a geometric blend.
  float matchWidthOrHeight = 0.5f;

  // The screen area it covers, in pixels; nothing for a world-space canvas.
  [[nodiscard]] std::optional<Rect> screenRect() const;
  // Screen pixels per layout unit: 1 without a reference screen.
  [[nodiscard]] float scaleFactor() const;

  static void reflect(TypeBuilder<Canvas>& t);
};

// Fades and locks everything beneath it, its own object included. Nested groups combine:
// alphas multiply, the flags must all allow. A disabled group has no effect.
class CanvasGroup : public Component {
 public:
  [[nodiscard]] float alpha() const { return alpha_; }
  void setAlpha(float a);  // clamped to [0, 1]; not-a-number is ignored
  // False: no selectable beneath reacts.
  [[nodiscard]] bool interactable() const { return interactable_; }
  void setInteractable(bool interactable);
  // False: the pointer goes through everything beneath.
  [[nodiscard]] bool blocksRaycasts() const { return blocksRaycasts_; }
  void setBlocksRaycasts(bool blocks);

  static void reflect(TypeBuilder<CanvasGroup>& t);

 private:
  float alpha_ = 1.0f;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
};

struct GroupState {
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

// What the enabled canvas groups on the object and above it allow.
[[nodiscard]] GroupState groupStateOf(const SceneObject& obj);

// The group state of an object asked for every frame (a control's, a graphic's), kept until a
// group or the hierarchy changes.
class GroupStateCache {
 public:
  [[nodiscard]] const GroupState& of(const SceneObject& obj) const;

 private:
  mutable std::uint64_t structureVersion_ = 0;
  mutable std::uint64_t groupVersion_ = 0;
  mutable GroupState state_;
};

class UIRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.0f, 100.0f};

  [[nodiscard]] Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 p);  // keeps the local z
  // In screen pixels; nothing when not under a screen-space canvas.
  [[nodiscard]] std::optional<Rect> screenRect() const;

  static void reflect(TypeBuilder<UIRect>& t);
};

// The canvas that lays the object out: its highest Canvas ancestor, itself included.
[[nodiscard]] Canvas* rootCanvasOf(const SceneObject& obj);
// The object's rectangle in screen pixels (origin bottom left), or nothing when it is not under
// a canvas or its canvas is in world space.
[[nodiscard]] std::optional<Rect> screenRectOf(const SceneObject& obj);

// One level of the layout: an element's rectangle in its own space (min, size) and that space's
// mapping to the screen (origin, scale). The canvas is the first level; each element's comes
// from its parent's.
struct LayoutLevel {
  Vec2 origin{0};
  Vec2 scale{1};
  Vec2 min{0};
  Vec2 size{0};

  // `scale`: screen pixels per layout unit.
  [[nodiscard]] static LayoutLevel ofCanvas(const Rect& area, float scale = 1.0f);
  // The level of an element (rect: its UIRect, or null) placed in this one.
  [[nodiscard]] LayoutLevel child(const SceneObject& element, const UIRect* rect) const;
  [[nodiscard]] Rect screenRect() const;
};

// Inline: the pointer lays out every element of a canvas at each query.
inline LayoutLevel LayoutLevel::ofCanvas(const Rect& area, float scale) {
  LayoutLevel l;
  l.origin = Vec2(area.x, area.y);
  l.scale = Vec2(scale);
  l.size = Vec2(area.width, area.height) / scale;
  return l;
}

inline LayoutLevel LayoutLevel::child(const SceneObject& element, const UIRect* r) const {
  const Vec2 anchorMin = r ? r->anchorMin : Vec2(0);
  const Vec2 anchorMax = r ? r->anchorMax : Vec2(1);
  const Vec2 pivot = r ? r->pivot : Vec2(0.5f);
  const Vec2 delta = r ? r->sizeDelta : Vec2(0);
  const Vec2 a0 = min + anchorMin * size;
  const Vec2 a1 = min + anchorMax * size;
  const Vec3 local = element.localPosition();
  const Vec2 pivotAt = a0 + (a1 - a0) * pivot + Vec2(local.x, local.y);
  const Vec3 s = element.localScale();
  LayoutLevel l;
  l.origin = origin + scale * pivotAt;
  l.scale = scale * Vec2(s.x, s.y);
  l.size = (a1 - a0) + delta;
  l.min = -pivot * l.size;
  return l;
}

inline Rect LayoutLevel::screenRect() const {
  const Vec2 p0 = origin + scale * min;
  const Vec2 p1 = origin + scale * (min + size);
  const Vec2 lo = glm::min(p0, p1), hi = glm::max(p0, p1);
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace dolvik
