/*
 * Typed component access for SceneObject. Adding goes through the type registry, while the lookups
 * test the C++ type with dynamic_cast, so a base class also finds components derived from it.
 * Components being destroyed are passed over, and a search without a match gives null or an empty
 * list.
 */
#pragma once
// Template members of SceneObject, which need the complete Component.

#include <typeindex>

#include "platform/scene/scene_object.hpp"

namespace dolvik {

Component* addComponentByCppType(SceneObject& obj, std::type_index cpp);

template <class T>
T* SceneObject::addComponent() {
  // The cast relies on the registry entry for T creating a T.
  return static_cast<T*>(addComponentByCppType(*this, std::type_index(typeid(T))));
}

template <class T>
T* SceneObject::getComponent() const {
  for (const auto& c : components_) {
    if (c->destroying_) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (c->destroying_) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  return out;
}

// Visits matching components depth first, this object before its children. An inactive object ends
// its branch unless inactive ones are included.
template <class T, class F>
void SceneObject::forEachInChildren(bool includeInactive, F&& f) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (const auto& c : components_) {
    if (c->destroying_) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) {
      if (!f(t)) return;
    }
  }
  for (const auto& ch : children_) ch->forEachInChildren<T>(includeInactive, f);
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  // Depth first, this object before its children.
  struct Walker {
    static T* walk(const SceneObject& o, bool inc) {
      if (!inc && !o.activeInHierarchy()) return nullptr;
      if (T* t = o.getComponent<T>()) return t;
      for (const auto& ch : o.children()) {
        if (T* t = walk(*ch, inc)) return t;
      }
      return nullptr;
    }
  };
  found = Walker::walk(*this, includeInactive);
  return found;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  forEachInChildren<T>(includeInactive, [&](T* t) {
    out.push_back(t);
    // True lets the walk go on to further components and the children.
    return true;
  });
  return out;
}

// Starts at this object and climbs to the root, so the nearest match wins. Activity is not
// checked.
template <class T>
T* SceneObject::getComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent()) {
    if (T* t = o->getComponent<T>()) return t;
  }
  return nullptr;
}

}  // namespace dolvik
