#pragma once
// Two helpers of the camera image: RotateImage keeps a preview image upright as the phone
// turns, and GetVideoAR puts the live camera image on reflection spheres and into a reflection
// cubemap, so that the stove's reflective materials mirror the room.

#include <memory>

#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class Camera;
class CameraImageBackground;
class Cubemap;
class ReflectionProbe;
class Renderer;
class Texture;
}  // namespace dolvik

namespace dolvik::app {

class RotateImage : public Component {
 public:
  Ref<SceneObject> imagePHoto;

  void update() override;

  static void reflect(TypeBuilder<RotateImage>& t);
};

class GetVideoAR : public Component {
 public:
  static constexpr int kTextureSize = 512;
  // The faces the sky update renders: negative x and positive y.
  static constexpr int kSkyFaces = 6;

  Ref<Renderer> sphere;
  Ref<Renderer> sphere2;
  Ref<CameraImageBackground> background;  // the camera-image background of the AR camera
  Ref<Renderer> raw;                      // optional flat image of the camera image
  std::shared_ptr<Cubemap> cube;
  Ref<ReflectionProbe> reflectProb;
  Ref<Camera> cam360;
  std::shared_ptr<Texture> tex;
  bool updateScript = false;

  void start() override;
  void update() override;

  void FigerImage();
  void TakeReflection();
  Task UpdateSky();

  static void reflect(TypeBuilder<GetVideoAR>& t);
};

}  // namespace dolvik::app
