// Reflection of the engine's own kinds: scene objects, the component base and assets.

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

// Declared with the reflection builder, which does not see the engine.
StaticsStore& detail::staticsOf(Engine& e) { return e.statics(); }

// Fills the registry with the engine's own kinds. Each block adds a type under its category, sets
// the cast from Object, and then declares the properties through a builder.
void registerCoreTypes(TypeRegistry& reg) {
  {
    TypeInfo& info = reg.add("SceneObject", std::type_index(typeid(SceneObject)), TypeInfo::Category::SceneObject);
    // The pointer is converted to SceneObject* before it becomes void*, so a base-class offset is
    // applied here. Whoever receives the void* may turn it back only into a SceneObject*.
    info.cast = [](Object* o) -> void* { return static_cast<SceneObject*>(o); };
    TypeBuilder<SceneObject> b(reg, info);
    // The getter takes a const object but hands out a mutable pointer to that same object, hence
    // the const_cast. It gives SceneObject the same "object" property that Component has. Below,
    // "active" reads the object's own flag and writes through setActive, while "activeInHierarchy"
    // also depends on the parents.
    b.property("object", [](const SceneObject& o) { return const_cast<SceneObject*>(&o); })
        .property("name", &SceneObject::name, &SceneObject::setName)
        .property("active", &SceneObject::activeSelf, &SceneObject::setActive)
        .property("activeSelf", &SceneObject::activeSelf)
        .property("activeInHierarchy", &SceneObject::activeInHierarchy)
        .property("tag", &SceneObject::tag, &SceneObject::setTag)
        .property("layer", &SceneObject::layer, &SceneObject::setLayer)
        .property("parent", [](const SceneObject& o) { return o.parent(); })
        .property("children",
                  [](const SceneObject& o) {
                    std::vector<SceneObject*> out;
                    for (const auto& c : o.children()) {
                      // The list is a fresh snapshot of non-owning pointers. Children already
                      // marked for destruction are left out, although they stay attached until the
                      // end of the frame.
                      if (!c->destroying()) out.push_back(c.get());
                    }
                    return out;
                  })
        .property("localPosition", &SceneObject::localPosition, &SceneObject::setLocalPosition)
        .property("position", &SceneObject::position, &SceneObject::setPosition)
        .property("localEulerAngles", &SceneObject::localEulerAngles, &SceneObject::setLocalEulerAngles)
        .property("eulerAngles", &SceneObject::eulerAngles, &SceneObject::setEulerAngles)
        .property("localRotation", &SceneObject::localRotation, &SceneObject::setLocalRotation)
        .property("rotation", &SceneObject::rotation, &SceneObject::setRotation)
        .property("localScale", &SceneObject::localScale, &SceneObject::setLocalScale)
        .property("lossyScale", &SceneObject::lossyScale)
        .property("forward", &SceneObject::forward);
  }
  {
    TypeInfo& info = reg.add("Component", std::type_index(typeid(Component)), TypeInfo::Category::Component);
    info.cast = [](Object* o) -> void* { return static_cast<Component*>(o); };
    TypeBuilder<Component> b(reg, info);
    b.property("enabled", &Component::enabled, &Component::setEnabled).property("object", [](const Component& c) {
      // Leads from a component to the object that owns it.
      return &c.object();
    });
  }
  {
    TypeInfo& info = reg.add("Asset", std::type_index(typeid(Asset)), TypeInfo::Category::Asset);
    info.cast = [](Object* o) -> void* { return static_cast<Asset*>(o); };
    TypeBuilder<Asset> b(reg, info);
    b.readOnly("name", &Asset::name).readOnly("path", &Asset::path);
  }
  registerAsset<SceneTemplate>(reg, "SceneTemplate");
}

}  // namespace dolvik
