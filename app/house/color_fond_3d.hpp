#pragma once
// The background of the 3D view, held by the view-mode controller: white, black, grey, or one
// of two skies, on the 3D camera and the cameras that follow it.

#include <memory>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Camera;
class Material;
}  // namespace dolvik

namespace dolvik::app {

class ColorFond3D : public Component {
 public:
  Ref<Camera> cam3D;
  std::vector<Ref<Camera>> camAnim;
  std::shared_ptr<Material> skybox01;
  std::shared_ptr<Material> skybox02;

  void FondBlanc();
  void FondNoir();
  void FondGris();
  void FondCiel();
  void FondMountain();

  static void reflect(TypeBuilder<ColorFond3D>& t);

 private:
  void solid(const Color& c);
  void sky(const std::shared_ptr<Material>& material);
  template <class F>
  void forEachCamera(F&& f) const;
};

}  // namespace dolvik::app
