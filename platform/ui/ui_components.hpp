#pragma once
// Interface components: graphics (Text, Image) and the controls built on Selectable (Button,
// Toggle, Slider, InputField). The pointer reaches them through UISystem.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/render/texture.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/ui_event.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik {

// Anything drawn on a canvas. Only graphics are hit by the pointer.
class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;  // false: the pointer goes through it
  // Set by the selectable that shows its state on this graphic; white otherwise.
  Color tint = Color::white();

  // Its colour times the tint, its alpha faded by the canvas groups above.
  [[nodiscard]] Color displayedColor() const;
  [[nodiscard]] std::optional<Rect> screenRect() const { return screenRectOf(object()); }
  [[nodiscard]] const GroupState& groupState() const { return groupState_.of(object()); }

  static void reflect(TypeBuilder<Graphic>& t);

 private:
  GroupStateCache groupState_;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

template <>
struct EnumNames<TextAnchor> {
  static constexpr std::array<std::string_view, 9> names{"upperLeft",  "upperCenter",  "upperRight",
                                                         "middleLeft", "middleCenter", "middleRight",
                                                         "lowerLeft",  "lowerCenter",  "lowerRight"};
};

class Text : public Graphic {
 public:
  Text() { color = {0.196f, 0.196f, 0.196f, 1.0f}; }
  std::string text;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;

  static void reflect(TypeBuilder<Text>& t);
};

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;

  [[nodiscard]] float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f);  // clamped to [0, 1]; not-a-number is ignored

  static void reflect(TypeBuilder<Image>& t);

 private:
  float fillAmount_ = 1.0f;
};

// The tints a selectable shows on its graphic, by state.
struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  static void reflect(TypeBuilder<ColorBlock>& t);
};

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

template <>
struct EnumNames<SelectionState> {
  static constexpr std::array<std::string_view, 4> names{"normal", "highlighted", "pressed", "disabled"};
};

// Base of the controls: the interactable flag and the state tint.
class Selectable : public Component {
 public:
  bool interactable = true;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;  // empty: the graphic on the same object

  // Reacts to the pointer: active and enabled, interactable, and under no group that forbids it.
  [[nodiscard]] bool isInteractable() const;
  // Disabled, else pressed while the pointer that pressed it is held, else highlighted while
  // a mouse hovers it, else normal.
  [[nodiscard]] SelectionState state() const;
  [[nodiscard]] Color stateColor() const;
  [[nodiscard]] Graphic* graphic() const;

  void lateUpdate() override;
  void onDisable() override;

  // Called by the UI system, only while interactable: a press on it, the pressing pointer
  // moving, and a release over it after a press on it.
  virtual void pointerDown(Vec2 /*screen*/) {}
  virtual void pointerDrag(Vec2 /*screen*/) {}
  virtual void pointerClick() {}

  static void reflect(TypeBuilder<Selectable>& t);

 private:
  GroupStateCache groupState_;
  // The graphic on its own object, found again when the hierarchy changes.
  mutable Graphic* ownGraphic_ = nullptr;
  mutable std::uint64_t ownGraphicVersion_ = 0;
};

class Button : public Selectable {
 public:
  EventList onClick;

  // Runs onClick, when interactable.
  void press();
  void pointerClick() override { press(); }

  static void reflect(TypeBuilder<Button>& t);
};

class Toggle;

// Keeps at most one of its toggles on; without allowSwitchOff, the one that is on stays on
// until another is turned on.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  // The toggles of this group on active objects.
  [[nodiscard]] std::vector<Toggle*> toggles() const;
  [[nodiscard]] bool anyTogglesOn() const;
  void setAllTogglesOff();  // allowed whatever allowSwitchOff says; each toggle reports it

  static void reflect(TypeBuilder<ToggleGroup>& t);
};

class Toggle : public Selectable {
 public:
  UIEvent<bool> onValueChanged;
  Ref<ToggleGroup> group;

  [[nodiscard]] bool isOn() const { return isOn_; }
  // Reports a change through onValueChanged; within a group, turning one on turns the others off.
  void setIsOn(bool on) { set(on, true); }
  void setIsOnWithoutNotify(bool on) { set(on, false); }
  void pointerClick() override { setIsOn(!isOn_); }

  static void reflect(TypeBuilder<Toggle>& t);

 private:
  friend class ToggleGroup;
  void set(bool on, bool notify);
  bool isOn_ = false;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

template <>
struct EnumNames<SliderDirection> {
  static constexpr std::array<std::string_view, 4> names{"leftToRight", "rightToLeft", "bottomToTop", "topToBottom"};
};

// A value in [minValue, maxValue], set by pressing and dragging along the slider's rectangle.
class Slider : public Selectable {
 public:
  UIEvent<float> onValueChanged;
  SliderDirection direction = SliderDirection::LeftToRight;
  // Optional: the fill is stretched to the value, the handle placed at it (through anchors).
  Ref<UIRect> fillRect;
  Ref<UIRect> handleRect;

  [[nodiscard]] float value() const { return value_; }
  // Clamped (and rounded with wholeNumbers); reports a change through onValueChanged.
  void setValue(float v) { set(v, true); }
  void setValueWithoutNotify(float v) { set(v, false); }
  [[nodiscard]] float minValue() const { return min_; }
  void setMinValue(float v);  // the value is clamped again, and the change reported
  [[nodiscard]] float maxValue() const { return max_; }
  void setMaxValue(float v);
  [[nodiscard]] bool wholeNumbers() const { return whole_; }
  void setWholeNumbers(bool w);
  // The value as a fraction of the range; 0 when the range is empty.
  [[nodiscard]] float normalizedValue() const;
  void setNormalizedValue(float t);

  void pointerDown(Vec2 screen) override { setFromPointer(screen); }
  void pointerDrag(Vec2 screen) override { setFromPointer(screen); }
  void lateUpdate() override;

  static void reflect(TypeBuilder<Slider>& t);

 private:
  void set(float v, bool notify);
  void setBounds(float lo, float hi, bool whole, bool notify);
  [[nodiscard]] float clampValue(float v) const;
  void setFromPointer(Vec2 screen);
  void updateVisuals();

  float value_ = 0.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  bool whole_ = false;
};

// A line of text the user edits. A tap focuses it; a press anywhere else, or EndEdit(), ends
// the edit and reports it through onEndEdit. Disabling it drops the focus without a report.
// What an input field's text shows: the text itself, or one mask character per character so
// that a password is never on screen.
enum class InputContentType { Standard, Password };

template <>
struct EnumNames<InputContentType> {
  static constexpr std::array<std::string_view, 2> names{"standard", "password"};
};

class InputField : public Selectable {
 public:
  UIEvent<std::string> onValueChanged;
  UIEvent<std::string> onEndEdit;
  Ref<Text> textComponent;  // where the field shows its text; none: it shows nothing
  InputContentType contentType = InputContentType::Standard;

  [[nodiscard]] const std::string& text() const { return text_; }
  void setText(std::string t);  // reports a change through onValueChanged
  void setTextWithoutNotify(std::string t) {
    text_ = std::move(t);
    updateDisplay();
  }
  // The text as the field shows it.
  [[nodiscard]] std::string displayText() const;
  [[nodiscard]] bool isFocused() const;
  void activate();  // takes the focus, ending any other field's edit
  void endEdit();   // drops the focus and runs onEndEdit with the text
  void pointerClick() override { activate(); }
  void onDisable() override;
  void awake() override { updateDisplay(); }

  static void reflect(TypeBuilder<InputField>& t);

 private:
  void updateDisplay();
  std::string text_;
};

}  // namespace dolvik
