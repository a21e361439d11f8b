// The parts of Value that deal with references to scene objects, components and assets: they
// need those types, which the core below the scene does not see.

#include "platform/assets/asset.hpp"
#include "platform/core/value.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"

namespace dolvik {

// A null pointer sets neither kind_ nor the reference, so the value keeps the kind its class gives
// it by default rather than becoming an Object that refers to nothing.
Value::Value(SceneObject* o) {
  if (o) {
    kind_ = Kind::Object;
    object_ = o;
  }
}

Value::Value(Component* c) {
  if (c) {
    kind_ = Kind::Component;
    component_ = c;
  }
}

// A component reference yields the object that owns it. A reference whose target is gone returns
// nullptr, while a value of another kind throws, so callers must handle both.
SceneObject* Value::asObject() const {
  if (kind_ == Kind::Object) return object_.get();
  if (kind_ == Kind::Component) {
    Component* c = component_.get();
    return c ? &c->object() : nullptr;
  }
  throw ValueError("expected a scene object, found " + toString());
}

std::string Value::referenceToString() const {
  switch (kind_) {
    case Kind::Object: {
      SceneObject* o = object_.get();
      return o ? "object " + quoteString(o->name()) : "null";
    }
    case Kind::Component: {
      Component* c = component_.get();
      // type() is asked only of a live component; one that can be reached but is no longer alive
      // shows "?" in place of its type name.
      return c ? quoteString(c->object().name()) + ":" + (c->alive() ? c->type().name : std::string("?")) : "null";
    }
    case Kind::Asset:
      return "asset " + quoteString(asset_->name);
    default:
      return toString();
  }
}

// Gives the bare name, without the quotes, "object" or "asset" prefix and component type that
// referenceToString() adds.
std::string Value::referenceName() const {
  switch (kind_) {
    case Kind::Object: {
      SceneObject* o = object_.get();
      return o ? o->name() : "null";
    }
    case Kind::Component: {
      Component* c = component_.get();
      return c ? c->object().name() : "null";
    }
    case Kind::Asset:
      return asset_->name;
    default:
      return toString();
  }
}

}  // namespace dolvik
