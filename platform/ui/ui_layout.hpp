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
// mode. A world-space canvas has no screen rectangle for now: its elements are neither laid out
// on the screen nor hit by the pointer.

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

  // The screen area it covers, in pixels; nothing for a world-space canvas.
  [[nodiscard]] std::optional<Rect> screenRect() const;

  static void reflect(TypeBuilder<Canvas>& t);
};

// Fades and locks everything beneath it, its own object included. Nested groups combine:
// alphas multiply, the flags must all allow. A disabled group has no effect.
class CanvasGroup : public Component {
 public:
  bool interactable = true;    // false: no selectable beneath reacts
  bool blocksRaycasts = true;  // false: the pointer goes through everything beneath

  [[nodiscard]] float alpha() const { return alpha_; }
  void setAlpha(float a);  // clamped to [0, 1]; not-a-number is ignored

  static void reflect(TypeBuilder<CanvasGroup>& t);

 private:
  float alpha_ = 1.0f;
};

struct GroupState {
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

// What the enabled canvas groups on the object and above it allow.
[[nodiscard]] GroupState groupStateOf(const SceneObject& obj);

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

}  // namespace dolvik
