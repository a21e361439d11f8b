/*
 * Swaps the marked renderers' materials for the ghost material and back. GhostMode is a toggle: it
 * saves, then overwrites, and when already on it restores instead. StopGhostMode restores whatever
 * the state.
 */
#include "app/staging/halvane_ghost_mode.hpp"

#include <algorithm>

#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"

namespace dolvik::app {

namespace {

// Overwrites the properties within the existing material, so whatever shares it changes look too.
void copyInto(const std::shared_ptr<Material>& to, const std::shared_ptr<Material>& from) {
  if (to && from) to->copyPropertiesFrom(*from);
}

}  // namespace

void ApplyGhost::reflect(TypeBuilder<ApplyGhost>&) {}

void Halvane_GhostMode::awake() {
  if (!claimSingleton(*this)) return;
  // Gives the later saves a material to write into; one assigned in the scene is kept.
  if (!originalRefMap01 && refMat01) originalRefMap01 = refMat01->clone();
  if (!originalRefMap02 && refMat02) originalRefMap02 = refMat02->clone();
}

void Halvane_GhostMode::GhostMode() {
  engine().log().write("GhostMode");
  if (isGhost) {
    restore();
    return;
  }
  allRender.clear();
  allMatOrigin.clear();
  allSlotsOrigin_.clear();
  for (const Ref<ApplyGhost>& marker : applyGhost) {
    const ApplyGhost* m = marker.get();
    if (!m) continue;
    for (Renderer* r : m->object().getComponentsInChildren<Renderer>(true)) {
      allRender.emplace_back(r);
      allMatOrigin.push_back(r->sharedMaterial());
      allSlotsOrigin_.push_back(r->sharedMaterials);
    }
  }
  // Runs only after everything is saved: a renderer beneath two markers is listed twice, and its
  // second entry would otherwise save the ghost material.
  for (const Ref<Renderer>& ref : allRender) {
    Renderer* r = ref.get();
    // Keeps the number of slots, with at least one.
    r->sharedMaterials.assign(std::max<std::size_t>(r->sharedMaterials.size(), 1), ghostMat);
  }
  // Must come before the ghost properties are copied in, or those would be saved as the originals.
  copyInto(originalRefMap01, refMat01);
  copyInto(originalRefMap02, refMat02);
  copyInto(refMat01, ghostMat);
  copyInto(refMat02, ghostMat);
  isGhost = true;
}

void Halvane_GhostMode::StopGhostMode() {
  engine().log().write("StopGhostMode");
  restore();
}

void Halvane_GhostMode::restore() {
  copyInto(refMat01, originalRefMap01);
  copyInto(refMat02, originalRefMap02);
  // Before the first ghosting both lists are empty, and only the two shared materials are written.
  for (std::size_t i = 0; i < allRender.size() && i < allSlotsOrigin_.size(); ++i) {
    // A renderer gone with its model has nothing to get back.
    if (Renderer* r = allRender[i].get()) r->sharedMaterials = allSlotsOrigin_[i];
  }
  isGhost = false;
}

void Halvane_GhostMode::reflect(TypeBuilder<Halvane_GhostMode>& t) {
  using C = Halvane_GhostMode;
  t.staticField("singleton", &Statics::singleton)
      .field("applyGhost", &C::applyGhost)
      .field("ghostMat", &C::ghostMat)
      .field("refMat01", &C::refMat01)
      .field("refMat02", &C::refMat02)
      .field("originalRefMap01", &C::originalRefMap01)
      .field("originalRefMap02", &C::originalRefMap02)
      .field("allRender", &C::allRender)
      .field("allMatOrigin", &C::allMatOrigin)
      .field("isGhost", &C::isGhost)
      .op("GhostMode", &C::GhostMode)
      .op("StopGhostMode", &C::StopGhostMode);
}

}  // namespace dolvik::app
