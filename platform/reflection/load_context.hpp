#pragma once
// What a field needs while it is read from scene data: references to other objects of the
// same scene or template, and assets from the asset folder.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace dolvik {

class SceneObject;
class Component;
class Asset;
class TypeRegistry;
struct TypeInfo;

struct LoadContext {
  explicit LoadContext(const TypeRegistry& reg) : registry(reg) {}
  virtual ~LoadContext() = default;
  const TypeRegistry& registry;
  // Each throws ValueError with a readable reason when the reference cannot be followed.
  virtual SceneObject* resolveObject(std::string_view path) = 0;
  virtual Component* resolveComponent(std::string_view path, const TypeInfo& wanted) = 0;
  virtual std::shared_ptr<Asset> loadAsset(std::string_view path, std::type_index kind) = 0;
};

}  // namespace dolvik
