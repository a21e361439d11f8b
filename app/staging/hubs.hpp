#pragma once
// What the other subsystems ask of the view-mode controller of the main scene, each through
// the few operations it needs rather than the controller itself. The controller implements
// them all; each lookup is null when no controller is live (another scene, or its scene was
// unloaded), and every caller then leaves out what the controller would have done.
//
//   if (CatalogueHub* hub = catalogueHub(engine()); hub && hub->viewMode() == ViewMode::camPhoto) {
//     hub->UpdateCameraMode();
//   }

#include "app/staging/view_mode.hpp"
#include "platform/core/math.hpp"

namespace dolvik {
class Engine;
class OrbitController;
class SceneObject;
}  // namespace dolvik

namespace dolvik::app {

// The catalogue's side: the browser, the product loader and the model resolver.
class CatalogueHub {
 public:
  [[nodiscard]] virtual const ViewModeName& viewMode() const = 0;
  // The scene's setting that a resolved model goes back to its fixed placement.
  [[nodiscard]] virtual bool scanning() const = 0;
  // The orbit controller of the 3D view.
  [[nodiscard]] virtual OrbitController* orbitCamera() const = 0;
  // The local scale of the last placed model, kept across model replacements.
  [[nodiscard]] virtual Vec3 placedModelScale() const = 0;
  virtual void keepPlacedModelScale(Vec3 scale) = 0;

  virtual void UpdateCameraMode() = 0;
  virtual void SlideActive(bool active) = 0;
  virtual void ResetWorldPos() = 0;

 protected:
  ~CatalogueHub() = default;
};

// The photo side: the profile panel and the mode banner.
class PhotoHub {
 public:
  [[nodiscard]] virtual const ViewModeName& viewMode() const = 0;
  // The scene object of the marker-view (AR) camera; null when the scene has none.
  [[nodiscard]] virtual SceneObject* arCameraObject() const = 0;
  virtual void SlideActive(bool active) = 0;

 protected:
  ~PhotoHub() = default;
};

[[nodiscard]] CatalogueHub* catalogueHub(Engine& engine);
[[nodiscard]] PhotoHub* photoHub(Engine& engine);

}  // namespace dolvik::app
