/*
 * Switches plates by index and restyles them through the shared material. Showing a plate first
 * hides the whole list, so the objects' active flags are the only record of which one is up. The
 * three material operations differ only in the preset they hand to one common helper.
 */
#include "app/staging/plaque_sol_script.hpp"

#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"

namespace dolvik::app {

void PlaqueSolScript::ShowPlaque(std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= plaqueSol.size()) return;
  HidePlaque();
  setActiveIfPresent(plaqueSol[static_cast<std::size_t>(number)], true);
}

void PlaqueSolScript::HidePlaque() {
  for (const Ref<SceneObject>& plate : plaqueSol) setActiveIfPresent(plate, false);
}

void PlaqueSolScript::useMaterial(const std::shared_ptr<Material>& from) {
  // Copies the values into matTmp instead of pointing it at the preset, so a renderer holding
  // matTmp keeps its reference. With either material unset, nothing changes.
  if (matTmp && from) matTmp->copyPropertiesFrom(*from);
}

void PlaqueSolScript::MatVerre() { useMaterial(matVerre); }

void PlaqueSolScript::MatVerreTeinte() { useMaterial(matVerreTeinte); }

void PlaqueSolScript::MatAcier() { useMaterial(matAcier); }

void PlaqueSolScript::reflect(TypeBuilder<PlaqueSolScript>& t) {
  using C = PlaqueSolScript;
  t.field("plaqueSol", &C::plaqueSol)
      .field("matTmp", &C::matTmp)
      .field("matAcier", &C::matAcier)
      .field("matVerre", &C::matVerre)
      .field("matVerreTeinte", &C::matVerreTeinte)
      .op("ShowPlaque", &C::ShowPlaque)
      .op("HidePlaque", &C::HidePlaque)
      .op("MatVerre", &C::MatVerre)
      .op("MatVerreTeinte", &C::MatVerreTeinte)
      .op("MatAcier", &C::MatAcier);
}

}  // namespace dolvik::app
