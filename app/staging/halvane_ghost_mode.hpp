#pragma once
// The see-through ("ghost") display of the placed model, a scene-wide singleton. Switched on,
// every renderer beneath the objects marked with ApplyGhost draws with the ghost material, and
// two shared materials take the ghost material's properties; switched off, each renderer gets
// back exactly the materials it had and the two shared materials their saved properties.

#include <memory>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Material;
class Renderer;
}  // namespace dolvik

namespace dolvik::app {

// Marks an object whose renderers the ghost display makes see-through; nothing more.
class ApplyGhost : public Component {
 public:
  static void reflect(TypeBuilder<ApplyGhost>& t);
};

class Halvane_GhostMode : public Component {
 public:
  struct Statics {
    Ref<Halvane_GhostMode> singleton;
  };

  std::vector<Ref<ApplyGhost>> applyGhost;
  std::shared_ptr<Material> ghostMat;
  std::shared_ptr<Material> refMat01;
  std::shared_ptr<Material> refMat02;
  // Where the two shared materials' properties are kept while the ghost look is on; copies of
  // their scene values until the first switch.
  std::shared_ptr<Material> originalRefMap01;
  std::shared_ptr<Material> originalRefMap02;
  std::vector<Ref<Renderer>> allRender;
  std::vector<std::shared_ptr<Material>> allMatOrigin;  // the first material of each, same order
  bool isGhost = false;

  void awake() override;

  void GhostMode();
  void StopGhostMode();

  static void reflect(TypeBuilder<Halvane_GhostMode>& t);

 private:
  void restore();
  // Every material slot of each renderer of allRender, so that a renderer of several
  // materials gets them all back.
  std::vector<std::vector<std::shared_ptr<Material>>> allSlotsOrigin_;
};

}  // namespace dolvik::app
