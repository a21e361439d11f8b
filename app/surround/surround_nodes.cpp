/*
 * Applies one small change to a scene node, or to a whole list of them, testing each reference
 * before use. saveAll and restoreAll are a pair matched by index, so the list must keep its order
 * between the two calls.
 */
#include "app/surround/surround_nodes.hpp"

#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"

namespace dolvik::app::surround {

void parentAll(const Nodes& nodes, SceneObject* parent) {
  for (const auto& n : nodes) {
    if (SceneObject* o = n.get()) o->setParent(parent, true);
  }
}

void saveAll(const Nodes& nodes, std::vector<Vec3>& out) {
  out.clear();
  // A gone node still takes its place, or the positions after it would shift to the wrong nodes.
  for (const auto& n : nodes) out.push_back(localOf(n));
}

void restoreAll(const Nodes& nodes, const std::vector<Vec3>& saved) {
  // Lists of unequal length are restored up to the shorter one.
  for (std::size_t i = 0; i < nodes.size() && i < saved.size(); ++i) {
    if (SceneObject* o = nodes[i].get()) o->setLocalPosition(saved[i]);
  }
}

Vec3 localOf(const Ref<SceneObject>& node) { return node.get() ? node->localPosition() : Vec3(0); }

void setCoordinate(const Ref<SceneObject>& node, int axis, float value) {
  SceneObject* o = node.get();
  if (!o) return;
  // p is a copy, so the change takes effect only through the setter.
  Vec3 p = o->localPosition();
  p[axis] = value;
  o->setLocalPosition(p);
}

void moveCoordinate(const Ref<SceneObject>& node, int axis, float delta) {
  SceneObject* o = node.get();
  if (!o) return;
  Vec3 p = o->localPosition();
  p[axis] += delta;
  o->setLocalPosition(p);
}

void tint(Renderer* r, Color c) {
  if (!r) return;
  if (auto m = r->material()) m->color = c;
}

}  // namespace dolvik::app::surround
