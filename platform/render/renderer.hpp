#pragma once
// Things drawn in the scene: a renderer holds the materials it draws with and knows the
// world-space box it covers, which cameras use to frame and cull it.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Material;
class Mesh;

// Boxes in data: {"center": [x, y, z], "size": [x, y, z]}; scripts see [center, size].
template <>
struct TypeTraits<Bounds> {
  static std::string name() { return "bounds"; }
  static Value toValue(const Bounds& b, const TypeRegistry&) { return Value::List{Value(b.center), Value(b.size())}; }
  static void fromValue(const Value& v, Bounds& out, const TypeRegistry&);
  static void fromJson(const Json& j, Bounds& out, LoadContext& ctx);
};

class Renderer : public Component {
 public:
  ~Renderer() override;

  std::vector<std::shared_ptr<Material>> sharedMaterials;
  Bounds localBounds;  // in the object's own space
  bool castShadows = true;
  bool receiveShadows = true;

  // World-space axis-aligned box covering what this renderer draws.
  [[nodiscard]] virtual Bounds bounds() const;

  // The first material slot, as shared with other renderers.
  [[nodiscard]] std::shared_ptr<Material> sharedMaterial() const;
  void setSharedMaterial(std::shared_ptr<Material> m);
  // This renderer's own copy of its first material, "<name> (Instance)", made on first access
  // so that changing it leaves every other user of the shared material alone. From then on it
  // is also the shared material of this renderer. Null without a material.
  std::shared_ptr<Material> material();
  // Puts a material in the first slot; like setSharedMaterial, it is copied on the next read
  // of material() unless it already is this renderer's own.
  void setMaterial(std::shared_ptr<Material> m);
  // Every material slot, each made this renderer's own.
  std::vector<std::shared_ptr<Material>> materials();
  void setMaterials(std::vector<std::shared_ptr<Material>> ms);
  // Whether the slot's material is this renderer's own copy.
  [[nodiscard]] bool ownsMaterial(std::size_t slot) const;

  // The mesh it draws: a built-in primitive or a mesh asset, looked up when first asked
  // after its name changed. Null without a name, or when the asset is missing (which the
  // engine diagnoses once per name).
  [[nodiscard]] virtual const Mesh* sharedMesh() { return nullptr; }

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Renderer>& t);

 protected:
  Renderer() = default;  // only its kinds are added to objects
  const Mesh* meshNamed(const std::string& name);

 private:
  std::shared_ptr<Material> own(std::size_t slot);
  std::vector<std::weak_ptr<Material>> owned_;  // the copies this renderer made
  std::string meshName_;                        // what mesh_ was looked up for
  std::shared_ptr<const Mesh> mesh_;
  bool meshLookedUp_ = false;
};

class MeshRenderer : public Renderer {
 public:
  MeshRenderer() = default;

  // A mesh asset name, or a built-in primitive: "cube", "sphere", "plane" (10 x 10 m, in x and
  // z), "quad" (1 x 1 m, in x and y). Setting a primitive also sets its local bounds unless
  // they were given explicitly.
  [[nodiscard]] const std::string& mesh() const { return mesh_; }
  void setMesh(std::string m);
  void setLocalBounds(const Bounds& b);
  // Bounds of a built-in primitive in its own space; false for any other name.
  static bool primitiveBounds(const std::string& primitive, Bounds& out);

  const Mesh* sharedMesh() override { return meshNamed(mesh_); }

  static void reflect(TypeBuilder<MeshRenderer>& t);

 private:
  std::string mesh_;
  bool boundsGiven_ = false;
};

class SkinnedMeshRenderer : public Renderer {
 public:
  SkinnedMeshRenderer() = default;

  std::string mesh;
  std::vector<Ref<SceneObject>> bones;
  Ref<SceneObject> rootBone;  // localBounds are in its space; the object's own when empty

  // Encloses every bone's world position and the root-transformed local box, so moving a
  // bone moves the bounds.
  [[nodiscard]] Bounds bounds() const override;

  const Mesh* sharedMesh() override { return meshNamed(mesh); }
  // Per joint of the mesh: the world matrix of its bone times the mesh's inverse bind matrix
  // (a joint without a bone follows the root bone, or the object without one).
  void jointMatrices(const Mesh& mesh, std::vector<Mat4>& out) const;

  static void reflect(TypeBuilder<SkinnedMeshRenderer>& t);
};

}  // namespace dolvik
