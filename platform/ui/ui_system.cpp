/*
 * Finds the graphic under a screen point and turns one pointer sample a frame into presses, drags
 * and clicks on controls. Queries share a cached list of layers, rebuilt when the engine's
 * structure version changes, and walk it from the top, laying out elements as a test asks for
 * them. processInput drops a stale press, then runs begin, drag and release in that order, and
 * finally records the fingers for the next frame. The pressed, hovered and focused controls are
 * held in Refs and read again after calls that may destroy them.
 */
#include "platform/ui/ui_system.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik {

namespace {

Canvas* enabledCanvasOn(const SceneObject& o) {
  for (Canvas* c : o.getComponents<Canvas>()) {
    if (c->enabled()) return c;
  }
  return nullptr;
}

// The objects of a canvas that draw, in drawing order: depth first, parents before children.
template <class Visit>
void forEachDrawn(const SceneObject& o, const SceneObject& root, int parent, Visit& visit) {
  if (!o.activeInHierarchy() || o.destroying()) return;
  // The root is exempt because layers() has already found an enabled canvas on it. An object
  // without a canvas passes; one whose canvases are all disabled cuts off its whole subtree, even
  // an enabled canvas further down.
  if (&o != &root) {
    auto nested = o.getComponents<Canvas>();
    if (!nested.empty() && !enabledCanvasOn(o)) return;  // a disabled canvas draws nothing beneath it
  }
  // The index that visit returns is handed to the children as their parent, so a parent is stored
  // before anything that refers to it.
  const int self = visit(o, parent);
  for (const auto& c : o.children()) forEachDrawn(*c, root, self, visit);
}

// Disabled selectables are passed over and the climb goes on. Interactability is not tested: a
// control that is enabled but not interactable still takes the press, and keeps it from a
// selectable above it.
Selectable* selectableFor(const Graphic& g) {
  for (const SceneObject* o = &g.object(); o; o = o->parent()) {
    for (Selectable* s : o->getComponents<Selectable>()) {
      if (s->isActiveAndEnabled()) return s;
    }
  }
  return nullptr;
}

}  // namespace

// One frame of the pointer. A finger of -1 is the mouse. down and up can both be set, for a tap
// that starts and ends between two frames.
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

const std::vector<UISystem::Layer>& UISystem::layers() const {
  if (layersVersion_ != engine_.structureVersion()) {
    layers_.clear();
    // Depth first over the active objects; below a root canvas there is no other.
    struct Walk {
      static void run(const SceneObject& o, std::vector<Layer>& out) {
        if (!o.activeInHierarchy() || o.destroying()) return;
        // The walk stops at an enabled canvas, whose nested canvases are drawn as part of its
        // layer. A disabled canvas does not stop it, so an enabled one below becomes a layer of
        // its own.
        if (Canvas* c = enabledCanvasOn(o)) {
          out.emplace_back().canvas = c;
          return;
        }
        for (const auto& child : o.children()) run(*child, out);
      }
    };
    for (Scene* s : engine_.loadedScenes()) {
      for (const auto& root : s->roots()) Walk::run(*root, layers_);
    }
    for (Layer& layer : layers_) buildLayer(layer);
    layersVersion_ = engine_.structureVersion();
    // These pointers lead into layers_, just refilled. Were they kept, an equal count would let
    // layersFromTop() read old entries.
    layersFromTop_.clear();
  }
  return layers_;
}

const std::vector<const UISystem::Layer*>& UISystem::layersFromTop() const {
  const std::vector<Layer>& all = layers();
  // Sorting orders are plain fields, so the stacking is checked at each query and sorted again
  // when it has changed (a handful of canvases: by insertion, without allocating). Of two
  // canvases with the same order, the later in the hierarchy is on top.
  auto above = [](const Layer* a, const Layer* b) {
    // Both pointers lead into the one layers_ vector, so the higher address is the later canvas in
    // the hierarchy.
    return a->canvas->sortingOrder > b->canvas->sortingOrder ||
           (a->canvas->sortingOrder == b->canvas->sortingOrder && a > b);
  };
  bool sorted = layersFromTop_.size() == all.size();
  for (std::size_t i = 1; sorted && i < layersFromTop_.size(); ++i) {
    sorted = above(layersFromTop_[i - 1], layersFromTop_[i]);
  }
  if (!sorted) {
    layersFromTop_.clear();
    // Each layer is appended and moved up past those it is above. With orders 0, 5, 0 for A, B, C:
    // C goes in, B passes it, A stays last, giving B, C, A.
    for (auto l = all.rbegin(); l != all.rend(); ++l) {
      layersFromTop_.push_back(&*l);
      for (std::size_t i = layersFromTop_.size() - 1; i > 0 && above(layersFromTop_[i], layersFromTop_[i - 1]); --i) {
        std::swap(layersFromTop_[i - 1], layersFromTop_[i]);
      }
    }
  }
  return layersFromTop_;
}

void UISystem::buildLayer(Layer& layer) const {
  const SceneObject& root = layer.canvas->object();
  layer.layoutCanvas = rootCanvasOf(root);
  // The levels above the root canvas, from the laying-out canvas down.
  std::vector<const SceneObject*> above;
  // Collects the parents from the root's up to the laying-out canvas's object, or nothing when the
  // root is that object. Reversed below, they form a chain: with two levels above, their parents
  // are -1 and 0, and the root's is 1.
  for (const SceneObject* o = &root; o != &layer.layoutCanvas->object(); o = o->parent()) above.push_back(o->parent());
  std::vector<Element> all;
  for (auto it = above.rbegin(); it != above.rend(); ++it) {
    all.push_back({*it, (*it)->getComponent<UIRect>(), static_cast<int>(all.size()) - 1});
  }
  auto visit = [&](const SceneObject& o, int parent) {
    const int index = static_cast<int>(all.size());
    all.push_back({&o, o.getComponent<UIRect>(), parent});
    for (Graphic* g : o.getComponents<Graphic>()) {
      // Enabled flags are read while the layer is built and not again by a raycast, so the cache
      // relies on structureVersion changing with them.
      if (!g->isActiveAndEnabled()) continue;
      const Kind kind = dynamic_cast<const Image*>(g)  ? Kind::Image
                        : dynamic_cast<const Text*>(g) ? Kind::Text
                                                       : Kind::Other;
      layer.graphics.push_back({g, static_cast<std::size_t>(index), kind});
    }
    return index;
  };
  forEachDrawn(root, root, static_cast<int>(all.size()) - 1, visit);

  // Only the elements that place a graphic are laid out.
  std::vector<char> needed(all.size(), 0);
  for (const Drawn& g : layer.graphics) {
    // The climb can stop at a marked element, since its ancestors were marked with it.
    for (int i = static_cast<int>(g.element); i >= 0 && !needed[static_cast<std::size_t>(i)];
         i = all[static_cast<std::size_t>(i)].parent) {
      needed[static_cast<std::size_t>(i)] = 1;
    }
  }
  std::vector<int> moved(all.size(), -1);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!needed[i]) continue;
    Element e = all[i];
    // Parents precede children, so the parent's new index is already known. If element 1 of three
    // places nothing and element 2 hangs from 0, moved becomes 0, -1, 1 and a graphic on element 2
    // now points to 1.
    e.parent = e.parent < 0 ? -1 : moved[static_cast<std::size_t>(e.parent)];
    moved[i] = static_cast<int>(layer.elements.size());
    layer.elements.push_back(e);
  }
  for (Drawn& g : layer.graphics) g.element = static_cast<std::size_t>(moved[g.element]);
}

// Must run before levelOf for a layer. The arrays are shared by all layers and never shrink;
// clearing the flags is what discards the previous layer's results.
void UISystem::startLayout(const Layer& layer) const {
  if (levels_.size() < layer.elements.size()) {
    levels_.resize(layer.elements.size());
    laidOut_.resize(layer.elements.size());
  }
  std::fill_n(laidOut_.begin(), layer.elements.size(), 0);
}

const LayoutLevel& UISystem::levelOf(const Layer& layer, const Rect& base, std::size_t element) const {
  if (!laidOut_[element]) {
    const Element& e = layer.elements[element];
    // Recurses to the first ancestor already laid out, then applies one child step per level on
    // the way back. levels_ is not resized here, so the parent's reference stays valid meanwhile.
    levels_[element] = e.parent < 0 ? LayoutLevel::ofCanvas(base, layer.layoutCanvas->scaleFactor())
                                    : levelOf(layer, base, static_cast<std::size_t>(e.parent)).child(*e.object, e.rect);
    laidOut_[element] = 1;
  }
  return levels_[element];
}

template <class Hit>
void UISystem::forEachHit(Vec2 screen, Hit hit) const {
  for (const Layer* layer : layersFromTop()) {
    std::optional<Rect> area = layer->canvas->screenRect();
    // A point outside the canvas skips the whole layer, including graphics that reach beyond its
    // edge.
    if (!area || !area->contains(screen)) continue;
    // A canvas below another is laid out from the higher one's area, though the point was tested
    // against its own.
    const std::optional<Rect> base = layer->layoutCanvas == layer->canvas ? area : layer->layoutCanvas->screenRect();
    if (!base) continue;
    startLayout(*layer);
    for (auto g = layer->graphics.rbegin(); g != layer->graphics.rend(); ++g) {
      Graphic* graphic = g->graphic;
      if (!graphic->raycastTarget) continue;
      if (!levelOf(*layer, *base, g->element).screenRect().contains(screen)) continue;
      if (!graphic->groupState().blocksRaycasts) continue;
      // Ends the whole query, lower layers included. hit must not start another query, which would
      // overwrite the layout in use here.
      if (!hit(graphic)) return;
    }
  }
}

std::vector<Graphic*> UISystem::raycastAll(Vec2 screen) const {
  std::vector<Graphic*> hits;
  forEachHit(screen, [&](Graphic* g) {
    hits.push_back(g);
    return true;
  });
  return hits;
}

Graphic* UISystem::raycast(Vec2 screen) const {
  Graphic* top = nullptr;
  forEachHit(screen, [&](Graphic* g) {
    top = g;
    return false;
  });
  return top;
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
  // The focus moves first, so whatever endEdit runs already finds the new field focused.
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
    // Looks in the previous frame's fingers, which is why processInput refills that list after
    // sampling.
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

  // A press is dropped without a click when touch 0 is now another finger, when the pointer is
  // neither held nor released, or when a new down arrives before the release was seen.
  if (pressing_ && (s.finger != pressFinger_ || (!s.held && !s.up) || s.down)) cancelPress();
  // endPress leaves this flag set, so it lasts through the frame of the release and falls here in
  // the next.
  if (!pressing_) pressOnUI_ = false;

  if (s.down) beginPress(s);
  // beginPress sets lastPos_, so a press sends no drag until the pointer moves. Going before
  // endPress, the drag brings the release position to the control ahead of the click.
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
    // Lifted fingers are left out, so an id used again in the next frame counts as new.
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) prevFingers_.push_back(t.fingerId);
  }
}

void UISystem::beginPress(const Sample& s) {
  Graphic* hit = raycast(s.pos);
  Selectable* sel = hit ? selectableFor(*hit) : nullptr;
  // Set even when nothing was hit: a press that began off the interface stays without a control
  // for its whole length, wherever it is dragged.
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
  // Compares selectables, not graphics, so letting go over another graphic of the same control
  // still clicks. A canceled touch does not.
  const bool click = sel && !s.canceled && selectableAt(s.pos) == sel && sel->isInteractable();
  // The press is cleared before the click, so code run by pointerClick sees no press in progress
  // and may destroy the control.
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
