/*
 * Copies a swatch's colour to the material of the renderer last given to EditRender.
 * ChangeTexture's number is the swatch's position in the list that start() collects, so it finds
 * nothing before start() has run.
 */
#include "app/catalogue/menu_change_color.hpp"

#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

void MenuChangeColor::start() {
  imageRaw.clear();
  // Hidden pages of swatches keep their numbers: inactive ones count too.
  for (Image* image : object().getComponentsInChildren<Image>(true)) {
    // An Image on the menu object itself is no swatch; counting it would shift the numbers.
    if (&image->object() != &object()) imageRaw.emplace_back(image);
  }
}

void MenuChangeColor::EditRender(Renderer* render) { recieveObjectToEdit = render; }

void MenuChangeColor::ChangeTexture(int leveltexture) {
  Renderer* target = recieveObjectToEdit.get();
  if (!target || leveltexture < 0 || static_cast<std::size_t>(leveltexture) >= imageRaw.size()) return;
  const Image* swatch = imageRaw[static_cast<std::size_t>(leveltexture)].get();
  // A swatch that is gone keeps its slot, so the others keep their numbers.
  if (!swatch) return;
  if (auto own = target->material()) own->color = swatch->color;
}

void MenuChangeColor::reflect(TypeBuilder<MenuChangeColor>& t) {
  t.field("imageRaw", &MenuChangeColor::imageRaw)
      .field("recieveObjectToEdit", &MenuChangeColor::recieveObjectToEdit)
      .op("EditRender", &MenuChangeColor::EditRender)
      .op("ChangeTexture", &MenuChangeColor::ChangeTexture);
}

}  // namespace dolvik::app
