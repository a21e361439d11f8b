/*
 * Feeds camera pictures to the scene: it turns a photo to suit how the device is held, shows the
 * live camera image on several renderers, and builds the reflections. The live image is fetched
 * anew on each update while updateScript is set, and the same texture goes to all the renderers.
 * Reflections are refreshed only on request, either through a probe or by rendering a cubemap that
 * becomes the scene's custom reflection.
 */
#include "app/staging/camera_image_helpers.hpp"

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/light.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking.hpp"
#include "platform/services/tracking_components.hpp"

namespace dolvik::app {

namespace {
// Seconds between rendering the cubemap and putting it to use.
constexpr double kSkyDelay = 0.2;

// Does nothing if the renderer is unset or has no material.
void showImage(const Ref<Renderer>& r, const std::shared_ptr<Texture>& image) {
  if (Renderer* renderer = r.get()) {
    if (auto m = renderer->material()) m->setMainTexture(image);
  }
}
}  // namespace

// ---------------------------------------------------------------- RotateImage

void RotateImage::update() {
  SceneObject* image = imagePHoto.get();
  if (!image) return;
  // Both portrait positions share one angle and both landscape positions another, so turning the
  // device half round does not move the image. The angles are absolute, so repeating this on every
  // update adds no rotation.
  switch (engine().input().deviceOrientation()) {
    case DeviceOrientation::Portrait:
    case DeviceOrientation::PortraitUpsideDown:
      image->setLocalEulerAngles(Vec3(0));
      break;
    case DeviceOrientation::LandscapeLeft:
    case DeviceOrientation::LandscapeRight:
      image->setLocalEulerAngles(Vec3(0, 0, -90));
      break;
    default:  // flat or undetermined: the image stays as it was
      break;
  }
}

void RotateImage::reflect(TypeBuilder<RotateImage>& t) { t.field("imagePHoto", &RotateImage::imagePHoto); }

// ---------------------------------------------------------------- GetVideoAR

void GetVideoAR::start() {
  // A placeholder of kTextureSize by kTextureSize, which FigerImage replaces with the background's
  // texture.
  tex = std::make_shared<Texture>(kTextureSize, kTextureSize, TextureFormat::RGBA32, true);
  if (Camera* c = cam360.get()) c->allowHDR = true;
}

void GetVideoAR::update() {
  if (!updateScript) return;
  // The live image, when the platform has a camera at all.
  auto* sdk = optionalService<TrackingSdk>(engine());
  if (!sdk) return;
  const std::shared_ptr<Texture> image = sdk->camera().image();
  showImage(raw, image);
  showImage(sphere, image);
  showImage(sphere2, image);
}

// Without a background, tex keeps what it held.
void GetVideoAR::FigerImage() {
  if (const CameraImageBackground* b = background.get()) tex = b->texture();
}

void GetVideoAR::TakeReflection() {
  if (ReflectionProbe* p = reflectProb.get()) p->renderProbe();
}

// The order matters: the faces are rendered into cube first, and only after the 0.2 second wait
// does cube become the custom reflection. Without cam360 nothing is rendered, but cube is still
// assigned with whatever it holds.
Task GetVideoAR::UpdateSky() {
  if (Camera* c = cam360.get()) c->renderToCubemap(cube, kSkyFaces);
  co_await wait(kSkyDelay);
  engine().graphics().settings().customReflection = cube;
}

void GetVideoAR::reflect(TypeBuilder<GetVideoAR>& t) {
  using C = GetVideoAR;
  t.field("sphere", &C::sphere)
      .field("sphere2", &C::sphere2)
      .field("background", &C::background)
      .field("raw", &C::raw)
      .field("cube", &C::cube)
      .field("reflectProb", &C::reflectProb)
      .field("cam360", &C::cam360)
      .field("tex", &C::tex)
      .field("updateScript", &C::updateScript)
      .op("FigerImage", &C::FigerImage)
      .op("TakeReflection", &C::TakeReflection)
      .op("UpdateSky", &C::UpdateSky);
}

}  // namespace dolvik::app
