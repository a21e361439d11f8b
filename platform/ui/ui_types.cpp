// Reflection of the interface components.

#include <functional>
#include <string>

#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik {

namespace {

// Scene data assigns the last registered property through this setter instead: loading a
// control must not report changes to objects that are not running yet.
template <class M, class T, class F>
void loadWithout(TypeBuilder<T>& t, F quiet) {
  // Call it directly after the property it is for: it changes whichever field was registered last.
  // M has to be named by the caller, as it cannot be deduced. The value starts as M{} and is read
  // through TypeTraits, and std::invoke lets quiet be either a member function or a lambda taking
  // the object first.
  t.info().fields.back().load = [quiet](void* self, const Json& j, LoadContext& ctx) {
    M v{};
    TypeTraits<M>::fromJson(j, v, ctx);
    std::invoke(quiet, *static_cast<T*>(self), std::move(v));
  };
}

}  // namespace

void Canvas::reflect(TypeBuilder<Canvas>& t) {
  // scaleFactor has a getter and no setter, because it is computed from the canvas; the settings
  // before it are plain fields that can be written directly.
  t.field("renderMode", &Canvas::renderMode)
      .field("worldCamera", &Canvas::worldCamera)
      .field("sortingOrder", &Canvas::sortingOrder)
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .property("scaleFactor", &Canvas::scaleFactor);
}

void CanvasGroup::reflect(TypeBuilder<CanvasGroup>& t) {
  // All three go through setters instead of being exposed as fields, so a write made by reflection
  // takes the same path as one made in code and cached group states can be told of it.
  t.property("alpha", &CanvasGroup::alpha, &CanvasGroup::setAlpha)
      .property("interactable", &CanvasGroup::interactable, &CanvasGroup::setInteractable)
      .property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::setBlocksRaycasts);
}

void UIRect::reflect(TypeBuilder<UIRect>& t) {
  t.field("anchorMin", &UIRect::anchorMin)
      .field("anchorMax", &UIRect::anchorMax)
      .field("pivot", &UIRect::pivot)
      .field("sizeDelta", &UIRect::sizeDelta)
      .property("anchoredPosition", &UIRect::anchoredPosition, &UIRect::setAnchoredPosition)
      .property("screenRect", [](const UIRect& r) { return r.screenRect().value_or(Rect{}); });
}

void Graphic::reflect(TypeBuilder<Graphic>& t) {
  t.field("color", &Graphic::color)
      .field("raycastTarget", &Graphic::raycastTarget)
      .property("tint", [](const Graphic& g) { return g.tint; })
      .property("displayedColor", &Graphic::displayedColor)
      .property("screenRect", [](const Graphic& g) { return g.screenRect().value_or(Rect{}); });
}

void Text::reflect(TypeBuilder<Text>& t) {
  t.base<Graphic>().field("text", &Text::text).field("fontSize", &Text::fontSize).field("alignment", &Text::alignment);
}

void Image::reflect(TypeBuilder<Image>& t) {
  t.base<Graphic>().field("sprite", &Image::sprite).property("fillAmount", &Image::fillAmount, &Image::setFillAmount);
}

void ColorBlock::reflect(TypeBuilder<ColorBlock>& t) {
  t.field("normalColor", &ColorBlock::normalColor)
      .field("highlightedColor", &ColorBlock::highlightedColor)
      .field("pressedColor", &ColorBlock::pressedColor)
      .field("disabledColor", &ColorBlock::disabledColor);
}

void Selectable::reflect(TypeBuilder<Selectable>& t) {
  // Exposes a colour of the block directly on the control, beside the whole block in colors. Both
  // lead to the same storage: writing pressedColor changes colors.pressedColor. The member pointer
  // is captured by value because the accessors outlive this call, while t is captured by reference
  // and used only during it.
  auto colour = [&t](const char* name, Color ColorBlock::*member) {
    t.property(
        name, [member](const Selectable& s) { return s.colors.*member; },
        [member](Selectable& s, Color c) { s.colors.*member = c; });
  };
  t.field("interactable", &Selectable::interactable)
      .field("colors", &Selectable::colors)
      .field("targetGraphic", &Selectable::targetGraphic)
      .property("state", &Selectable::state)
      .property("currentColor", &Selectable::stateColor);
  colour("normalColor", &ColorBlock::normalColor);
  colour("highlightedColor", &ColorBlock::highlightedColor);
  colour("pressedColor", &ColorBlock::pressedColor);
  colour("disabledColor", &ColorBlock::disabledColor);
}

void Button::reflect(TypeBuilder<Button>& t) {
  t.base<Selectable>().readOnly("onClick", &Button::onClick).op("Press", &Button::press);
}

void ToggleGroup::reflect(TypeBuilder<ToggleGroup>& t) {
  t.field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .property("anyTogglesOn", &ToggleGroup::anyTogglesOn)
      .op("SetAllTogglesOff", &ToggleGroup::setAllTogglesOff);
}

void Toggle::reflect(TypeBuilder<Toggle>& t) {
  t.base<Selectable>().property("isOn", &Toggle::isOn, &Toggle::setIsOn);
  // The chain is broken here because isOn must still be the last registered field. Placed after
  // group, this would replace the loader of group instead.
  loadWithout<bool>(t, &Toggle::setIsOnWithoutNotify);
  t.field("group", &Toggle::group)
      .readOnly("onValueChanged", &Toggle::onValueChanged)
      .op("SetIsOnWithoutNotify", &Toggle::setIsOnWithoutNotify);
}

void Slider::reflect(TypeBuilder<Slider>& t) {
  // Each of the four settings is followed at once by its own quiet loader, so the pairs must stay
  // together when properties are added or moved.
  t.base<Selectable>();
  t.property("minValue", &Slider::minValue, &Slider::setMinValue);
  // setBounds takes both bounds and the whole-number flag together, so each loader replaces one
  // and passes the current values of the others. On a slider holding 0 and 1, loading a minValue
  // of 0.5 calls setBounds(0.5, 1, whole_, false); the final false marks the quiet path.
  loadWithout<float>(t, [](Slider& s, float v) { s.setBounds(v, s.max_, s.whole_, false); });
  t.property("maxValue", &Slider::maxValue, &Slider::setMaxValue);
  loadWithout<float>(t, [](Slider& s, float v) { s.setBounds(s.min_, v, s.whole_, false); });
  t.property("wholeNumbers", &Slider::wholeNumbers, &Slider::setWholeNumbers);
  loadWithout<bool>(t, [](Slider& s, bool w) { s.setBounds(s.min_, s.max_, w, false); });
  t.property("value", &Slider::value, &Slider::setValue);
  loadWithout<float>(t, &Slider::setValueWithoutNotify);
  t.property("normalizedValue", &Slider::normalizedValue, &Slider::setNormalizedValue)
      .field("direction", &Slider::direction)
      .field("fillRect", &Slider::fillRect)
      .field("handleRect", &Slider::handleRect)
      .readOnly("onValueChanged", &Slider::onValueChanged)
      .op("SetValueWithoutNotify", &Slider::setValueWithoutNotify);
}

void InputField::reflect(TypeBuilder<InputField>& t) {
  t.base<Selectable>().property("text", &InputField::text, &InputField::setText);
  // Loading text uses the setter without notification, while a write through the property goes to
  // setText. As in Toggle, it has to come before textComponent is registered.
  loadWithout<std::string>(t, &InputField::setTextWithoutNotify);
  t.field("textComponent", &InputField::textComponent)
      .field("contentType", &InputField::contentType)
      .property("displayText", &InputField::displayText)
      .readOnly("onValueChanged", &InputField::onValueChanged)
      .readOnly("onEndEdit", &InputField::onEndEdit)
      .property("isFocused", &InputField::isFocused)
      .op("EndEdit", &InputField::endEdit)
      .op("ActivateInputField", &InputField::activate);
}

void registerUITypes(TypeRegistry& reg) {
  // ColorBlock is a record, not a component: it exists as a value inside Selectable and is never
  // attached to an object by itself. Below, Graphic and Selectable are registered ahead of the
  // types that name them as base; keep a new derived type after its base.
  registerRecord<ColorBlock>(reg, "ColorBlock");
  registerComponent<Canvas>(reg, "Canvas");
  registerComponent<CanvasGroup>(reg, "CanvasGroup");
  registerComponent<UIRect>(reg, "UIRect");
  registerComponent<Graphic>(reg, "Graphic");
  registerComponent<Text>(reg, "Text");
  registerComponent<Image>(reg, "Image");
  registerComponent<Selectable>(reg, "Selectable");
  registerComponent<Button>(reg, "Button");
  registerComponent<ToggleGroup>(reg, "ToggleGroup");
  registerComponent<Toggle>(reg, "Toggle");
  registerComponent<Slider>(reg, "Slider");
  registerComponent<InputField>(reg, "InputField");
}

}  // namespace dolvik
