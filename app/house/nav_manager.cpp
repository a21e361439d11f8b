/*
 * Shows one viewpoint rig at a time, chosen by name, and puts the gyro body back to a pose
 * captured once. The capture happens at start or at the first switch, whichever comes first.
 */
#include "app/house/nav_manager.hpp"

#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void NavManager::start() {
  // After an early switch the pose is already held; capturing again could take one that has
  // changed since.
  if (!captured_) captureReference();
}

void NavManager::captureReference() {
  captured_ = true;
  if (SceneObject* body = playerGyro.get()) {
    posRef = body->localPosition();
    rotRef = body->localRotation();
  }
}

void NavManager::NavChangeFor(const std::string& cam) {
  // The controller may switch before this component first ran: the reference pose is the one
  // the body has now, not the origin.
  if (!captured_) captureReference();
  // A name other than these three turns every rig off, yet the gyro body is still reset below.
  setActiveIfPresent(CamFly, cam == "fly");
  setActiveIfPresent(CamExterieur, cam == "ext");
  setActiveIfPresent(CamGYRO, cam == "gyro");
  if (cam == "fly") {
    if (SceneObject* body = playerFly.get()) body->setLocalEulerAngles(Vec3(0));
  }
  setActiveIfPresent(boutonPointdeVue, cam == "ext");
  if (SceneObject* body = playerGyro.get()) {
    body->setLocalPosition(posRef);
    body->setLocalRotation(rotRef);
  }
}

void NavManager::reflect(TypeBuilder<NavManager>& t) {
  t.field("CamFly", &NavManager::CamFly)
      .field("CamExterieur", &NavManager::CamExterieur)
      .field("CamGYRO", &NavManager::CamGYRO)
      .field("boutonPointdeVue", &NavManager::boutonPointdeVue)
      .field("playerFly", &NavManager::playerFly)
      .field("playerGyro", &NavManager::playerGyro)
      .field("posRef", &NavManager::posRef)
      .field("rotRef", &NavManager::rotRef)
      .op("NavChangeFor", &NavManager::NavChangeFor);
}

}  // namespace dolvik::app
