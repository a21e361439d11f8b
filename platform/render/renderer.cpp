/*
 * Gives scene objects their drawable side: materials, a mesh found by name and a world-space box.
 * Enabling a renderer adds it to the engine's graphics, and disabling removes it. Material slots
 * may point at shared materials; reading material() or materials() swaps them for private clones,
 * which owned_ remembers. Both mesh renderers resolve their names through meshNamed, which keeps
 * the last result.
 */
#include "platform/render/renderer.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"

namespace dolvik {

void TypeTraits<Bounds>::fromValue(const Value& v, Bounds& out, const TypeRegistry&) {
  // The list must hold exactly two items, centre then size, the same shape that toValue produces.
  if (v.kind() != Value::Kind::List || v.asList().size() != 2) {
    throw ValueError("expected a box [center, size], found " + v.toString());
  }
  out = Bounds(v.asList()[0].asVec3(), v.asList()[1].asVec3());
}

void TypeTraits<Bounds>::fromJson(const Json& j, Bounds& out, LoadContext& ctx) {
  if (!j.is_object()) detail::jsonError("{\"center\": [x, y, z], \"size\": [x, y, z]}", j);
  // A key left out keeps its zero vector, so {"center": [1, 2, 3]} alone gives a box of no size at
  // that point. The result is stored only at the end, so a throw on an unknown key or a negative
  // size leaves out as it was.
  Vec3 center{0}, size{0};
  for (const auto& [k, v] : j.items()) {
    if (k == "center") {
      TypeTraits<Vec3>::fromJson(v, center, ctx);
    } else if (k == "size") {
      TypeTraits<Vec3>::fromJson(v, size, ctx);
    } else {
      throw ValueError("unknown key \"" + k + "\" of a box (center, size)");
    }
  }
  if (size.x < 0 || size.y < 0 || size.z < 0) throw ValueError("a box size cannot be negative");
  out = Bounds(center, size);
}

// ---------------------------------------------------------------- Renderer

Renderer::~Renderer() = default;

Bounds Renderer::bounds() const { return math::transformBounds(object().localToWorld(), localBounds); }

std::shared_ptr<Material> Renderer::sharedMaterial() const {
  return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
  if (sharedMaterials.empty()) {
    sharedMaterials.push_back(std::move(m));
  } else {
    sharedMaterials.front() = std::move(m);
  }
}

bool Renderer::ownsMaterial(std::size_t slot) const {
  // Empty slots must be ruled out first: lock() on an expired entry gives null, which would
  // otherwise match an empty slot and report it as owned.
  if (slot >= sharedMaterials.size() || !sharedMaterials[slot]) return false;
  const Material* m = sharedMaterials[slot].get();
  return std::any_of(owned_.begin(), owned_.end(),
                     [&](const std::weak_ptr<Material>& w) { return w.lock().get() == m; });
}

std::shared_ptr<Material> Renderer::own(std::size_t slot) {
  if (slot >= sharedMaterials.size() || !sharedMaterials[slot]) return nullptr;
  // A clone already in the slot is returned as it is, so repeated reads keep giving the same
  // material and edits to it last.
  if (ownsMaterial(slot)) return sharedMaterials[slot];
  auto copy = sharedMaterials[slot]->clone();
  copy->name = sharedMaterials[slot]->name + " (Instance)";
  sharedMaterials[slot] = copy;
  // owned_ holds weak pointers, so it keeps no clone alive. Dropping the expired ones before each
  // addition stops the list from growing as materials are replaced.
  std::erase_if(owned_, [](const std::weak_ptr<Material>& w) { return w.expired(); });
  owned_.push_back(copy);
  return copy;
}

std::shared_ptr<Material> Renderer::material() { return own(0); }

void Renderer::setMaterial(std::shared_ptr<Material> m) { setSharedMaterial(std::move(m)); }

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  // Two slots that share one material end up with two separate clones, since own() replaces just
  // the slot it is given. Null slots stay null.
  for (std::size_t i = 0; i < sharedMaterials.size(); ++i) own(i);
  return sharedMaterials;
}

void Renderer::setMaterials(std::vector<std::shared_ptr<Material>> ms) { sharedMaterials = std::move(ms); }

const Mesh* Renderer::meshNamed(const std::string& name) {
  // The flag is needed because a failed lookup leaves mesh_ null too: with it, a missing mesh is
  // remembered and not searched for on every call. It also makes the first call search when the
  // name is empty and so equals the initial meshName_.
  if (!meshLookedUp_ || name != meshName_) {
    meshName_ = name;
    mesh_ = engine().graphics().findMesh(name);
    meshLookedUp_ = true;
  }
  return mesh_.get();
}

void Renderer::onEnable() { engine().graphics().addRenderer(*this); }
void Renderer::onDisable() { engine().graphics().removeRenderer(*this); }

void Renderer::reflect(TypeBuilder<Renderer>& t) {
  // Reading "material" or "materials" through reflection changes the renderer, as their getters
  // clone; "sharedMaterial" can be read without that effect.
  t.field("sharedMaterials", &Renderer::sharedMaterials)
      .property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::setSharedMaterial)
      .property(
          "material", [](const Renderer& r) { return const_cast<Renderer&>(r).material(); }, &Renderer::setMaterial)
      .property(
          "materials", [](const Renderer& r) { return const_cast<Renderer&>(r).materials(); }, &Renderer::setMaterials)
      .field("localBounds", &Renderer::localBounds)
      .property("bounds", &Renderer::bounds)
      .field("castShadows", &Renderer::castShadows)
      .field("receiveShadows", &Renderer::receiveShadows);
}

// ---------------------------------------------------------------- MeshRenderer

bool MeshRenderer::primitiveBounds(const std::string& primitive, Bounds& out) {
  if (primitive == "cube" || primitive == "sphere") {
    out = Bounds(Vec3{0}, Vec3{1});
  } else if (primitive == "plane") {
    out = Bounds(Vec3{0}, Vec3{10, 0, 10});
  } else if (primitive == "quad") {
    out = Bounds(Vec3{0}, Vec3{1, 1, 0});
  } else {
    return false;
  }
  return true;
}

void MeshRenderer::setMesh(std::string m) {
  mesh_ = std::move(m);
  Bounds b;
  if (!boundsGiven_ && primitiveBounds(mesh_, b)) localBounds = b;
}

void MeshRenderer::setLocalBounds(const Bounds& b) {
  localBounds = b;
  boundsGiven_ = true;
}

void MeshRenderer::reflect(TypeBuilder<MeshRenderer>& t) {
  // Writes to this property go through setLocalBounds, which marks the bounds as given. Explicit
  // bounds therefore win over those of a primitive whether they are set before or after the mesh.
  t.base<Renderer>()
      .property("mesh", &MeshRenderer::mesh, &MeshRenderer::setMesh)
      .property(
          "localBounds", [](const MeshRenderer& r) { return r.localBounds; }, &MeshRenderer::setLocalBounds);
}

// ---------------------------------------------------------------- SkinnedMeshRenderer

Bounds SkinnedMeshRenderer::bounds() const {
  const SceneObject* root = rootBone.get();
  if (!root) root = &object();
  Bounds b = math::transformBounds(root->localToWorld(), localBounds);
  for (const auto& bone : bones) {
    if (const SceneObject* o = bone.get()) b.encapsulate(o->position());
  }
  return b;
}

void SkinnedMeshRenderer::jointMatrices(const Mesh& m, std::vector<Mat4>& out) const {
  const SceneObject* root = rootBone.get();
  if (!root) root = &object();
  const std::vector<Mat4>& inverseBinds = m.data().inverseBindMatrices;
  // The longer list decides the count. With 3 inverse binds and 2 bones, the third joint gets the
  // root's world matrix times its inverse bind; with 2 inverse binds and 3 bones, the third gets
  // its bone's world matrix alone.
  const std::size_t joints = std::max(inverseBinds.size(), bones.size());
  for (std::size_t i = 0; i < joints; ++i) {
    const SceneObject* bone = i < bones.size() ? bones[i].get() : nullptr;
    const Mat4& boneWorld = bone ? bone->localToWorld() : root->localToWorld();
    // Matrices are appended and out is not cleared, so a caller that reuses the vector for one
    // mesh must empty it first.
    out.push_back(i < inverseBinds.size() ? boneWorld * inverseBinds[i] : boneWorld);
  }
}

void SkinnedMeshRenderer::reflect(TypeBuilder<SkinnedMeshRenderer>& t) {
  t.base<Renderer>()
      .field("mesh", &SkinnedMeshRenderer::mesh)
      .field("bones", &SkinnedMeshRenderer::bones)
      .field("rootBone", &SkinnedMeshRenderer::rootBone);
}

}  // namespace dolvik
