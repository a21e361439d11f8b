/*
 * Implements the behaviour of the on-screen controls: tinted graphics, buttons, grouped toggles,
 * sliders and text fields. A Selectable works out its state on demand from its own flags, its
 * group and the UISystem's pressed and hovered controls, and lateUpdate writes the matching colour
 * as a tint that displayedColor multiplies in. Toggle and Slider funnel changes through set, which
 * applies the rules and stores the result before listeners are called. Which text field has focus
 * is held by the UISystem, not by the field.
 */
#include "platform/ui/ui_components.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/ui/ui_system.hpp"

namespace dolvik {

// ---- graphics ----

Color Graphic::displayedColor() const {
  const float fade = groupState().alpha;
  // The group's fade touches alpha only: a colour alpha of 1, a tint alpha of 0.5 and a fade of
  // 0.5 show as 0.25.
  return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * fade};
}

void Image::setFillAmount(float f) {
  // std::clamp would let a NaN through, as its comparisons all fail, so the old amount is kept
  // instead.
  if (std::isnan(f)) return;
  fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

// ---- Selectable ----

bool Selectable::isInteractable() const {
  return interactable && isActiveAndEnabled() && groupState_.of(object()).interactable;
}

// The order of the tests is the priority: a disabled control shows as Disabled even while held,
// and a held one as Pressed even while the pointer is over it.
SelectionState Selectable::state() const {
  if (!isInteractable()) return SelectionState::Disabled;
  UISystem& ui = engine().ui();
  if (ui.pressed() == this) return SelectionState::Pressed;
  if (ui.hovered() == this) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::stateColor() const {
  switch (state()) {
    case SelectionState::Highlighted:
      return colors.highlightedColor;
    case SelectionState::Pressed:
      return colors.pressedColor;
    case SelectionState::Disabled:
      return colors.disabledColor;
    default:
      return colors.normalColor;
  }
}

Graphic* Selectable::graphic() const {
  if (Graphic* g = targetGraphic.get()) return g;
  // An explicit targetGraphic wins. Otherwise the lookup is repeated only when the engine's
  // structure version has moved on; a null result is remembered as well, so a control without a
  // graphic does not search every frame.
  const std::uint64_t version = engine().structureVersion();
  if (ownGraphicVersion_ != version) {
    ownGraphic_ = getComponent<Graphic>();
    ownGraphicVersion_ = version;
  }
  return ownGraphic_;
}

void Selectable::lateUpdate() {
  if (Graphic* g = graphic()) g->tint = stateColor();
}

void Selectable::onDisable() {
  // Written directly instead of through stateColor, whose answer depends on whether this component
  // is enabled.
  if (Graphic* g = graphic()) g->tint = colors.normalColor;
}

// ---- Button ----

void Button::press() {
  if (!isInteractable()) return;
  onClick.invoke(engine());
}

// ---- Toggle ----

std::vector<Toggle*> ToggleGroup::toggles() const {
  // The group keeps no list of members; each toggle names its group, so every call searches the
  // engine's toggles and leaves out inactive ones.
  std::vector<Toggle*> out;
  for (Toggle* t : engine().findObjectsOfType<Toggle>()) {
    if (t->group.get() == this && t->isActiveAndEnabled()) out.push_back(t);
  }
  return out;
}

bool ToggleGroup::anyTogglesOn() const {
  auto all = toggles();
  return std::any_of(all.begin(), all.end(), [](const Toggle* t) { return t->isOn(); });
}

void ToggleGroup::setAllTogglesOff() {
  const bool saved = allowSwitchOff;
  // Without this, set would refuse to turn off the last toggle that is on. The caller's setting is
  // put back afterwards.
  allowSwitchOff = true;
  for (Toggle* t : toggles()) t->setIsOn(false);
  allowSwitchOff = saved;
}

void Toggle::set(bool on, bool notify) {
  if (on == isOn_) return;
  ToggleGroup* g = group.get();
  // Group rules bind only while both the group and this toggle are active; otherwise the toggle
  // changes on its own.
  const bool grouped = g && g->isActiveAndEnabled() && isActiveAndEnabled();
  if (grouped && !on && !g->allowSwitchOff) {
    auto all = g->toggles();
    const bool othersOn = std::any_of(all.begin(), all.end(), [&](const Toggle* t) { return t != this && t->isOn_; });
    if (!othersOn) return;  // the group keeps one on
  }
  // Must be stored before the others are switched off. With A on and B being set, A's own
  // set(false) looks for another toggle that is on and finds B; in the reverse order A would
  // refuse and both would end up on. A's listeners therefore hear of the change before B's.
  isOn_ = on;
  if (grouped && on) {
    for (Toggle* other : g->toggles()) {
      if (other != this && other->isOn_) other->set(false, notify);
    }
  }
  if (notify) onValueChanged.invoke(engine(), isOn_);
}

// ---- Slider ----

float Slider::clampValue(float v) const {
  // The bounds may be given in reverse, and std::clamp requires lo <= hi.
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  float c = std::clamp(v, lo, hi);
  if (whole_) {
    float r = std::round(c);
    // Rounding can leave the range: with 0 to 3.6, a value of 3.6 rounds to 4 and is brought back
    // to 3. With 0.2 to 0.8, 0.6 rounds to 1, then floors to 0, then ceils to 1, which is still
    // outside, so 0.6 stays.
    if (r > hi) r = std::floor(hi);
    if (r < lo) r = std::ceil(lo);
    if (r >= lo && r <= hi) c = r;  // no whole number in the range: stay clamped
  }
  return c;
}

void Slider::set(float v, bool notify) {
  if (std::isnan(v)) return;
  const float c = clampValue(v);
  // The visuals are refreshed even for an unchanged value, because setBounds may have moved the
  // range around it. Listeners are not called.
  if (c == value_) {
    updateVisuals();
    return;
  }
  value_ = c;
  updateVisuals();
  if (notify) onValueChanged.invoke(engine(), value_);
}

// Passes the current value through set again so it fits the new range: lowering the maximum from
// 10 to 5 with the value at 8 gives 5 and, with notify, one call to the listeners.
void Slider::setBounds(float lo, float hi, bool whole, bool notify) {
  if (std::isnan(lo) || std::isnan(hi)) return;
  min_ = lo;
  max_ = hi;
  whole_ = whole;
  set(value_, notify);
}

void Slider::setMinValue(float v) {
  if (v != min_) setBounds(v, max_, whole_, true);
}

void Slider::setMaxValue(float v) {
  if (v != max_) setBounds(min_, v, whole_, true);
}

void Slider::setWholeNumbers(bool w) {
  if (w != whole_) setBounds(min_, max_, w, true);
}

float Slider::normalizedValue() const {
  const float range = max_ - min_;
  if (std::fabs(range) < 1e-6f) return 0.0f;
  // The signed range makes reversed bounds work: from 10 to 0, a value of 7.5 gives -2.5 / -10 =
  // 0.25.
  return std::clamp((value_ - min_) / range, 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float t) {
  if (std::isnan(t)) return;
  setValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

// Without a screen rect or with no extent the value stays as it is. For a rect at x = 100, 200
// wide, a pointer at 150 gives 0.25 left to right and 0.75 right to left; positions beyond the
// edges are clamped by setNormalizedValue.
void Slider::setFromPointer(Vec2 screen) {
  std::optional<Rect> r = screenRectOf(object());
  if (!r) return;
  const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
  const float extent = horizontal ? r->width : r->height;
  if (extent <= 0) return;
  float t = horizontal ? (screen.x - r->x) / extent : (screen.y - r->y) / extent;
  if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1.0f - t;
  setNormalizedValue(t);
}

// Only the sliding axis changes; the other keeps anchors 0 to 1. At t = 0.25 the fill spans 0 to
// 0.25 and the handle sits at 0.25; reversed, the fill spans 0.75 to 1 and the handle sits at
// 0.75.
void Slider::updateVisuals() {
  const int axis = (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
  const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  const float t = normalizedValue();
  if (UIRect* fill = fillRect.get()) {
    Vec2 lo(0), hi(1);
    if (reverse) {
      lo[axis] = 1.0f - t;
    } else {
      hi[axis] = t;
    }
    fill->anchorMin = lo;
    fill->anchorMax = hi;
  }
  if (UIRect* handle = handleRect.get()) {
    Vec2 lo(0), hi(1);
    lo[axis] = hi[axis] = reverse ? 1.0f - t : t;
    handle->anchorMin = lo;
    handle->anchorMax = hi;
  }
}

void Slider::lateUpdate() {
  Selectable::lateUpdate();
  updateVisuals();  // the direction or the bounds may have been changed directly
}

// ---- InputField ----

void InputField::setText(std::string t) {
  // Equal text ends here, so a listener that sets the same text again does not start another round
  // of calls.
  if (t == text_) return;
  text_ = std::move(t);
  updateDisplay();
  onValueChanged.invoke(engine(), text_);
}

std::string InputField::displayText() const {
  if (contentType != InputContentType::Password) return text_;
  // One mask per character, not per byte: UTF-8 continuation bytes are 10xxxxxx.
  std::size_t characters = 0;
  // An "é" is the bytes C3 A9: C3 is counted, A9 masks to 0x80 and is not, so one mask is shown.
  for (unsigned char c : text_) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  return std::string(characters, '*');
}

void InputField::updateDisplay() {
  if (Text* shown = textComponent.get()) shown->text = displayText();
}

bool InputField::isFocused() const { return engine().ui().focusedField() == this; }

void InputField::activate() {
  if (!isInteractable() || isFocused()) return;
  engine().ui().setFocusedField(this);
}

void InputField::endEdit() {
  // Focus is dropped before the listeners run, so one that calls activate again keeps the focus it
  // gains.
  if (isFocused()) engine().ui().setFocusedField(nullptr);
  const std::string t = text_;  // a listener may change the text
  onEndEdit.invoke(engine(), t);
}

void InputField::onDisable() {
  Selectable::onDisable();
  // Quietly: the objects its calls reach may be going away with it.
  if (isFocused()) engine().ui().setFocusedField(nullptr);
}

}  // namespace dolvik
