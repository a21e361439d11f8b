#include "platform/physics/physics.hpp"

#include <algorithm>

#include "platform/core/ref_list.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik {

namespace {

bool inMask(int layer, int mask) { return (mask & (1 << layer)) != 0; }

// Calls f on every enabled component of an active object. Callbacks may disable, destroy or
// add components, so the receivers are fixed first and each is checked again before its call.
template <class F>
void deliver(SceneObject& obj, F&& f) {
  if (!obj.alive() || !obj.activeInHierarchy() || obj.destroying()) return;
  std::vector<Ref<Component>> receivers;
  receivers.reserve(obj.components().size());
  for (const auto& c : obj.components()) {
    if (c->isActiveAndEnabled()) receivers.emplace_back(c.get());
  }
  for (const auto& r : receivers) {
    Component* c = r.get();
    if (c && c->isActiveAndEnabled()) f(*c);
  }
}

bool samePair(const Collider* a, const Collider* b, const Collider* x, const Collider* y) {
  return (a == x && b == y) || (a == y && b == x);
}

}  // namespace

Physics::Physics(Engine& engine) : engine_(engine) {}
Physics::~Physics() = default;

// ---------------------------------------------------------------- registry

void Physics::addCollider(Collider& c) { addUnique(colliders_, c); }

void Physics::removeCollider(Collider& c) {
  removeAndPrune(colliders_, c);
  // A pair ends silently with either collider: no exit, and a fresh enter once it is back.
  std::erase_if(touching_,
                [&](const Pair& p) { return p.trigger.get() == &c || p.other.get() == &c || !p.trigger || !p.other; });
}

std::vector<Collider*> Physics::colliders() const {
  std::vector<Collider*> out;
  out.reserve(colliders_.size());
  for (const auto& r : colliders_) {
    if (Collider* c = r.get(); c && c->isActiveAndEnabled()) out.push_back(c);
  }
  return out;
}

bool Physics::queryable(const Collider& c, int layerMask) const {
  return inMask(c.object().layer(), layerMask) && (queriesHitTriggers || !c.isTrigger);
}

// ---------------------------------------------------------------- queries

bool Physics::raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) const {
  bool found = false;
  RaycastHit h;
  for (Collider* c : colliders()) {
    if (!queryable(*c, layerMask) || !c->raycast(ray, maxDistance, h)) continue;
    // Ties go to the collider enabled first, which keeps repeated runs identical.
    if (!found || h.distance < hit.distance) {
      hit = h;
      found = true;
    }
  }
  return found;
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, int layerMask) const {
  std::vector<RaycastHit> out;
  RaycastHit h;
  for (Collider* c : colliders()) {
    if (queryable(*c, layerMask) && c->raycast(ray, maxDistance, h)) out.push_back(h);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

bool Physics::sphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance, int layerMask) const {
  bool found = false;
  RaycastHit h;
  for (Collider* c : colliders()) {
    if (!queryable(*c, layerMask) || !c->sphereCast(ray, radius, maxDistance, h)) continue;
    if (!found || h.distance < hit.distance) {
      hit = h;
      found = true;
    }
  }
  return found;
}

std::vector<Collider*> Physics::overlapSphere(Vec3 center, float radius, int layerMask) const {
  std::vector<Collider*> out;
  for (Collider* c : colliders()) {
    if (queryable(*c, layerMask) && c->overlapsSphere(center, radius)) out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- triggers

void Physics::step() {
  const std::vector<Collider*> live = colliders();
  std::vector<Bounds> bounds;
  bounds.reserve(live.size());
  for (Collider* c : live) bounds.push_back(c->bounds());

  // Pairs overlapping now. Two triggers make one pair, found from the one enabled first.
  std::vector<Pair> now;
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (!live[i]->isTrigger) continue;
    for (std::size_t j = 0; j < live.size(); ++j) {
      if (j == i || (live[j]->isTrigger && j < i)) continue;
      if (&live[j]->object() == &live[i]->object()) continue;
      if (bounds[i].intersects(bounds[j]) && live[i]->overlaps(*live[j])) now.push_back({live[i], live[j]});
    }
  }

  auto findIn = [](const std::vector<Pair>& list, const Collider* a, const Collider* b) {
    return std::find_if(list.begin(), list.end(),
                        [&](const Pair& p) { return samePair(p.trigger.get(), p.other.get(), a, b); });
  };

  std::vector<Pair> exits;
  std::vector<Pair> next;
  for (const Pair& p : touching_) {
    Collider* a = p.trigger.get();
    Collider* b = p.other.get();
    // Gone or switched off since the last step (e.g. a deferred destruction): dropped silently.
    if (!a || !b || !a->isActiveAndEnabled() || !b->isActiveAndEnabled()) continue;
    if (findIn(now, a, b) != now.end()) {
      next.push_back(p);
    } else {
      exits.push_back(p);
    }
  }
  std::vector<Pair> enters;
  for (const Pair& p : now) {
    if (findIn(next, p.trigger.get(), p.other.get()) == next.end()) {
      enters.push_back(p);
      next.push_back(p);
    }
  }
  touching_ = std::move(next);

  // Callbacks may disable or destroy colliders; each event is checked just before it goes out.
  for (const Pair& p : exits) {
    Collider* a = p.trigger.get();
    Collider* b = p.other.get();
    if (!a || !b || !a->isActiveAndEnabled() || !b->isActiveAndEnabled()) continue;
    raiseTrigger(p, false);
  }
  for (const Pair& p : enters) {
    // A pair a callback has ended (removeCollider) is no longer tracked and gets no enter.
    if (findIn(touching_, p.trigger.get(), p.other.get()) == touching_.end()) continue;
    Collider* a = p.trigger.get();
    Collider* b = p.other.get();
    if (!a || !b || !a->isActiveAndEnabled() || !b->isActiveAndEnabled()) {
      std::erase_if(touching_, [&](const Pair& q) { return samePair(q.trigger.get(), q.other.get(), a, b); });
      continue;
    }
    raiseTrigger(p, true);
  }
}

void Physics::raiseTrigger(const Pair& p, bool enter) {
  Ref<Collider> trigger = p.trigger;
  Ref<Collider> other = p.other;
  Ref<SceneObject> triggerObject = &trigger->object();
  Ref<SceneObject> otherObject = &other->object();
  auto to = [&](const Ref<SceneObject>& target, const Ref<Collider>& about) {
    SceneObject* o = target.get();
    if (!o) return;
    deliver(*o, [&](Component& c) {
      Collider* arg = about.get();
      if (!arg) return;
      if (enter) {
        c.onTriggerEnter(*arg);
      } else {
        c.onTriggerExit(*arg);
      }
    });
  };
  to(triggerObject, other);
  to(otherObject, trigger);
}

// ---------------------------------------------------------------- pointer

void Physics::processPointerEvents(const std::function<bool(Vec2)>& onInterface) {
  Camera* cam = engine_.graphics().mainCamera();
  if (!cam) return;  // hover and press wait, unchanged, for a main camera
  Input& in = engine_.input();
  const Ray ray = cam->screenPointToRay(in.mousePosition());
  RaycastHit hit;
  const float reach = cam->farClipPlane - cam->nearClipPlane;
  Collider* over = raycast(ray, hit, reach, cam->cullingMask & kDefaultRaycastLayers) ? hit.collider : nullptr;
  if (over && onInterface && onInterface(in.mousePosition())) over = nullptr;
  Ref<Collider> current = over;

  auto send = [](const Ref<Collider>& target, void (Component::*event)()) {
    if (Collider* c = target.get()) {
      Ref<SceneObject> obj = &c->object();
      deliver(*obj, [&](Component& comp) { (comp.*event)(); });
    }
  };

  // Hover first, so that a touch landing on a collider reads enter, over, then down.
  if (hovered_.get() != over) {
    Ref<Collider> previous = hovered_;
    hovered_ = current;
    send(previous, &Component::onPointerExit);
    send(current, &Component::onPointerEnter);
  }
  send(current, &Component::onPointerOver);

  if (in.mouseButtonDown(0)) {
    pressed_ = current;
    send(current, &Component::onPointerDown);
  } else if (in.mouseButtonUp(0)) {
    Ref<Collider> released = pressed_;
    pressed_.reset();
    send(released, &Component::onPointerUp);
    // Over the same collider both at the press and now, and still there after the up calls.
    if (released && released == current) send(released, &Component::onPointerClick);
  }
}

}  // namespace dolvik
