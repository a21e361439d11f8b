#include "platform/ui/ui_system.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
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

// Graphics of a canvas in drawing order: depth first, parents before children.
void collectGraphics(const SceneObject& o, const SceneObject& root, std::vector<Graphic*>& out) {
  if (!o.activeInHierarchy() || o.destroying()) return;
  if (&o != &root) {
    auto nested = o.getComponents<Canvas>();
    if (!nested.empty() && !enabledCanvasOn(o)) return;  // a disabled canvas draws nothing beneath it
  }
  for (Graphic* g : o.getComponents<Graphic>()) {
    if (g->isActiveAndEnabled()) out.push_back(g);
  }
  for (const auto& c : o.children()) collectGraphics(*c, root, out);
}

Selectable* selectableFor(const Graphic& g) {
  for (const SceneObject* o = &g.object(); o; o = o->parent()) {
    for (Selectable* s : o->getComponents<Selectable>()) {
      if (s->isActiveAndEnabled()) return s;
    }
  }
  return nullptr;
}

}  // namespace

struct UISystem::Sample {
  Vec2 pos{0};
  int finger = -1;
  bool down = false;
  bool held = false;
  bool up = false;
  bool canceled = false;
};

UISystem::UISystem(Engine& engine) : engine_(engine) {}
UISystem::~UISystem() = default;

std::vector<Graphic*> UISystem::raycastAll(Vec2 screen) const {
  struct Layer {
    Canvas* canvas;
    std::size_t order;
  };
  std::vector<Layer> layers;
  std::size_t order = 0;
  engine_.forEachObject([&](SceneObject& o) {
    ++order;
    if (!o.activeInHierarchy()) return;
    Canvas* c = enabledCanvasOn(o);
    if (!c || hasCanvasAbove(o)) return;
    layers.push_back({c, order});
  });
  std::stable_sort(layers.begin(), layers.end(),
                   [](const Layer& a, const Layer& b) { return a.canvas->sortingOrder < b.canvas->sortingOrder; });

  std::vector<Graphic*> hits;
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    std::optional<Rect> area = layer->canvas->screenRect();
    if (!area || !area->contains(screen)) continue;
    std::vector<Graphic*> drawn;
    const SceneObject& root = layer->canvas->object();
    collectGraphics(root, root, drawn);
    for (auto g = drawn.rbegin(); g != drawn.rend(); ++g) {
      if (!(*g)->raycastTarget) continue;
      std::optional<Rect> r = (*g)->screenRect();
      if (!r || !r->contains(screen)) continue;
      if (!groupStateOf((*g)->object()).blocksRaycasts) continue;
      hits.push_back(*g);
    }
  }
  return hits;
}

Graphic* UISystem::raycast(Vec2 screen) const {
  auto all = raycastAll(screen);
  return all.empty() ? nullptr : all.front();
}

SceneObject* UISystem::elementAt(Vec2 screen) const {
  Graphic* g = raycast(screen);
  return g ? &g->object() : nullptr;
}

Selectable* UISystem::selectableAt(Vec2 screen) const {
  Graphic* g = raycast(screen);
  return g ? selectableFor(*g) : nullptr;
}

bool UISystem::isPointerOverUI() const {
  if (pressOnUI_) return true;  // also for the frame of the release
  const Input& in = engine_.input();
  if (in.touchCount() > 0) return raycast(in.touch(0).position) != nullptr;
  if (!mouseSeen_) return false;
  return raycast(in.mousePosition()) != nullptr;
}

Selectable* UISystem::pressed() const { return pressed_.get(); }
Selectable* UISystem::hovered() const { return hovered_.get(); }
InputField* UISystem::focusedField() const { return focused_.get(); }

void UISystem::setFocusedField(InputField* field) {
  InputField* previous = focused_.get();
  focused_ = field;
  if (previous && previous != field && field) previous->endEdit();
}

UISystem::Sample UISystem::sample() const {
  const Input& in = engine_.input();
  Sample s;
  if (in.touchCount() > 0) {
    const Touch& t = in.touch(0);
    s.pos = t.position;
    s.finger = t.fingerId;
    const bool wasDown = std::find(prevFingers_.begin(), prevFingers_.end(), t.fingerId) != prevFingers_.end();
    switch (t.phase) {
      case TouchPhase::Began:
        s.down = s.held = true;
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        s.held = true;
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        s.up = true;
        s.canceled = t.phase == TouchPhase::Canceled;
        s.down = !wasDown;  // down and up again within one frame: still a tap
        break;
    }
    return s;
  }
  s.pos = in.mousePosition();
  s.down = in.mouseButtonDown(0);
  s.held = in.mouseButton(0);
  s.up = in.mouseButtonUp(0);
  return s;
}

void UISystem::processInput() {
  Input& in = engine_.input();
  const Sample s = sample();

  if (pressing_ && (s.finger != pressFinger_ || (!s.held && !s.up) || s.down)) cancelPress();
  if (!pressing_) pressOnUI_ = false;

  if (s.down) beginPress(s);
  if (pressing_ && (s.held || s.up) && s.pos != lastPos_) {
    lastPos_ = s.pos;
    Selectable* sel = pressed_.get();
    if (sel && sel->isInteractable()) sel->pointerDrag(s.pos);
  }
  if (s.up && pressing_) endPress(s);

  if (in.touchCount() == 0) {
    const Vec2 m = in.mousePosition();
    if (m != lastMouse_ || in.mouseButton(0)) mouseSeen_ = true;
    lastMouse_ = m;
  }
  hovered_ = (in.touchCount() == 0 && mouseSeen_) ? selectableAt(in.mousePosition()) : nullptr;

  prevFingers_.clear();
  for (const Touch& t : in.touches()) {
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) prevFingers_.push_back(t.fingerId);
  }
}

void UISystem::beginPress(const Sample& s) {
  Graphic* hit = raycast(s.pos);
  Selectable* sel = hit ? selectableFor(*hit) : nullptr;
  pressing_ = true;
  pressFinger_ = s.finger;
  pressOnUI_ = hit != nullptr;
  pressed_ = sel;
  lastPos_ = s.pos;
  // A press anywhere but on the field being edited ends its edit.
  if (InputField* f = focused_.get(); f && f != sel) f->endEdit();
  sel = pressed_.get();  // the edit's calls may have destroyed it
  if (sel && sel->isInteractable()) sel->pointerDown(s.pos);
}

void UISystem::endPress(const Sample& s) {
  Selectable* sel = pressed_.get();
  const bool click = sel && !s.canceled && selectableAt(s.pos) == sel && sel->isInteractable();
  pressing_ = false;
  pressFinger_ = -1;
  pressed_.reset();
  if (click) sel->pointerClick();
}

void UISystem::cancelPress() {
  pressing_ = false;
  pressFinger_ = -1;
  pressed_.reset();
}

}  // namespace dolvik
