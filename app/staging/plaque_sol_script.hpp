#pragma once
// The floor plates in front of the stove: one of them shown at a time, all drawn with one
// shared material (`matTmp`) that takes the properties of glass, tinted glass or steel, so that
// every plate changes at once.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Material;
}

namespace dolvik::app {

class PlaqueSolScript : public Component {
 public:
  std::vector<Ref<SceneObject>> plaqueSol;
  std::shared_ptr<Material> matTmp;
  std::shared_ptr<Material> matAcier;
  std::shared_ptr<Material> matVerre;
  std::shared_ptr<Material> matVerreTeinte;

  // An index outside the plates changes nothing: no plate is hidden for a plate that does not
  // exist.
  void ShowPlaque(std::int32_t number);
  void HidePlaque();
  void MatVerre();
  void MatVerreTeinte();
  void MatAcier();

  static void reflect(TypeBuilder<PlaqueSolScript>& t);

 private:
  void useMaterial(const std::shared_ptr<Material>& from);
};

}  // namespace dolvik::app
