/*
 * Ties lights and reflection probes to the engine's Graphics: enabling a component adds it to the
 * render model's lists and disabling it takes it out again. Probe captures are handed to Graphics
 * as well, and the reflect functions publish the members under the names that data and scripts
 * use.
 */
#include "platform/render/light.hpp"

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

void Light::onEnable() { engine().graphics().addLight(*this); }
void Light::onDisable() { engine().graphics().removeLight(*this); }

void Light::reflect(TypeBuilder<Light>& t) {
  t.field("type", &Light::type)
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range)
      .field("spotAngle", &Light::spotAngle)
      .field("cullingMask", &Light::cullingMask)
      .field("shadows", &Light::shadows);
}

// Baked and Realtime share the captured cubemap, so the result is null until that is set; a custom
// probe without customBakedTexture also gives null.
std::shared_ptr<Cubemap> ReflectionProbe::texture() const {
  return mode == ReflectionProbeMode::Custom ? customBakedTexture : captured;
}

bool ReflectionProbe::renderProbe() { return engine().graphics().renderProbe(*this); }

void ReflectionProbe::onEnable() { engine().graphics().addProbe(*this); }
void ReflectionProbe::onDisable() { engine().graphics().removeProbe(*this); }

// The texture property is worked out from mode on each read, so it has no setter.
void ReflectionProbe::reflect(TypeBuilder<ReflectionProbe>& t) {
  t.field("mode", &ReflectionProbe::mode)
      .field("intensity", &ReflectionProbe::intensity)
      .field("customBakedTexture", &ReflectionProbe::customBakedTexture)
      .field("resolution", &ReflectionProbe::resolution)
      .field("size", &ReflectionProbe::size)
      .readOnly("renders", &ReflectionProbe::renders)
      .property("texture", &ReflectionProbe::texture)
      .op("RenderProbe", &ReflectionProbe::renderProbe);
}

}  // namespace dolvik
