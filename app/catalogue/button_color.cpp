/*
 * Applies colour variants and finishes by writing into one shared material, matFonte, instead of
 * giving the models another one. The button methods first set which buttons show, then make sure
 * matList has an entry, then copy entry 0 onto the body. The Color32 conversions at the top check
 * colours that come from values or JSON before they reach the body.
 */
#include "app/catalogue/button_color.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/ui_components.hpp"

namespace dolvik {

namespace {

// The range test is negated so that NaN, which fails every comparison, is refused too. 255 passes;
// 127.5 and 256 throw.
std::uint8_t channel(double v) {
  if (!(v >= 0 && v <= 255) || std::floor(v) != v) {
    throw ValueError("a colour channel of 8 bits is a whole number from 0 to 255, found " + formatNumber(v));
  }
  return static_cast<std::uint8_t>(v);
}

}  // namespace

void TypeTraits<app::Color32>::fromValue(const Value& v, app::Color32& out, const TypeRegistry&) {
  // Three components are enough: alpha is then 255, opaque. A bad channel throws before out is
  // assigned.
  if (v.kind() != Value::Kind::Vector || v.size() < 3) detail::conversionError("(r, g, b) or (r, g, b, a)", v);
  out = {channel(v.component(0)), channel(v.component(1)), channel(v.component(2)),
         v.size() > 3 ? channel(v.component(3)) : std::uint8_t{255}};
}

void TypeTraits<app::Color32>::fromJson(const Json& j, app::Color32& out, LoadContext&) {
  // The upper bound keeps the loop below inside the four elements of c; with three numbers, c[3]
  // keeps its 255.
  if (!j.is_array() || j.size() < 3 || j.size() > 4) detail::jsonError("[r, g, b] or [r, g, b, a]", j);
  std::array<std::uint8_t, 4> c{0, 0, 0, 255};
  for (std::size_t i = 0; i < j.size(); ++i) c[i] = channel(detail::jsonNumber(j[i], "a number"));
  out = {c[0], c[1], c[2], c[3]};
}

}  // namespace dolvik

namespace dolvik::app {

void ButtonColor::hideButtons() {
  for (const auto& b : buttonColor) {
    if (SceneObject* o = b.get()) o->setActive(false);
  }
}

void ButtonColor::blackWhenNoVariant() {
  // Gives MatButton0 something to copy. The black entry stays in matList until the list is
  // replaced.
  if (matList.empty()) matList = {matFonteNoir};
}

// Hides all buttons first, since the previous model may have had more variants. The count is
// clamped to the buttons that exist: with 11 buttons, 14 shows 11 and -1 shows none.
void ButtonColor::UpdateShowButton(int numberColor) {
  hideButtons();
  const auto shown = static_cast<std::size_t>(std::clamp(numberColor, 0, static_cast<int>(buttonColor.size())));
  for (std::size_t i = 0; i < shown; ++i) {
    if (SceneObject* o = buttonColor[i].get()) o->setActive(true);
  }
  blackWhenNoVariant();
  MatButton0();
}

void ButtonColor::UpdateButtonColor(int /*numberColor*/) { hideButtons(); }

// Differs from UpdateButtonColor in that the body is also reset, to variant 0 or to black.
void ButtonColor::HideAllButton() {
  hideButtons();
  blackWhenNoVariant();
  MatButton0();
}

void ButtonColor::MatButton(int i) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (!matFonte || i < 0 || static_cast<std::size_t>(i) >= matList.size()) return;
  if (const Material* variant = matList[static_cast<std::size_t>(i)].get()) matFonte->copyPropertiesFrom(*variant);
}

void ButtonColor::ChangeMaterial(std::shared_ptr<Material> mat) {
  if (!matFonte || !mat) return;
  // Only these three floats and the tiling are copied; copyPropertiesFrom would also replace the
  // colour.
  for (const char* p : {"_Metallic", "_Glossiness", "_BumpScale"}) matFonte->setFloat(p, mat->getFloat(p));
  matFonte->setMainTextureScale(mat->mainTextureScale());
}

void ButtonColor::ChangetColotMat(Image* imageColor) {
  if (matFonte && imageColor) matFonte->color = imageColor->color;
}

void ButtonColor::ChangetColotMatLoad(Color32 color32) {
  if (matFonte) matFonte->color = color32.toColor();
}

void ButtonColor::reflect(TypeBuilder<ButtonColor>& t) {
  using B = ButtonColor;
  t.field("buttonColor", &B::buttonColor)
      .field("color", &B::color)
      .field("matFonte", &B::matFonte)
      .field("matFonteNoir", &B::matFonteNoir)
      .field("matList", &B::matList)
      .op("UpdateShowButton", &B::UpdateShowButton)
      .op("UpdateButtonColor", &B::UpdateButtonColor)
      .op("HideAllButton", &B::HideAllButton)
      .op("MatButton0", &B::MatButton0)
      .op("MatButton1", &B::MatButton1)
      .op("MatButton2", &B::MatButton2)
      .op("MatButton3", &B::MatButton3)
      .op("MatButton4", &B::MatButton4)
      .op("MatButton5", &B::MatButton5)
      .op("MatButton6", &B::MatButton6)
      .op("MatButton7", &B::MatButton7)
      .op("MatButton8", &B::MatButton8)
      .op("MatButton9", &B::MatButton9)
      .op("MatButton10", &B::MatButton10)
      .op("ChangeMaterial", &B::ChangeMaterial)
      .op("ChangetColotMat", &B::ChangetColotMat)
      .op("ChangetColotMatLoad", &B::ChangetColotMatLoad);
}

}  // namespace dolvik::app
