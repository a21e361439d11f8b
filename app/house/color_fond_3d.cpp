#include "app/house/color_fond_3d.hpp"

#include "app/shell/preference_keys.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/material.hpp"

namespace dolvik::app {

template <class F>
void ColorFond3D::forEachCamera(F&& f) const {
  if (Camera* c = cam3D.get()) f(*c);
  for (const auto& ref : camAnim) {
    if (Camera* c = ref.get()) f(*c);
  }
}

void ColorFond3D::solid(const Color& colour) {
  forEachCamera([&](Camera& c) {
    c.clearFlags = ClearFlags::Solid;
    c.backgroundColor = colour;
  });
}

void ColorFond3D::sky(const std::shared_ptr<Material>& material) {
  forEachCamera([](Camera& c) { c.clearFlags = ClearFlags::Sky; });
  engine().graphics().settings().skybox = material;
}

void ColorFond3D::FondBlanc() {
  prefs(engine()).setString(keys::fond, "blanc");
  solid(Color{1, 1, 1, 1});
}

void ColorFond3D::FondNoir() {
  prefs(engine()).setString(keys::fond, "noir");
  solid(Color{0, 0, 0, 1});
}

void ColorFond3D::FondGris() { solid(Color{0.5f, 0.5f, 0.5f, 1}); }

void ColorFond3D::FondCiel() {
  prefs(engine()).setString(keys::fond, "ciel");
  sky(skybox01);
}

void ColorFond3D::FondMountain() {
  prefs(engine()).setString(keys::fond, "mountain");
  sky(skybox02);
}

void ColorFond3D::reflect(TypeBuilder<ColorFond3D>& t) {
  using C = ColorFond3D;
  t.field("cam3D", &C::cam3D)
      .field("camAnim", &C::camAnim)
      .field("skybox01", &C::skybox01)
      .field("skybox02", &C::skybox02)
      .op("FondBlanc", &C::FondBlanc)
      .op("FondNoir", &C::FondNoir)
      .op("FondGris", &C::FondGris)
      .op("FondCiel", &C::FondCiel)
      .op("FondMountain", &C::FondMountain);
}

}  // namespace dolvik::app
