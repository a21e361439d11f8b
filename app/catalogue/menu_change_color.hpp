#pragma once
// A colour menu: its swatch images recolour the own material of the renderer chosen last, so
// that the other users of its shared material keep their colour.

#include <vector>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Image;
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

class MenuChangeColor : public Component {
 public:
  std::vector<Ref<Image>> imageRaw;  // the swatches beneath the menu, in order, collected at start
  Ref<Renderer> recieveObjectToEdit;

  void start() override;

  void EditRender(Renderer* render);
  // The chosen renderer takes the colour of swatch leveltexture; a swatch the menu does not
  // have changes nothing.
  void ChangeTexture(int leveltexture);

  static void reflect(TypeBuilder<MenuChangeColor>& t);
};

}  // namespace dolvik::app
