/*
 * Implements the object tree, its transforms and component lookup. A parent, or the scene for a
 * root, owns each object through a unique_ptr, while parent and scene links are plain pointers
 * that must be updated whenever ownership moves. Local position, rotation and scale are the stored
 * truth; the world matrix is a cache rebuilt on demand, so code that changes a local value or the
 * parent must mark it dirty. Changes in activity or sibling order are reported to the engine.
 */
#include "platform/scene/scene_object.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/scene.hpp"

namespace dolvik {

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

void SceneObject::setLayer(int layer) {
  if (layer < 0 || layer > 31) throw ValueError("layer must be 0 to 31, not " + std::to_string(layer));
  layer_ = layer;
}

// Changes the object's own flag and leaves the effect on the hierarchy to the engine. Setting the
// same value again sends no notice.
void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  engine_->hierarchyActivityChanged(*this);
}

SceneObject* SceneObject::root() {
  SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

bool SceneObject::isChildOf(const SceneObject& ancestor) const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (o == &ancestor) return true;
  }
  return false;
}

// Hands ownership to out. If c is not a direct child, out is left as it was, which setParent uses
// to detect a missing owner.
void SceneObject::removeChild(SceneObject* c, std::unique_ptr<SceneObject>& out) {
  auto& list = children_;
  auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
  if (it != list.end()) {
    out = std::move(*it);
    list.erase(it);
  }
}

// Moves ownership from the old list to the end of the new one. The checks that throw come before
// any link is changed, so a refused call leaves the tree as it was.
void SceneObject::setParent(SceneObject* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // isChildOf counts the object itself, so this also refuses making an object its own parent.
  if (newParent && newParent->isChildOf(*this))
    throw ValueError("cannot parent \"" + name_ + "\" under its own descendant");
  // Must be read before the links change, since it depends on the old parent.
  Mat4 world = localToWorld();
  std::unique_ptr<SceneObject> self;
  if (parent_) {
    parent_->removeChild(this, self);
  } else if (scene_) {
    auto& roots = scene_->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [this](const auto& p) { return p.get() == this; });
    if (it != roots.end()) {
      self = std::move(*it);
      roots.erase(it);
    }
  }
  if (!self) throw ValueError("object \"" + name_ + "\" is not in a scene");
  parent_ = newParent;
  if (newParent) {
    scene_ = newParent->scene_;
    newParent->children_.push_back(std::move(self));
  } else {
    scene_->roots_.push_back(std::move(self));
  }
  // Descendants follow into the new parent's scene.
  struct Walk {
    static void setScene(SceneObject& o, Scene* s) {
      o.scene_ = s;
      for (auto& c : o.children_) setScene(*c, s);
    }
  };
  Walk::setScene(*this, scene_);
  if (worldPositionStays) {
    // World equals parent times local, so the local matrix is the inverse of the new parent's
    // world times the old world. Splitting it into position, rotation and scale cannot keep shear,
    // so a rotated object under an unevenly scaled parent may not match exactly.
    Mat4 local = newParent ? glm::inverse(newParent->localToWorld()) * world : world;
    Vec3 t, s;
    Quat r;
    math::decompose(local, t, r, s);
    localPosition_ = t;
    localRotation_ = r;
    localScale_ = s;
  }
  // Needed even when the local values were kept, because the cached matrix was built with the old
  // parent.
  markTransformDirty();
  engine_->hierarchyActivityChanged(*this);
}

int SceneObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

// The index is the final position, counted after the object has been taken out: moving A to 2 in
// [A, B, C, D] gives [B, C, A, D]. Values out of range are clamped to the ends.
void SceneObject::setSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  int cur = siblingIndex();
  if (cur < 0) return;
  // The upper limit is size - 1, which is the list's length after the erase, so the insert
  // position is at most its end.
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  auto self = std::move(list[static_cast<std::size_t>(cur)]);
  list.erase(list.begin() + cur);
  list.insert(list.begin() + index, std::move(self));
  engine_->siblingOrderChanged();
}

void SceneObject::setAsLastSibling() {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  setSiblingIndex(static_cast<int>(list.size()) - 1);
}

// Descends one name per step: "Panel/Button" looks for a child "Panel", then "Button" within it.
// The first child with a matching name is followed with no way back, so a later sibling of the
// same name is not tried. Objects being destroyed are skipped.
SceneObject* SceneObject::find(std::string_view path) const {
  const SceneObject* cur = this;
  std::size_t start = 0;
  while (cur && start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    const SceneObject* next = nullptr;
    for (const auto& c : cur->children_) {
      if (!c->destroying_ && c->name_ == seg) {
        next = c.get();
        break;
      }
    }
    cur = next;
    start = end + 1;
    if (end == path.size()) break;
  }
  return const_cast<SceneObject*>(cur == this ? nullptr : cur);
}

std::string SceneObject::path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

// ---- transform ----

void SceneObject::markTransformDirty() {
  // A clean child implies a clean parent (updateWorld cleans parents first), so a dirty
  // object's descendants are all dirty already.
  if (worldDirty_) return;
  worldDirty_ = true;
  for (auto& c : children_) c->markTransformDirty();
}

// Asking the parent for its matrix cleans the ancestors first, which keeps the rule that a clean
// object has a clean parent.
void SceneObject::updateWorld() const {
  if (!worldDirty_) return;
  Mat4 local = math::trs(localPosition_, localRotation_, localScale_);
  world_ = parent_ ? parent_->localToWorld() * local : local;
  worldDirty_ = false;
}

const Mat4& SceneObject::localToWorld() const {
  updateWorld();
  return world_;
}

Mat4 SceneObject::worldToLocal() const { return glm::inverse(localToWorld()); }

void SceneObject::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  markTransformDirty();
}

void SceneObject::setLocalRotation(const Quat& q) {
  // Normalized on entry, so callers may pass a quaternion that has drifted from unit length.
  localRotation_ = math::normalize(q);
  markTransformDirty();
}

Vec3 SceneObject::localEulerAngles() const { return math::eulerAngles(localRotation_); }
void SceneObject::setLocalEulerAngles(Vec3 d) { setLocalRotation(math::euler(d)); }

void SceneObject::setLocalScale(Vec3 s) {
  localScale_ = s;
  markTransformDirty();
}

// Sets all three parts with a single dirty pass over the descendants.
void SceneObject::setLocalPose(Vec3 p, const Quat& q, Vec3 s) {
  localPosition_ = p;
  localRotation_ = math::normalize(q);
  localScale_ = s;
  markTransformDirty();
}

// The fourth column of the matrix holds the translation.
Vec3 SceneObject::position() const { return Vec3(localToWorld()[3]); }

// The stored value is local, so a world point is first taken into the parent's space.
void SceneObject::setPosition(Vec3 p) { setLocalPosition(parent_ ? Vec3(parent_->worldToLocal() * Vec4(p, 1.0f)) : p); }

// Multiplies the local rotations up to the root instead of splitting the world matrix, so scale
// has no effect on the result.
Quat SceneObject::rotation() const {
  Quat r = localRotation_;
  for (const SceneObject* o = parent_; o; o = o->parent_) r = o->localRotation_ * r;
  return math::normalize(r);
}

// World rotation is parent times local, so the parent's inverse goes on the left.
void SceneObject::setRotation(const Quat& q) { setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q); }

Vec3 SceneObject::eulerAngles() const { return math::eulerAngles(rotation()); }
void SceneObject::setEulerAngles(Vec3 d) { setRotation(math::euler(d)); }

// Read back from the combined matrix, so it is approximate when rotated parents have uneven scale.
Vec3 SceneObject::lossyScale() const {
  Vec3 t, s;
  Quat r;
  math::decompose(localToWorld(), t, r, s);
  return s;
}

Vec3 SceneObject::forward() const { return rotation() * math::kForward; }
Vec3 SceneObject::right() const { return rotation() * math::kRight; }
Vec3 SceneObject::up() const { return rotation() * math::kUp; }

Vec3 SceneObject::transformPoint(Vec3 p) const { return Vec3(localToWorld() * Vec4(p, 1.0f)); }
Vec3 SceneObject::inverseTransformPoint(Vec3 p) const { return Vec3(worldToLocal() * Vec4(p, 1.0f)); }
Vec3 SceneObject::transformDirection(Vec3 d) const { return rotation() * d; }
Vec3 SceneObject::inverseTransformDirection(Vec3 d) const { return glm::inverse(rotation()) * d; }
// The zero in w leaves out the translation.
Vec3 SceneObject::transformVector(Vec3 v) const { return Vec3(localToWorld() * Vec4(v, 0.0f)); }

void SceneObject::translate(Vec3 d, bool worldSpace) {
  // A local offset is turned by the object's rotation but not scaled, so the distance moved is the
  // length of d in world units.
  setPosition(position() + (worldSpace ? d : transformDirection(d)));
}

void SceneObject::rotate(Vec3 eulerDegrees, bool worldSpace) {
  Quat q = math::euler(eulerDegrees);
  if (worldSpace) {
    // Multiplying on the left turns about the world axes; on the right, as below, about the
    // object's own.
    setRotation(q * rotation());
  } else {
    setLocalRotation(localRotation_ * q);
  }
}

// Swings the offset from the point, then turns the object by the same amount. At (3, 0, 0) around
// (1, 0, 0), 180 degrees about Y turns the offset (2, 0, 0) into (-2, 0, 0), so the object lands
// at (-1, 0, 0).
void SceneObject::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat q = math::angleAxis(degrees, axis);
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void SceneObject::lookAt(Vec3 target, Vec3 worldUp) {
  Vec3 d = target - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (glm::length(d) < 1e-9f) return;
  setRotation(math::lookRotation(d, worldUp));
}

// ---- components ----

Component* SceneObject::addComponent(const TypeInfo& type) { return engine_->attachComponent(*this, type, true); }

// Bridges the addComponent template to the registry, so that the header needs no registry code.
// The C++ type must be registered.
Component* addComponentByCppType(SceneObject& obj, std::type_index cpp) {
  const TypeInfo* t = obj.engine().registry().find(cpp);
  if (!t) throw ValueError(std::string("component type not registered: ") + cpp.name());
  return obj.addComponent(*t);
}

// Accepts derived types through isA and returns the first match in list order, or null.
Component* SceneObject::getComponent(const TypeInfo& type) const {
  for (const auto& c : components_) {
    if (!c->destroying_ && c->type().isA(type)) return c.get();
  }
  return nullptr;
}

Component* SceneObject::getComponentInChildren(const TypeInfo& type, bool includeInactive) const {
  // An inactive object hides its whole subtree from the search unless inactive ones are asked for.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (Component* c = getComponent(type)) return c;
  for (const auto& ch : children_) {
    if (Component* c = ch->getComponentInChildren(type, includeInactive)) return c;
  }
  return nullptr;
}

void SceneObject::destroy() { engine_->destroy(this); }

// ---- scene ----

Scene::~Scene() = default;

// Root names need not be unique, so a root without the rest of the path does not end the search:
// for "A/B" with two roots named "A", the second is tried if the first has no "B".
SceneObject* Scene::findPath(std::string_view path) const {
  std::size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (const auto& r : roots_) {
    if (r->destroying() || r->name() != first) continue;
    if (slash == std::string_view::npos) return r.get();
    if (SceneObject* o = r->find(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

}  // namespace dolvik
