/*
 * Turns hotspot markers towards one shared camera and scales them by distance. The camera lives in
 * the engine's statics, so fixedUpdate has no effect until setCamToFixe has supplied one; from
 * then on each step aims the markers again and hands the same camera to the label canvases.
 */
#include "app/house/hot_spot_look_cam.hpp"

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

void HotSpotLookCam::setCamToFixe(Engine& engine, Camera* cam) { engine.statics().get<Statics>().camToFixe = cam; }

Camera* HotSpotLookCam::camToFixe() const { return engine().statics().get<Statics>().camToFixe.get(); }

void HotSpotLookCam::fixedUpdate() {
  Camera* cam = camToFixe();
  if (!cam) return;
  const Vec3 eye = cam->object().position();
  // The first hotspot sets the scale of all of them; without one there is nothing to scale.
  const SceneObject* first = allHotSpot.empty() ? nullptr : allHotSpot.front().get();
  if (first) size = glm::distance(eye, first->position());
  for (const auto& ref : allHotSpot) {
    SceneObject* spot = ref.get();
    if (!spot) continue;
    spot->lookAt(eye);
    // A first hotspot 4 units away with sizeMultiply 0.5 gives every spot a scale of 2, whatever
    // its own distance.
    spot->setLocalScale(Vec3(size) * sizeMultiply);
  }
  for (const auto& c : canvas) {
    if (Canvas* cv = c.get()) cv->worldCamera = cam;
  }
}

// Despite the name, true shows the labels and false hides them.
void HotSpotLookCam::HideCanvas(bool active) {
  Camera* cam = camToFixe();
  for (const auto& c : canvas) {
    if (Canvas* cv = c.get()) {
      cv->setEnabled(active);
      cv->worldCamera = cam;
    }
  }
}

void HotSpotLookCam::reflect(TypeBuilder<HotSpotLookCam>& t) {
  t.staticField("camToFixe", &Statics::camToFixe)
      .field("allHotSpot", &HotSpotLookCam::allHotSpot)
      .field("canvas", &HotSpotLookCam::canvas)
      .field("size", &HotSpotLookCam::size)
      .field("sizeMultiply", &HotSpotLookCam::sizeMultiply)
      .op("HideCanvas", &HotSpotLookCam::HideCanvas);
}

}  // namespace dolvik::app
