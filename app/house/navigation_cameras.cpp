/*
 * Moves the house's cameras and passes button presses on to other components. One part glides an
 * outside rig through a list of viewpoints with named tweens; another keeps a camera in front of
 * obstacles by casting a sphere from its focus towards the place it would like to be. The free and
 * top-down cameras read the input each frame and scale their steps by the frame time, and the
 * followers copy a position. The last classes switch objects on and off and forward calls or
 * messages to others.
 */
#include "app/house/navigation_cameras.hpp"

#include <algorithm>
#include <cmath>

#include "app/catalogue/move_cam_step.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/media/animation.hpp"
#include "platform/physics/physics.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/tween/tweens.hpp"

namespace dolvik::app {

// ---------------------------------------------------------------- CamExtMovement

void CamExtMovement::NextVue() {
  // The maximum is the last index, not a count: with 3 the sequence runs 0, 1, 2, 3 and back to 0.
  vueIntLevel = vueIntLevel + 1 > vueIntLevelMAx ? 0 : vueIntLevel + 1;
  VueGoTo();
}

void CamExtMovement::BackVue() {
  vueIntLevel -= 1;
  if (vueIntLevel <= 0) vueIntLevel = vueIntLevelMAx;
  VueGoTo();
}

void CamExtMovement::VueGoTo() {
  // A highest index beyond the viewpoints set on the scene goes nowhere rather than off the list.
  if (vueIntLevel < 0 || static_cast<std::size_t>(vueIntLevel) >= ListCamCible.size()) return;
  SceneObject* node = ListCamCible[static_cast<std::size_t>(vueIntLevel)].get();
  if (!node) return;
  Tweens& tweens = engine().tweens();
  // A press during a glide starts the next one from where the rig is; the earlier glide would
  // otherwise keep pulling it back.
  tweens.stopByName("CamExtMove");
  tweens.stopByName("CamExtLook");
  // Both glides share their duration and easing and differ only in name, which is what stopByName
  // above needs to find them. On completion each sends ActiveInput to this component's object.
  auto params = [&](const char* name) {
    return TweenParams()
        .setName(name)
        .setTime(kTweenSeconds)
        .setEase(Ease::easeInOutExpo)
        .setOnComplete("ActiveInput", &object());
  };
  // Position and rotation go to two separate objects: the rig travels to the viewpoint while the
  // point of interest turns to its angles. Either may be unset without stopping the other.
  if (SceneObject* rig = camExt.get()) tweens.moveTo(*rig, node->position(), params("CamExtMove"));
  if (SceneObject* poi = cameraPOI.get()) tweens.rotateTo(*poi, node->eulerAngles(), params("CamExtLook"));
}

void CamExtMovement::camIs(const std::string& str) { camIntExt = str; }

Task CamExtMovement::ActiveInput() { co_await wait(kActiveInputSeconds); }

void CamExtMovement::reflect(TypeBuilder<CamExtMovement>& t) {
  using C = CamExtMovement;
  t.field("camExt", &C::camExt)
      .field("cameraPOI", &C::cameraPOI)
      .field("ListCamCible", &C::ListCamCible)
      .field("vueIntLevel", &C::vueIntLevel)
      .field("vueIntLevelMAx", &C::vueIntLevelMAx)
      .field("camIntExt", &C::camIntExt)
      .op("NextVue", &C::NextVue)
      .op("BackVue", &C::BackVue)
      .op("VueGoTo", &C::VueGoTo)
      .op("camIs", &C::camIs)
      .op("ActiveInput", &C::ActiveInput);
}

// ---------------------------------------------------------------- CameraCollision

void CameraCollision::start() {
  // Prepares the two helpers that update depends on: camSpot, the place the camera wants to be,
  // and camFollow, the point the sphere is cast from. Without a parent there is no focus and no
  // helper is created. Helpers already set in the scene are kept as they are.
  SceneObject& cam = object();
  focusPoint = cam.parent();
  SceneObject* focus = focusPoint.get();
  if (!focus) return;
  if (!camSpot) {
    SceneObject* spot = engine().createObject("CameraSpot", focus);
    spot->setPosition(cam.position());
    camSpot = spot;
  }
  if (!camFollow) {
    SceneObject* follow = engine().createObject("CameraFollow", focus);
    follow->setPosition(focus->position());
    // Aimed after it is placed, since the direction depends on where it stands. Its forward axis
    // then points from the focus out to the camera, which the signs in update rely on.
    follow->lookAt(cam.position());
    camFollow = follow;
  }
  const float d = glm::distance(cam.position(), focus->position());
  // Counts the whole zoom steps that fit between camera and focus: 5 units at 0.5 a step give 10,
  // and a remainder is dropped. A step of zero or less gives 0, which avoids the division and
  // blocks zooming in.
  maxZoomIn = zoomIntensiity > 0 ? static_cast<std::int32_t>(d / zoomIntensiity) : 0;
}

bool CameraCollision::maskedTag(const SceneObject& obj) const {
  return std::find(maskedTags.begin(), maskedTags.end(), obj.tag()) != maskedTags.end();
}

void CameraCollision::update() {
  SceneObject* spot = camSpot.get();
  SceneObject* follow = camFollow.get();
  if (!spot || !follow) return;
  const Input& input = engine().input();
  const Vec3 forward = follow->forward();
  if (input.mouseScroll() > 0 && canScroll && maxZoomIn > 0) {
    // Forward points outwards, so subtracting it brings the spot closer to the focus. Only the
    // spot moves here; the camera catches up below.
    spot->setPosition(spot->position() - forward * zoomIntensiity);
    // Each step in becomes a step that can be taken back out, so the sum of the two counters stays
    // the same. From 10 in and 0 out, three steps in leave 7 and 3.
    maxZoomOut += 1;
    maxZoomIn -= 1;
  } else if (input.mouseScroll() < 0 && canScroll && maxZoomOut > 0) {
    spot->setPosition(spot->position() + forward * zoomIntensiity);
    maxZoomOut -= 1;
    maxZoomIn += 1;
  }

  SceneObject& cam = object();
  const Vec3 from = follow->position();
  // d is how far out the camera should be, c how far out it is now.
  const float d = glm::distance(from, spot->position());
  const float c = glm::distance(from, cam.position());
  const float step = kFollowSpeed * engine().time().deltaTime();
  RaycastHit found;
  // The cast reaches cushionOffset past the spot, so an obstacle just behind the wanted place
  // counts too. With nothing in the way the camera glides to the spot at kFollowSpeed units per
  // second and doesn't jump.
  if (!engine().physics().sphereCast(Ray{from, forward}, detectionRadius, found, d + cushionOffset, maskedLayers)) {
    cam.setPosition(math::moveTowards(cam.position(), spot->position(), step));
    return;
  }
  // Stored for the hitDistance property. A frame without a hit returns before this line, so the
  // property keeps the last distance found.
  hit = found;
  const SceneObject* obstacle = found.object();
  // An obstacle with a masked tag is not avoided, but the camera doesn't glide to its spot either:
  // it stays where it is for this frame.
  if (obstacle && maskedTag(*obstacle)) return;
  const float h = found.distance;
  const Vec3 cushioned = found.point - forward * cushionOffset;
  // A camera farther out than the hit is behind the obstacle and is pulled in at once, since a
  // glide would show the far side meanwhile. With a hit straight ahead at 3, a cushion of 0.5 and
  // the camera at 4, it lands at 2.5 in one frame.
  if (c > h) {
    cam.setPosition(c > cushionOffset ? cushioned : from);
  } else {
    // Already in front of the obstacle, the camera can glide. A hit no farther than the cushion
    // would put the cushioned point at or behind the cast's origin, so the origin itself is used.
    cam.setPosition(h > cushionOffset ? math::moveTowards(cam.position(), cushioned, step) : from);
  }
}

void CameraCollision::reflect(TypeBuilder<CameraCollision>& t) {
  using C = CameraCollision;
  t.field("focusPoint", &C::focusPoint)
      .field("camSpot", &C::camSpot)
      .field("camFollow", &C::camFollow)
      .field("detectionRadius", &C::detectionRadius)
      .field("zoomIntensiity", &C::zoomIntensiity)
      .field("cushionOffset", &C::cushionOffset)
      .field("maxZoomOut", &C::maxZoomOut)
      .field("maxZoomIn", &C::maxZoomIn)
      .field("canScroll", &C::canScroll)
      .field("maskedLayers", &C::maskedLayers)
      .field("maskedTags", &C::maskedTags)
      .property("hitDistance", [](const C& self) { return self.hit.distance; });
}

// ---------------------------------------------------------------- FreeCamScript

void FreeCamScript::update() {
  const Input& input = engine().input();
  SceneObject& o = object();
  const float step = speed * engine().time().deltaTime();
  // Steps follow the object's own axes, so Up also climbs or sinks when it is tilted. Up wins over
  // Down and Left over Right when both are held; one key of each pair together moves it
  // diagonally.
  if (input.key(Key::Up)) {
    o.setPosition(o.position() + o.forward() * step);
  } else if (input.key(Key::Down)) {
    o.setPosition(o.position() - o.forward() * step);
  }
  if (input.key(Key::Left)) {
    o.setPosition(o.position() - o.right() * step);
  } else if (input.key(Key::Right)) {
    o.setPosition(o.position() + o.right() * step);
  }
}

void FreeCamScript::reflect(TypeBuilder<FreeCamScript>& t) { t.field("speed", &FreeCamScript::speed); }

// ---------------------------------------------------------------- CameraTopScript

void CameraTopScript::start() {
  target = object().position();
  if (Camera* c = CamTopCam.get()) c->orthographicSize = kStartSize;
}

void CameraTopScript::update() {
  Camera* cam = CamTopCam.get();
  // Input is ignored while the top camera is off, so the keys shared with the free camera don't
  // shift this rig unseen.
  if (!cam || !cam->isActiveAndEnabled()) return;
  const Input& input = engine().input();
  SceneObject& o = object();
  const float dt = engine().time().deltaTime();
  const float step = speedDeplacement * dt;
  if (input.key(Key::Left)) {
    // Moves along the world axes, x here and z below, so the rig's rotation has no influence and
    // its height stays the same.
    o.setPosition(o.position() - Vec3(step, 0, 0));
  } else if (input.key(Key::Right)) {
    o.setPosition(o.position() + Vec3(step, 0, 0));
  }
  if (input.key(Key::Up)) {
    o.setPosition(o.position() + Vec3(0, 0, step));
  } else if (input.key(Key::Down)) {
    o.setPosition(o.position() - Vec3(0, 0, step));
  }
  if (input.mouseButton(0)) {
    const Vec2 mouse = input.mousePosition();
    const Vec3 under = cam->screenToWorldPoint(Vec3(mouse.x, mouse.y, cam->nearClipPlane));
    // The rig's own height replaces that of the point under the mouse, so holding the button
    // slides it level. It approaches at speedDeplacement and stops at the target without
    // overshooting.
    target = Vec3(under.x, o.position().y, under.z);
    o.setPosition(math::moveTowards(o.position(), target, step));
  }
  if (input.mouseScroll() > 0) {
    // The wheel changes only the wanted size, by 0.5 for each frame with scrolling, and never
    // beyond the limits. A larger orthographic size shows more of the plan.
    f = std::clamp(f + 0.5f, kMinSize, kMaxSize);
  } else if (input.mouseScroll() < 0) {
    f = std::clamp(f - 0.5f, kMinSize, kMaxSize);
  }
  // Closes a share of the gap each frame: with a frame of 0.02 s the share is 0.06, so a size of
  // 10 heading for 5 becomes 9.7. The current size is clamped first, so a value set from outside
  // the limits starts at the nearest one.
  cam->orthographicSize = math::lerp(std::clamp(cam->orthographicSize, kMinSize, kMaxSize), f, dt * 3);
}

// Cuts the view open by distance: whatever lies nearer to the camera than the near plane isn't
// drawn. The far plane is the same for all three views.
void CameraTopScript::clipPlanes(float nearPlane) {
  if (Camera* c = CamTopCam.get()) {
    c->farClipPlane = 500;
    c->nearClipPlane = nearPlane;
  }
}

// Cuts 2.25 units deeper than VueCoupeEtage with its 9.75, while VueALL removes just the first
// unit.
void CameraTopScript::VueCoupeRDC() { clipPlanes(12); }

void CameraTopScript::VueCoupeEtage() { clipPlanes(9.75f); }

void CameraTopScript::VueALL() { clipPlanes(1); }

void CameraTopScript::reflect(TypeBuilder<CameraTopScript>& t) {
  using C = CameraTopScript;
  t.field("CamTopCam", &C::CamTopCam)
      .field("speedDeplacement", &C::speedDeplacement)
      .field("target", &C::target)
      .field("f", &C::f)
      .op("VueCoupeRDC", &C::VueCoupeRDC)
      .op("VueCoupeEtage", &C::VueCoupeEtage)
      .op("VueALL", &C::VueALL);
}

// ---------------------------------------------------------------- followers

void FollowPlayer::update() {
  // Searched again each frame, so a player that is replaced is picked up. The field takes the
  // result even when nothing is found, which clears the old reference.
  SceneObject* found = engine().findWithTag("Player");
  player = found;
  if (!found) return;
  const Vec3 p = found->position();
  object().setLocalPosition(Vec3(p.x, object().position().y, p.z));
}

void FollowPlayer::reflect(TypeBuilder<FollowPlayer>& t) { t.field("player", &FollowPlayer::player); }

void FolowPosCam::update() {
  const SceneObject* c = cam.get();
  if (!c) return;
  const Vec3 p = c->position();
  // Height is fixed at 0 and only the ground position is copied: a camera at (3, 1.7, -2) puts
  // this object at (3, 0, -2).
  object().setPosition(Vec3(p.x, 0, p.z));
}

void FolowPosCam::reflect(TypeBuilder<FolowPosCam>& t) { t.field("cam", &FolowPosCam::cam); }

// ---------------------------------------------------------------- PlayNextCamera

void PlayNextCamera::NextCamera() {
  // Only turns the next camera on; this object stays as it is until Hide is called separately.
  SceneObject* next = nextcamera.get();
  if (!next) return;
  next->setActive(true);
  if (auto* anim = next->getComponent<Animator>()) anim->play("camAnim01");
}

void PlayNextCamera::Hide() { object().setActive(false); }

void PlayNextCamera::reflect(TypeBuilder<PlayNextCamera>& t) {
  t.field("nextcamera", &PlayNextCamera::nextcamera)
      .op("NextCamera", &PlayNextCamera::NextCamera)
      .op("Hide", &PlayNextCamera::Hide);
}

// ---------------------------------------------------------------- CallFunction

void CallFunction::lateUpdate() {
  const ScreenOrientation o = engine().input().screen().orientation();
  // Any orientation other than the two landscape ones counts as upright, so the two buttons are
  // switched in opposite ways. Checked each frame, turning the device needs no event.
  const bool landscape = o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
  setActiveIfPresent(buttonHor, landscape);
  setActiveIfPresent(buttonVert, !landscape);
}

// Moves the view first and then opens the matching list. The two steps are independent, so the
// list opens even without a movecamStep, and the other lists are not closed here. The next three
// methods follow the same pattern.
void CallFunction::ShowListDolvik() {
  if (MoveCamStep* b = movecamStep.get()) b->ViewGroupDolvik();
  setActiveIfPresent(ModelListDolvik, true);
}

void CallFunction::ShowListMirel() {
  if (MoveCamStep* b = movecamStep.get()) b->ViewGroupMirel();
  setActiveIfPresent(ModelListMirel, true);
}

void CallFunction::ShowListOvra() {
  if (MoveCamStep* b = movecamStep.get()) b->ViewGroupOvra();
  setActiveIfPresent(ModelListOvra, true);
}

void CallFunction::ShowListKesta() {
  if (MoveCamStep* b = movecamStep.get()) b->ViewGroupKesta();
  setActiveIfPresent(ModelListKesta, true);
}

void CallFunction::SendMessage(const std::string& value) {
  // Hands the value on unchanged and, unlike the ShowList methods, opens no list.
  if (MoveCamStep* b = movecamStep.get()) b->ViewGroupModel(value);
}

void CallFunction::Hide() { object().setActive(false); }

void CallFunction::reflect(TypeBuilder<CallFunction>& t) {
  using C = CallFunction;
  t.field("movecamStep", &C::movecamStep)
      .field("ModelListDolvik", &C::ModelListDolvik)
      .field("ModelListMirel", &C::ModelListMirel)
      .field("ModelListOvra", &C::ModelListOvra)
      .field("ModelListKesta", &C::ModelListKesta)
      .field("buttonVert", &C::buttonVert)
      .field("buttonHor", &C::buttonHor)
      .op("ShowListDolvik", &C::ShowListDolvik)
      .op("ShowListMirel", &C::ShowListMirel)
      .op("ShowListOvra", &C::ShowListOvra)
      .op("ShowListKesta", &C::ShowListKesta)
      .op("SendMessage", &C::SendMessage)
      .op("Hide", &C::Hide);
}

// ---------------------------------------------------------------- LaunchFunction

void LaunchFunction::SendFunction() {
  // The receiver's method is chosen by name at run time, so the string has to match what the
  // receiver offers. This object hides itself afterwards, whether or not a receiver is set.
  if (SceneObject* target = objevtReceiveFunction.get()) engine().sendMessage(*target, function);
  object().setActive(false);
}

void LaunchFunction::reflect(TypeBuilder<LaunchFunction>& t) {
  t.field("objevtReceiveFunction", &LaunchFunction::objevtReceiveFunction)
      .field("function", &LaunchFunction::function)
      .op("SendFunction", &LaunchFunction::SendFunction);
}

}  // namespace dolvik::app
