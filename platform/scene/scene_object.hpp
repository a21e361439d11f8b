#pragma once
// A scene object: name, tag, layer, active flag, ordered children, transform and components.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace dolvik {

class Component;
class Engine;
class Scene;
struct TypeInfo;

class SceneObject final : public Object {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject() override;

  [[nodiscard]] Engine& engine() const { return *engine_; }
  [[nodiscard]] Scene* scene() const { return scene_; }

  [[nodiscard]] const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  [[nodiscard]] const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  [[nodiscard]] bool compareTag(std::string_view t) const { return tag_ == t; }
  [[nodiscard]] int layer() const { return layer_; }
  void setLayer(int layer);  // 0 to 31; throws ValueError outside

  // Activity: the own flag, and whether it and all its parents are active.
  [[nodiscard]] bool activeSelf() const { return activeSelf_; }
  [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  // Being destroyed or in an unloaded scene: receives no more calls.
  [[nodiscard]] bool destroying() const { return destroying_; }

  // Hierarchy.
  [[nodiscard]] SceneObject* parent() const { return parent_; }
  [[nodiscard]] std::size_t childCount() const { return children_.size(); }
  [[nodiscard]] SceneObject* child(std::size_t i) const { return children_.at(i).get(); }
  [[nodiscard]] const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
  [[nodiscard]] SceneObject* root();
  // Keeps the world position, rotation and scale unless told otherwise. A null parent makes it
  // a root of its scene. Parenting under one of its own descendants is refused (ValueError).
  void setParent(SceneObject* newParent, bool worldPositionStays = true);
  [[nodiscard]] int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling();
  [[nodiscard]] bool isChildOf(const SceneObject& ancestor) const;  // itself included
  // A child by a path of names ("Panel/Button"), inactive ones included.
  [[nodiscard]] SceneObject* find(std::string_view path) const;
  [[nodiscard]] std::string path() const;  // names from the scene root, joined by '/'

  // Transform, local.
  [[nodiscard]] Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p);
  [[nodiscard]] Quat localRotation() const { return localRotation_; }
  void setLocalRotation(const Quat& q);
  [[nodiscard]] Vec3 localEulerAngles() const;
  void setLocalEulerAngles(Vec3 degrees);
  [[nodiscard]] Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);
  void setLocalPose(Vec3 p, const Quat& q, Vec3 s);

  // Transform, world.
  [[nodiscard]] Vec3 position() const;
  void setPosition(Vec3 p);
  [[nodiscard]] Quat rotation() const;
  void setRotation(const Quat& q);
  [[nodiscard]] Vec3 eulerAngles() const;
  void setEulerAngles(Vec3 degrees);
  [[nodiscard]] Vec3 lossyScale() const;
  [[nodiscard]] Vec3 forward() const;
  [[nodiscard]] Vec3 right() const;
  [[nodiscard]] Vec3 up() const;
  [[nodiscard]] const Mat4& localToWorld() const;
  [[nodiscard]] Mat4 worldToLocal() const;
  [[nodiscard]] Vec3 transformPoint(Vec3 p) const;
  [[nodiscard]] Vec3 inverseTransformPoint(Vec3 p) const;
  [[nodiscard]] Vec3 transformDirection(Vec3 d) const;  // rotation only
  [[nodiscard]] Vec3 inverseTransformDirection(Vec3 d) const;
  [[nodiscard]] Vec3 transformVector(Vec3 v) const;  // rotation and scale
  void translate(Vec3 d, bool worldSpace = false);
  void rotate(Vec3 eulerDegrees, bool worldSpace = false);
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  void lookAt(Vec3 worldTarget, Vec3 worldUp = math::kUp);

  // Components.
  Component* addComponent(const TypeInfo& type);
  template <class T>
  T* addComponent();
  [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  [[nodiscard]] Component* getComponent(const TypeInfo& type) const;
  template <class T>
  [[nodiscard]] T* getComponent() const;
  template <class T>
  [[nodiscard]] std::vector<T*> getComponents() const;
  // This object first, then its children depth first.
  [[nodiscard]] Component* getComponentInChildren(const TypeInfo& type, bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  [[nodiscard]] T* getComponentInParent() const;

  // Deferred to the end of the frame.
  void destroy();

 private:
  friend class Engine;
  friend class Scene;
  friend class SceneLoader;

  void markTransformDirty();
  void updateWorld() const;
  void removeChild(SceneObject* c, std::unique_ptr<SceneObject>& out);
  template <class T, class F>
  void forEachInChildren(bool includeInactive, F&& f) const;

  Engine* engine_;
  Scene* scene_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroying_ = false;
  bool everActivated_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;

  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  mutable Mat4 world_{1};
  mutable bool worldDirty_ = true;
};

// Scene references may be left empty in scene data or outlive their object: switching one
// that is not there does nothing.
inline void setActiveIfPresent(const Ref<SceneObject>& obj, bool active) {
  if (SceneObject* o = obj.get()) o->setActive(active);
}

}  // namespace dolvik

// Component and the template members come with this header.
#include "platform/scene/component.hpp"
