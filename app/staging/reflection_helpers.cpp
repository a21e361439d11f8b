/*
 * Three independent components refresh reflections, each at its own moment. RealtimeCubemap1 works
 * on request: start() prepares a camera, and the UpdateSky task later renders with it.
 * RenderToCubemap captures in lateUpdate through a temporary camera, and MirorProbe moves its own
 * object in update.
 */
#include "app/staging/reflection_helpers.hpp"

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"

namespace dolvik::app {

namespace {
constexpr double kProbeDelay = 0.2;
}

// ---------------------------------------------------------------- RealtimeCubemap1

void RealtimeCubemap1::start() {
  updateSky = true;
  if (Camera* c = cam.get()) {
    c->clearFlags = ClearFlags::Depth;
    c->allowHDR = true;
    c->farClipPlane = kFarClip;
    // Disabled, the camera draws no ordinary frames; UpdateSky renders it explicitly.
    c->setEnabled(false);
  }
}

Task RealtimeCubemap1::UpdateSky() {
  if (Camera* c = cam.get()) c->renderToCubemap(cubeMap, 63);
  co_await wait(kProbeDelay);
  if (ReflectionProbe* p = reflectProbe.get()) p->renderProbe();
}

void RealtimeCubemap1::reflect(TypeBuilder<RealtimeCubemap1>& t) {
  using C = RealtimeCubemap1;
  t.field("cam", &C::cam)
      .field("cubeMap", &C::cubeMap)
      .field("reflectProbe", &C::reflectProbe)
      .field("updateSky", &C::updateSky)
      .op("UpdateSky", &C::UpdateSky);
}

// ---------------------------------------------------------------- RenderToCubemap

void RenderToCubemap::lateUpdate() {
  // The capture starts once the time passes minz + updateRate: with the defaults, -1 < time - 1
  // holds as soon as the time is above 0.
  if (!(static_cast<double>(minz) < engine().time().time() - updateRate)) return;
  renderCubemap();
  // The engine's materials hold flat textures only, so the cubemap cannot be the material's
  // "_Cube"; the material still goes onto this object's renderer.
  if (currentMaterial) {
    if (Renderer* r = getComponent<Renderer>()) r->setSharedMaterial(currentMaterial);
  }
}

void RenderToCubemap::renderCubemap() {
  if (!cubemap) return;
  SceneObject* temp = engine().createObject("CubemapCamera" + std::to_string(captures_++));
  auto* cam = temp->addComponent<Camera>();
  cam->clearFlags = ClearFlags::Solid;
  cam->backgroundColor = Color{0, 0, 0, 1};
  cam->cullingMask = kCaptureMask;
  Vec3 from = object().position();
  if (SceneObject* source = renderFromPosition.get()) {
    const Renderer* r = source->getComponent<Renderer>();
    // The centre of the bounds is preferred because an object's pivot can lie away from the middle
    // of its mesh.
    from = r ? r->bounds().center : source->position();
  }
  temp->setPosition(from);
  // A fixed rotation keeps the cube faces on the world axes, however this object is turned.
  temp->setRotation(math::identity());
  cam->renderToCubemap(cubemap, 63);
  // Each capture creates its own camera, so it is removed at once and does not stay in the scene
  // to draw frames.
  engine().destroyImmediate(temp);
}

void RenderToCubemap::reflect(TypeBuilder<RenderToCubemap>& t) {
  using C = RenderToCubemap;
  t.field("cubemap", &C::cubemap)
      .field("currentMaterial", &C::currentMaterial)
      .field("updateRate", &C::updateRate)
      .field("minz", &C::minz)
      .field("renderFromPosition", &C::renderFromPosition);
}

// ---------------------------------------------------------------- MirorProbe

void MirorProbe::update() {
  const SceneObject* p = plane.get();
  const SceneObject* c = character.get();
  // The range check guards the vector indexing below.
  if (!p || !c || directionFaced < 0 || directionFaced > 2) return;
  const auto axis = static_cast<glm::length_t>(directionFaced);
  Vec3 at = c->position();
  // Only the chosen axis comes from the plane. With axis 1, a plane at y 0 and the character at
  // (2, 1.5, 3), the probe goes to (2, 0, 3) and offset becomes -1.5.
  at[axis] = p->position()[axis];
  object().setPosition(at);
  offset = p->position()[axis] - c->position()[axis];
}

void MirorProbe::reflect(TypeBuilder<MirorProbe>& t) {
  using C = MirorProbe;
  t.field("plane", &C::plane)
      .field("character", &C::character)
      .field("offset", &C::offset)
      .field("directionFaced", &C::directionFaced);
}

}  // namespace dolvik::app
