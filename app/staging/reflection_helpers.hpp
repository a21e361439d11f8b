#pragma once
// Keeping reflections up to date: a camera rendered into a cubemap and then a probe
// (RealtimeCubemap1), a cubemap rendered every frame for one material (RenderToCubemap), and a
// probe kept level with a mirror plane under a moving object (MirorProbe).

#include <cstdint>
#include <memory>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class Camera;
class Cubemap;
class Material;
class ReflectionProbe;
}  // namespace dolvik

namespace dolvik::app {

class RealtimeCubemap1 : public Component {
 public:
  static constexpr float kFarClip = 1400.0f;

  Ref<Camera> cam;
  std::shared_ptr<Cubemap> cubeMap;
  Ref<ReflectionProbe> reflectProbe;
  bool updateSky = false;

  void start() override;
  // The cubemap, then 0.2 s later the probe that reflects what it shows.
  Task UpdateSky();

  static void reflect(TypeBuilder<RealtimeCubemap1>& t);
};

class RenderToCubemap : public Component {
 public:
  // Every layer but 8 (the room).
  static constexpr std::int32_t kCaptureMask = -257;

  std::shared_ptr<Cubemap> cubemap;
  std::shared_ptr<Material> currentMaterial;
  float updateRate = 1.0f;
  float minz = -1.0f;
  Ref<SceneObject> renderFromPosition;

  void lateUpdate() override;

  static void reflect(TypeBuilder<RenderToCubemap>& t);

 private:
  void renderCubemap();
  std::uint64_t captures_ = 0;  // names the temporary cameras apart
};

class MirorProbe : public Component {
 public:
  Ref<SceneObject> plane;
  Ref<SceneObject> character;
  float offset = 0.0f;
  std::int32_t directionFaced = 1;  // 0 x, 1 y, 2 z: the axis across which the plane faces

  void update() override;

  static void reflect(TypeBuilder<MirorProbe>& t);
};

}  // namespace dolvik::app
