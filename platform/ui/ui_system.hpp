#pragma once
// The pointer on the interface: hit testing over the canvases and the press, click and drag
// that drive the controls. Runs in the input phase of each frame, after the collider events.
//
// The pointer is touch 0 while a finger is down (as on a phone), otherwise the mouse. What it
// hits is the topmost graphic under it that is a raycast target and under no canvas group that
// lets the pointer through. Canvases stack by sortingOrder, then by their order in the
// hierarchy; within a canvas, later objects (depth first, later siblings) are on top. Only
// enabled canvases on active objects take part, and only screen-space ones (see ui_layout.hpp).
// The hit graphic's nearest enabled Selectable, on its object or above, receives the press.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/render/render_frame.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik {

class Canvas;
class Engine;
class Graphic;
class Selectable;
class InputField;
class SceneObject;
struct Touch;

class UISystem {
 public:
  explicit UISystem(Engine& engine);
  ~UISystem();
  UISystem(const UISystem&) = delete;
  UISystem& operator=(const UISystem&) = delete;

  void processInput();

  // The raycast-target graphics under a screen point, topmost first.
  [[nodiscard]] std::vector<Graphic*> raycastAll(Vec2 screen) const;
  // The topmost of them, or null.
  [[nodiscard]] Graphic* raycast(Vec2 screen) const;
  // The object of the topmost graphic under the point; null over no interface.
  [[nodiscard]] SceneObject* elementAt(Vec2 screen) const;
  // The selectable a press at that point would reach.
  [[nodiscard]] Selectable* selectableAt(Vec2 screen) const;
  // Whether the pointer is on the interface: over an element now, or holding a press that
  // began on one (so that a drag off a slider does not turn the camera). False with no
  // finger down and no mouse in use.
  [[nodiscard]] bool isPointerOverUI() const;

  [[nodiscard]] Selectable* pressed() const;  // held down by the pointer
  [[nodiscard]] Selectable* hovered() const;  // under the mouse
  [[nodiscard]] InputField* focusedField() const;
  // Moves the focus; the field that had it ends its edit. Null clears it without ending.
  void setFocusedField(InputField* field);

  // Changes when a canvas group's alpha or flags change (see GroupStateCache).
  [[nodiscard]] std::uint64_t groupVersion() const { return groupVersion_; }
  void groupsChanged() { ++groupVersion_; }

  // What the interface draws, from the same canvases and graphics as the pointer (see
  // ui_draw_list.hpp).
  void collectInterface(std::vector<CanvasItems>& out) const;

 private:
  struct Sample;
  // A root canvas (enabled, on an active object, under no enabled canvas) and its graphics
  // that are enabled on active objects, in drawing order, with the elements that place them:
  // from the canvas that lays them out (the highest above, see ui_layout.hpp) down, each after
  // its parent.
  struct Element {
    const SceneObject* object = nullptr;
    const UIRect* rect = nullptr;
    int parent = -1;  // index in elements; -1 for the laying-out canvas's own object
  };
  enum class Kind : std::uint8_t { Image, Text, Other };
  struct Drawn {
    Graphic* graphic = nullptr;
    std::size_t element = 0;  // index in elements
    Kind kind = Kind::Other;
  };
  struct Layer {
    Canvas* canvas = nullptr;
    Canvas* layoutCanvas = nullptr;
    std::vector<Element> elements;
    std::vector<Drawn> graphics;
  };
  void buildLayer(Layer& layer) const;
  // The layers in hierarchy order, rebuilt when the hierarchy has changed since the last query.
  [[nodiscard]] const std::vector<Layer>& layers() const;
  // Lays out a layer's elements on the area of its laying-out canvas as screenRectOf would, but
  // each element once, when first asked for after startLayout.
  void startLayout(const Layer& layer) const;
  [[nodiscard]] const LayoutLevel& levelOf(const Layer& layer, const Rect& base, std::size_t element) const;
  // The layers topmost first, rebuilt when the hierarchy has changed since the last query.
  [[nodiscard]] const std::vector<const Layer*>& layersFromTop() const;
  // Calls hit(graphic) for each graphic under the point, topmost first, until it returns false.
  template <class Hit>
  void forEachHit(Vec2 screen, Hit hit) const;
  [[nodiscard]] Sample sample() const;
  void beginPress(const Sample& s);
  void endPress(const Sample& s);
  void cancelPress();

  Engine& engine_;
  Ref<Selectable> pressed_;
  Ref<Selectable> hovered_;
  Ref<InputField> focused_;
  bool pressing_ = false;
  int pressFinger_ = -1;  // -1: the mouse
  bool pressOnUI_ = false;
  Vec2 lastPos_{0};
  std::vector<int> prevFingers_;  // the fingers down in the previous frame
  bool mouseSeen_ = false;        // a mouse that never moved or clicked is taken as absent
  Vec2 lastMouse_{0};
  std::uint64_t groupVersion_ = 1;
  mutable std::vector<Layer> layers_;  // in hierarchy order
  mutable std::vector<const Layer*> layersFromTop_;
  mutable std::uint64_t layersVersion_ = 0;
  mutable std::vector<LayoutLevel> levels_;  // of one layer's elements, during a query
  mutable std::vector<char> laidOut_;
  mutable std::vector<const Layer*> drawOrder_;
};

}  // namespace dolvik
