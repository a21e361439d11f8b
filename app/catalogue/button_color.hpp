#pragma once
// The colour variants of the placed model. Every model draws its body with one shared material,
// the body material; choosing variant i copies variant material i onto it, so that every part
// drawn with it changes at once. ButtonColor holds the variant buttons of the placement screen
// (at most 11) and the finish and colour controls of the body.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Image;
}  // namespace dolvik

namespace dolvik::app {

// A colour of 8 bits a channel, written (r, g, b) or (r, g, b, a) with whole numbers 0 to 255.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  [[nodiscard]] Color toColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

}  // namespace dolvik::app

namespace dolvik {
template <>
struct TypeTraits<app::Color32> {
  static std::string name() { return "color32"; }
  static Value toValue(const app::Color32& c, const TypeRegistry&) { return Vec4(c.r, c.g, c.b, c.a); }
  static void fromValue(const Value& v, app::Color32& out, const TypeRegistry&);
  static void fromJson(const Json& j, app::Color32& out, LoadContext& ctx);
};
}  // namespace dolvik

namespace dolvik::app {

class ButtonColor : public Component {
 public:
  std::vector<Ref<SceneObject>> buttonColor;       // button i applies variant i
  std::vector<Ref<Image>> color;                   // the swatch of each button
  std::shared_ptr<Material> matFonte;              // the body material shared by the placed models
  std::shared_ptr<Material> matFonteNoir;          // the body of a model without variants
  std::vector<std::shared_ptr<Material>> matList;  // the current model's variants

  // The current model has numberColor variants: their buttons, and variant 0 on the body.
  void UpdateShowButton(int numberColor);
  // The model is gone: no variant button, whatever the number.
  void UpdateButtonColor(int numberColor);
  void HideAllButton();

  // Copies every property of variant i onto the body material; a variant the model does not
  // have changes nothing.
  void MatButton(int i);
  void MatButton0() { MatButton(0); }
  void MatButton1() { MatButton(1); }
  void MatButton2() { MatButton(2); }
  void MatButton3() { MatButton(3); }
  void MatButton4() { MatButton(4); }
  void MatButton5() { MatButton(5); }
  void MatButton6() { MatButton(6); }
  void MatButton7() { MatButton(7); }
  void MatButton8() { MatButton(8); }
  void MatButton9() { MatButton(9); }
  void MatButton10() { MatButton(10); }

  // A finish: its metalness, smoothness, bump strength and main texture tiling; the body keeps
  // its colour and textures.
  void ChangeMaterial(std::shared_ptr<Material> mat);
  void ChangetColotMat(Image* imageColor);
  void ChangetColotMatLoad(Color32 color32);

  static void reflect(TypeBuilder<ButtonColor>& t);

 private:
  void hideButtons();
  void blackWhenNoVariant();
};

}  // namespace dolvik::app
