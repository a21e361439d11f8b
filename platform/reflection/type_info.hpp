#pragma once
// Reflection: every component type, record and asset kind is described by a TypeInfo with its
// fields (typed, readable and assignable by name) and its operations (callable by name with
// typed arguments). Scene files, named messages and scenario scripts all go through it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/value.hpp"

namespace dolvik {

class Engine;
class Object;
class Component;
struct LoadContext;

struct FieldInfo {
  std::string name;
  std::string typeName;  // for messages: "float", "string", "Ref<Camera>", "list<string>"
  bool isStatic = false;
  bool readOnly = false;
  // Instance fields: `self` points at the declaring type.
  std::function<Value(void* self)> get;
  std::function<void(void* self, const Value&)> set;
  std::function<void(void* self, const nlohmann::json&, LoadContext&)> load;
  // Class-wide fields live in the engine, one set per running app.
  std::function<Value(Engine&)> getStatic;
  std::function<void(Engine&, const Value&)> setStatic;
};

struct OpInfo {
  std::string name;
  std::vector<std::string> params;  // parameter type names
  bool startsTask = false;          // the operation is a delayed task, started under its name
  std::function<Value(void* self, std::span<const Value> args)> call;
};

// The per-frame calls of a component, as bits of TypeInfo::framePhases.
enum FramePhase : std::uint8_t { kFixedUpdatePhase = 1, kUpdatePhase = 2, kLateUpdatePhase = 4 };
inline constexpr std::uint8_t kAllFramePhases = kFixedUpdatePhase | kUpdatePhase | kLateUpdatePhase;

struct TypeInfo {
  enum class Category { Component, Record, Asset, SceneObject };

  std::string name;
  std::type_index cppType = typeid(void);
  Category category = Category::Record;
  const TypeInfo* base = nullptr;
  // From the common base (Component, Asset or SceneObject) to a pointer to this type.
  void* (*cast)(Object*) = nullptr;
  std::function<std::unique_ptr<Component>()> create;  // components only
  // The per-frame calls the component type has code of its own for: the frame loop never
  // visits a component for the others.
  std::uint8_t framePhases = kAllFramePhases;
  // Its components come after every other in each pass of the frame, in creation order among
  // themselves: for one whose placement must win over every other per-frame move.
  bool runsLast = false;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  // Names not declared as fields, looked up at run time (a material's shader properties).
  std::function<std::optional<Value>(void* self, const std::string& name)> dynamicGet;
  std::function<bool(void* self, const std::string& name, const Value&)> dynamicSet;

  [[nodiscard]] bool isA(const TypeInfo& other) const;

  // Lookups walk up to the base types. For an Object, `self` is adjusted to the declaring type.
  struct FieldHit {
    const FieldInfo* field = nullptr;
    void* self = nullptr;
    const TypeInfo* owner = nullptr;
  };
  [[nodiscard]] FieldHit findField(std::string_view fieldName, Object* obj) const;
  [[nodiscard]] const FieldInfo* findField(std::string_view fieldName) const;  // own type and bases
  // Operations of that name; the caller picks by arity.
  struct OpHit {
    const OpInfo* op = nullptr;
    const TypeInfo* owner = nullptr;
  };
  [[nodiscard]] std::vector<OpHit> findOps(std::string_view opName) const;
  [[nodiscard]] const OpInfo* findOp(std::string_view opName, std::size_t arity) const;
  // Calls an operation on an object of this type: picks by arity (an operation without
  // parameters also takes a single argument, which it ignores, as named messages allow).
  // Throws ValueError when there is no such operation or an argument does not convert.
  Value invoke(Object* obj, std::string_view opName, std::span<const Value> args) const;
  [[nodiscard]] bool hasOp(std::string_view opName) const;
};

class TypeRegistry {
 public:
  TypeRegistry() = default;
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  TypeInfo& add(std::string name, std::type_index cpp, TypeInfo::Category category);
  [[nodiscard]] const TypeInfo* find(std::string_view name) const;
  [[nodiscard]] const TypeInfo* find(std::type_index cpp) const;
  template <class T>
  [[nodiscard]] const TypeInfo* find() const {
    return find(std::type_index(typeid(T)));
  }
  template <class T>
  [[nodiscard]] const TypeInfo& get() const {
    const TypeInfo* t = find<T>();
    if (!t) throwUnregistered(typeid(T).name());
    return *t;
  }
  // The most derived registered type of a live object.
  [[nodiscard]] const TypeInfo* typeOf(const Object& obj) const;
  [[nodiscard]] std::vector<const TypeInfo*> all() const;

 private:
  [[noreturn]] static void throwUnregistered(const char* cppName);
  std::deque<TypeInfo> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byCpp_;
};

}  // namespace dolvik
