/*
 * Turns a C++ type into a TypeInfo entry that scripts and scene data can use without knowing the
 * type. A registration function adds the entry, wraps it in a TypeBuilder and hands that to the
 * type's reflect(), whose calls append closures that take the object as void*. Those closures cast
 * back to T and leave the conversion to the TypeTraits of the member, parameter or result type:
 * toValue and fromValue for script values, fromJson for scene data. A ValueError passing through a
 * list or an operation argument gains its position on the way out. A base has to be registered
 * before a type that names it.
 */
#pragma once
// Conversions between C++ field types and Value / scene data, and the builder that registers a
// type's fields and operations:
//
//   static void reflect(TypeBuilder<SceneManagerCatalogueAR>& t) {
//     t.staticField("singleton", &Statics::singleton)
//         .field("camviewInfo", &SceneManagerCatalogueAR::camviewInfo)
//         .op("ViewAR", &SceneManagerCatalogueAR::ViewAR)
//         .op("FigerVue", &SceneManagerCatalogueAR::FigerVue);
//   }
//   registerComponent<SceneManagerCatalogueAR>(reg, "SceneManagerCatalogueAR");

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/assets/asset.hpp"
#include "platform/core/value.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/reflection/load_context.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/statics.hpp"

namespace dolvik {

// Detects an EnumNames specialisation with a names member. The primary TypeTraits is only
// declared, so an enumeration without names fails to compile as a field instead of falling back to
// bare numbers.
template <class T, class = void>
struct HasEnumNames : std::false_type {};
template <class T>
struct HasEnumNames<T, std::void_t<decltype(EnumNames<T>::names)>> : std::true_type {};

// Having a reflect() is not enough to be a record, since components have one too. Without the
// Object test they would match the by-value TypeTraits for records and be assigned whole.
template <class T>
concept ReflectedRecord = requires(TypeBuilder<T>& b) {
  T::reflect(b);
}
&&!std::is_base_of_v<Object, T>;

namespace detail {
// Both error helpers are noreturn, which lets callers such as RefTraits::fromValue end on them
// without returning a value.
[[noreturn]] void conversionError(const std::string& expected, const Value& got);
[[noreturn]] void jsonError(const std::string& expected, const Json& got);
double jsonNumber(const Json& j, const char* what);
void loadRecordFields(const TypeInfo& type, void* self, const Json& j, LoadContext& ctx);
// minN and maxN bound the accepted length and count receives the actual one. Only a caller that
// allows a range needs count, as Quat does to tell three numbers from four.
Vec4 jsonVector(const Json& j, int minN, int maxN, const char* what, int* count = nullptr);
}  // namespace detail

template <>
struct TypeTraits<bool> {
  static std::string name() { return "bool"; }
  static Value toValue(bool v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, bool& out, const TypeRegistry&) { out = v.asBool(); }
  // Besides true and false, the integers 0 and 1 are taken, so 1 reads as true, while 2, 1.0 and
  // the string "true" are refused.
  static void fromJson(const Json& j, bool& out, LoadContext&) {
    if (j.is_boolean()) {
      out = j.get<bool>();
    } else if (j.is_number_integer() && (j.get<int>() == 0 || j.get<int>() == 1)) {
      out = j.get<int>() == 1;
    } else {
      detail::jsonError("true or false", j);
    }
  }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct TypeTraits<I> {
  static std::string name() { return sizeof(I) > 4 ? "int64" : "int"; }
  static Value toValue(I v, const TypeRegistry&) { return static_cast<std::int64_t>(v); }
  // Compares in 64 bits before narrowing, because casting first would wrap silently: in an 8-bit
  // unsigned field 300 would become 44, while here it throws. Both ends are inclusive, so 255
  // passes and 256 does not.
  static I check(std::int64_t v) {
    if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<I>::max())) {
      throw ValueError("integer out of range: " + std::to_string(v));
    }
    return static_cast<I>(v);
  }
  static void fromValue(const Value& v, I& out, const TypeRegistry&) { out = check(v.asInt()); }
  static void fromJson(const Json& j, I& out, LoadContext&) {
    // A whole number written with a decimal point still counts: 3.0 equals its floor and gives 3,
    // whereas 3.5 goes on to the error.
    if (j.is_number_integer()) {
      out = check(j.get<std::int64_t>());
    } else if (j.is_number_float() && std::floor(j.get<double>()) == j.get<double>()) {
      out = check(static_cast<std::int64_t>(j.get<double>()));
    } else {
      detail::jsonError("an integer", j);
    }
  }
};

template <class F>
requires std::is_floating_point_v<F>
struct TypeTraits<F> {
  static std::string name() { return "float"; }
  static Value toValue(F v, const TypeRegistry&) { return static_cast<double>(v); }
  static void fromValue(const Value& v, F& out, const TypeRegistry&) { out = static_cast<F>(v.asNumber()); }
  static void fromJson(const Json& j, F& out, LoadContext&) { out = static_cast<F>(detail::jsonNumber(j, "a number")); }
};

template <>
struct TypeTraits<std::string> {
  static std::string name() { return "string"; }
  static Value toValue(const std::string& v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, std::string& out, const TypeRegistry&) { out = v.asString(); }
  static void fromJson(const Json& j, std::string& out, LoadContext&) {
    if (!j.is_string()) detail::jsonError("a string", j);
    out = j.get<std::string>();
  }
};

template <>
struct TypeTraits<Vec2> {
  static std::string name() { return "vector2"; }
  static Value toValue(Vec2 v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, Vec2& out, const TypeRegistry&) { out = v.asVec2(); }
  static void fromJson(const Json& j, Vec2& out, LoadContext&) {
    Vec4 v = detail::jsonVector(j, 2, 2, "[x, y]");
    out = {v.x, v.y};
  }
};

template <>
struct TypeTraits<Vec3> {
  static std::string name() { return "vector3"; }
  static Value toValue(Vec3 v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, Vec3& out, const TypeRegistry&) { out = v.asVec3(); }
  static void fromJson(const Json& j, Vec3& out, LoadContext&) {
    Vec4 v = detail::jsonVector(j, 3, 3, "[x, y, z]");
    out = {v.x, v.y, v.z};
  }
};

template <>
struct TypeTraits<Vec4> {
  static std::string name() { return "vector4"; }
  static Value toValue(Vec4 v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, Vec4& out, const TypeRegistry&) { out = v.asVec4(); }
  static void fromJson(const Json& j, Vec4& out, LoadContext&) { out = detail::jsonVector(j, 4, 4, "[x, y, z, w]"); }
};

template <>
struct TypeTraits<Quat> {
  static std::string name() { return "quaternion"; }
  static Value toValue(const Quat& v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, Quat& out, const TypeRegistry&) { out = v.asQuat(); }
  // [x, y, z] are Euler degrees; [x, y, z, w] a quaternion.
  static void fromJson(const Json& j, Quat& out, LoadContext&) {
    int n = 0;
    Vec4 v = detail::jsonVector(j, 3, 4, "[x, y, z] degrees or [x, y, z, w]", &n);
    // Four numbers are reordered, since the data put w last and Quat takes it first, and then
    // scaled to unit length: [0, 0, 0, 2] becomes w = 1 with x, y and z at 0. Three numbers, such
    // as [0, 90, 0], are read as angles instead.
    out = n == 3 ? math::euler(Vec3(v)) : math::normalize(Quat(v.w, v.x, v.y, v.z));
  }
};

template <>
struct TypeTraits<Color> {
  static std::string name() { return "color"; }
  static Value toValue(const Color& v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, Color& out, const TypeRegistry&) { out = v.asColor(); }
  static void fromJson(const Json& j, Color& out, LoadContext&);
};

template <>
struct TypeTraits<Rect> {
  static std::string name() { return "rect"; }
  static Value toValue(const Rect& v, const TypeRegistry&) { return v; }
  static void fromValue(const Value& v, Rect& out, const TypeRegistry&) { out = v.asRect(); }
  static void fromJson(const Json& j, Rect& out, LoadContext&) {
    Vec4 v = detail::jsonVector(j, 4, 4, "[x, y, width, height]");
    out = {v.x, v.y, v.z, v.w};
  }
};

template <class E>
requires(std::is_enum_v<E>&& HasEnumNames<E>::value) struct TypeTraits<E> {
  static std::string name() { return "enum"; }
  // A value inside the table travels as its name, one outside it as its number, so an unnamed
  // value is not lost. With the names "directional", "point" and "spot", 2 becomes "spot" and 3
  // stays 3. A negative value turns into a huge index, misses the table and is negative again
  // after the signed cast.
  static Value toValue(E v, const TypeRegistry&) {
    auto i = static_cast<std::size_t>(v);
    const auto& n = EnumNames<E>::names;
    return i < n.size() ? Value(std::string(n[i])) : Value(static_cast<std::int64_t>(i));
  }
  // The match is exact, case included, and the position found is cast to E. The names must
  // therefore begin with the enumerator of value 0 and leave no gaps, or a name would select the
  // wrong enumerator.
  static E fromName(std::string_view s) {
    const auto& n = EnumNames<E>::names;
    for (std::size_t i = 0; i < n.size(); ++i) {
      if (n[i] == s) return static_cast<E>(i);
    }
    std::string all;
    for (auto x : n) all += (all.empty() ? "" : ", ") + std::string(x);
    throw ValueError("unknown value \"" + std::string(s) + "\" (one of " + all + ")");
  }
  // The range is tested before the cast because E itself would accept a number that has no name.
  // With three names, 0 to 2 pass.
  static E fromIndex(std::int64_t i) {
    if (i < 0 || i >= static_cast<std::int64_t>(EnumNames<E>::names.size())) {
      throw ValueError("enumeration value out of range: " + std::to_string(i));
    }
    return static_cast<E>(i);
  }
  static void fromValue(const Value& v, E& out, const TypeRegistry&) {
    out = v.kind() == Value::Kind::String ? fromName(v.asString()) : fromIndex(v.asInt());
  }
  static void fromJson(const Json& j, E& out, LoadContext&) {
    if (j.is_string()) {
      out = fromName(j.get<std::string>());
    } else if (j.is_number_integer()) {
      out = fromIndex(j.get<std::int64_t>());
    } else {
      detail::jsonError("a name", j);
    }
  }
};

// References to scene objects and components.
template <class T>
struct RefTraits {
  static std::string name() {
    if constexpr (std::is_same_v<T, SceneObject>) {
      return "object";
    } else {
      return "component";
    }
  }
  // Null is a valid reference and comes back as nullptr. Where a component is wanted, the value
  // may hold the component or a scene object, whose T is then looked up, so a script can pass
  // either. The registry serves only to word the errors, and since find() may know nothing of T, a
  // general phrase stands by.
  static T* fromValue(const Value& v, const TypeRegistry& reg) {
    if (v.isNull()) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) {
      if (SceneObject* o = v.asObject()) return o;
      detail::conversionError("a scene object", v);
    } else {
      if (v.kind() == Value::Kind::Component) {
        if (auto* t = dynamic_cast<T*>(v.asComponent())) return t;
        const TypeInfo* want = reg.find<T>();
        throw ValueError("the component is not a " + (want ? want->name : std::string("suitable type")));
      }
      if (v.kind() == Value::Kind::Object) {
        if (T* t = v.asObject()->template getComponent<T>()) return t;
        const TypeInfo* want = reg.find<T>();
        throw ValueError("object \"" + v.asObject()->name() + "\" has no " +
                         (want ? want->name : std::string("component of that type")));
      }
      detail::conversionError("a component", v);
    }
  }
  static T* fromJson(const Json& j, LoadContext& ctx) {
    if (j.is_null()) return nullptr;
    // The key is tested before it is read, because operator[] on a const Json requires the key to
    // exist.
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
      detail::jsonError("{\"ref\": \"path\"} or null", j);
    const std::string path = j["ref"].get<std::string>();
    if constexpr (std::is_same_v<T, SceneObject>) {
      return ctx.resolveObject(path);
    } else {
      const TypeInfo& want = ctx.registry.template get<T>();
      Component* c = ctx.resolveComponent(path, want);
      // The resolver returns a plain Component, so its class is checked here. A null result fails
      // the cast as well, so a path given in the data does not quietly end up as an empty
      // reference.
      auto* t = dynamic_cast<T*>(c);
      if (!t) throw ValueError("\"" + path + "\" is not a " + want.name);
      return t;
    }
  }
};

template <class T>
requires(std::is_base_of_v<SceneObject, T> || std::is_base_of_v<Component, T>) struct TypeTraits<Ref<T>> {
  // A stored reference is named Ref<object> or Ref<component>, a raw pointer parameter just object
  // or component, so the type name tells the two apart.
  static std::string name() { return "Ref<" + RefTraits<T>::name() + ">"; }
  static Value toValue(const Ref<T>& v, const TypeRegistry&) { return Value(v.get()); }
  static void fromValue(const Value& v, Ref<T>& out, const TypeRegistry& reg) { out = RefTraits<T>::fromValue(v, reg); }
  static void fromJson(const Json& j, Ref<T>& out, LoadContext& ctx) { out = RefTraits<T>::fromJson(j, ctx); }
};

// Raw pointers, for operation parameters only.
template <class T>
requires(std::is_base_of_v<SceneObject, T> || std::is_base_of_v<Component, T>) struct TypeTraits<T*> {
  static std::string name() { return RefTraits<T>::name(); }
  static Value toValue(T* v, const TypeRegistry&) { return Value(v); }
  static void fromValue(const Value& v, T*& out, const TypeRegistry& reg) { out = RefTraits<T>::fromValue(v, reg); }
  static void fromJson(const Json& j, T*& out, LoadContext& ctx) { out = RefTraits<T>::fromJson(j, ctx); }
};

// Assets (materials, textures, sounds, templates), shared.
template <class T>
requires std::is_base_of_v<Asset, T>
struct TypeTraits<std::shared_ptr<T>> {
  static std::string name() { return "asset"; }
  static Value toValue(const std::shared_ptr<T>& v, const TypeRegistry&) {
    return v ? Value(std::static_pointer_cast<Asset>(v)) : Value();
  }
  // The asset is shared with the value, not copied, and out changes only after the cast to T has
  // succeeded.
  static void fromValue(const Value& v, std::shared_ptr<T>& out, const TypeRegistry&) {
    if (v.isNull()) {
      out.reset();
      return;
    }
    auto t = std::dynamic_pointer_cast<T>(v.asAsset());
    if (!t) throw ValueError("the asset \"" + v.asAsset()->name + "\" is of another kind");
    out = std::move(t);
  }
  static void fromJson(const Json& j, std::shared_ptr<T>& out, LoadContext& ctx) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    std::string path;
    // A bare string and an object with an "asset" string mean the same path.
    if (j.is_string()) {
      path = j.get<std::string>();
    } else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
      path = j["asset"].get<std::string>();
    } else {
      detail::jsonError("{\"asset\": \"path\"} or null", j);
    }
    // The loader is told which kind is wanted but returns a pointer to Asset, so the kind is
    // checked again. A null result takes the same error.
    auto a = std::dynamic_pointer_cast<T>(ctx.loadAsset(path, std::type_index(typeid(T))));
    if (!a) throw ValueError("asset \"" + path + "\" is of another kind");
    out = std::move(a);
  }
};

template <class U>
struct TypeTraits<std::vector<U>> {
  static std::string name() { return "list<" + TypeTraits<U>::name() + ">"; }
  static Value toValue(const std::vector<U>& v, const TypeRegistry& reg) {
    Value::List l;
    l.reserve(v.size());
    for (const auto& e : v) l.push_back(TypeTraits<U>::toValue(e, reg));
    return l;
  }
  // Elements are converted into a new list that replaces out at the end, so one bad element leaves
  // the old contents whole. Each level puts its index in front of the message: a fault in the
  // first entry of the third inner list reads "[2]: [0]: ...". Null empties the list.
  static void fromValue(const Value& v, std::vector<U>& out, const TypeRegistry& reg) {
    if (v.isNull()) {
      out.clear();
      return;
    }
    const auto& l = v.asList();
    std::vector<U> tmp(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
      try {
        TypeTraits<U>::fromValue(l[i], tmp[i], reg);
      } catch (const ValueError& e) {
        throw ValueError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
    out = std::move(tmp);
  }
  // Unlike in fromValue, null is refused here, so scene data clear a list with an empty array.
  // Elements start from U's default, not from what out held at that index.
  static void fromJson(const Json& j, std::vector<U>& out, LoadContext& ctx) {
    if (!j.is_array()) detail::jsonError("a list", j);
    std::vector<U> tmp(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        TypeTraits<U>::fromJson(j[i], tmp[i], ctx);
      } catch (const ValueError& e) {
        throw ValueError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
    out = std::move(tmp);
  }
};

// Plain records with their own reflect(): read and written field by field.
template <class T>
requires ReflectedRecord<T>
struct TypeTraits<T> {
  static std::string name() { return "record"; }
  // Hands out a pointer to v itself, not a copy, so the value is usable only while the record
  // stays where it is. The const_cast is needed because RecordRef holds a pointer that is not
  // const.
  static Value toValue(const T& v, const TypeRegistry& reg) {
    return RecordRef{const_cast<T*>(&v), &reg.get<T>(), nullptr};
  }
  // Types are compared by the address of their registry entry, so the record must be exactly a T.
  // The assignment then copies it, and out no longer depends on the source record.
  static void fromValue(const Value& v, T& out, const TypeRegistry& reg) {
    const RecordRef& r = v.asRecord();
    if (r.type != &reg.get<T>() || !r.get()) throw ValueError("not a " + reg.get<T>().name);
    out = *static_cast<const T*>(r.get());
  }
  // Loads into a fresh T, so a field that loading does not touch ends with T's default, not with
  // the value out had before. If loading throws, out is unchanged.
  static void fromJson(const Json& j, T& out, LoadContext& ctx) {
    T tmp{};
    detail::loadRecordFields(ctx.registry.template get<T>(), &tmp, j, ctx);
    out = std::move(tmp);
  }
};

// ---------------------------------------------------------------------------------------

namespace detail {

template <class T>
using Plain = std::remove_cvref_t<T>;

// Converts into a local of the bare type, since a parameter such as const std::string& offers no
// object to convert into. The caller has to supply a value for each parameter. Positions in the
// message count from 1, so args[0] is reported as argument 1.
template <class A>
Plain<A> argFrom(std::span<const Value> args, std::size_t i, const TypeRegistry& reg) {
  Plain<A> v{};
  try {
    TypeTraits<Plain<A>>::fromValue(args[i], v, reg);
  } catch (const ValueError& e) {
    throw ValueError("argument " + std::to_string(i + 1) + ": " + e.what());
  }
  return v;
}

// The index sequence pairs each parameter type with its position: two parameters expand to
// conversions of args[0] and args[1]. The language does not fix the order in which these run, so
// with two bad arguments either may be the one reported.
template <class T, class R, class... A, std::size_t... I>
Value callMember(T& self, R (T::*fn)(A...), std::span<const Value> args, const TypeRegistry& reg,
                 const std::string& opName, std::index_sequence<I...>) {
  // The converted arguments are temporaries that end with the call statement, before startTask, so
  // a task that reads a parameter later must take it by value. The caller gets an empty Value at
  // once. Because the branch is chosen at compile time, a T without startTask can still have
  // ordinary operations.
  if constexpr (std::is_same_v<R, Task>) {
    Task t = (self.*fn)(argFrom<A>(args, I, reg)...);
    self.startTask(opName, std::move(t));
    return Value();
  } else if constexpr (std::is_void_v<R>) {
    (self.*fn)(argFrom<A>(args, I, reg)...);
    return Value();
  } else {
    return TypeTraits<Plain<R>>::toValue((self.*fn)(argFrom<A>(args, I, reg)...), reg);
  }
}

// Takes a lambda's signature apart through the type of its operator(). The leading object
// parameter is dropped, so a lambda taking (T& self, float x) gives Args = std::tuple<float>. Only
// a const call operator matches, which rules out mutable lambdas, and a generic lambda has no
// single operator() whose type could be taken.
template <class F>
struct LambdaSig : LambdaSig<decltype(&F::operator())> {};
template <class C, class R, class Self, class... A>
struct LambdaSig<R (C::*)(Self, A...) const> {
  using Ret = R;
  using Args = std::tuple<A...>;
};

// The tuple pointer is null and is not read. It carries the parameter types, so that A can be
// deduced while T, F and R are given explicitly.
template <class T, class F, class R, class... A, std::size_t... I>
Value callLambda(T& self, const F& fn, std::span<const Value> args, const TypeRegistry& reg, const std::string& opName,
                 std::tuple<A...>*, std::index_sequence<I...>) {
  if constexpr (std::is_same_v<R, Task>) {
    Task t = fn(self, argFrom<A>(args, I, reg)...);
    self.startTask(opName, std::move(t));
    return Value();
  } else if constexpr (std::is_void_v<R>) {
    fn(self, argFrom<A>(args, I, reg)...);
    return Value();
  } else {
    return TypeTraits<Plain<R>>::toValue(fn(self, argFrom<A>(args, I, reg)...), reg);
  }
}

StaticsStore& staticsOf(Engine& e);

}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  TypeBuilder(TypeRegistry& reg, TypeInfo& info) : reg_(reg), info_(info) {}

  [[nodiscard]] TypeInfo& info() { return info_; }
  [[nodiscard]] const TypeRegistry& registry() const { return reg_; }

  // B must already be registered. registerComponent sets the base to Component before reflect()
  // runs and this call replaces it, so a subclass that omits it stays directly under Component.
  // The address of B's entry is kept, so that entry must not move.
  template <class B>
  TypeBuilder& base() {
    static_assert(std::is_base_of_v<B, T>);
    info_.base = &reg_.get<B>();
    return *this;
  }

  template <class M>
  TypeBuilder& field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = TypeTraits<M>::name();
    // The closures hold the registry's address and not the builder, which is gone once
    // registration ends, so the registry must outlive them. Their self has to be a T* turned into
    // void*, as info.cast yields for components and assets, because the cast back adjusts nothing.
    // Both set and load write straight into the member without running code of T; property() is
    // the way to have a setter run.
    const TypeRegistry* reg = &reg_;
    f.get = [member, reg](void* self) { return TypeTraits<M>::toValue(static_cast<T*>(self)->*member, *reg); };
    f.set = [member, reg](void* self, const Value& v) {
      TypeTraits<M>::fromValue(v, static_cast<T*>(self)->*member, *reg);
    };
    f.load = [member](void* self, const Json& j, LoadContext& ctx) {
      TypeTraits<M>::fromJson(j, static_cast<T*>(self)->*member, ctx);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field that scripts read but never assign.
  template <class M>
  TypeBuilder& readOnly(std::string name, M T::*member) {
    // load stays in place, so scene data can still fill the field while scripts find no setter.
    // Reading back() is right only directly after field() has appended the entry.
    field(std::move(name), member);
    info_.fields.back().readOnly = true;
    info_.fields.back().set = nullptr;
    return *this;
  }

  // A computed property: getter(const T&) -> M, setter(T&, M); member functions work too.
  template <class G, class S>
  TypeBuilder& property(std::string name, G getter, S setter) {
    using M = detail::Plain<decltype(std::invoke(getter, std::declval<const T&>()))>;
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = TypeTraits<M>::name();
    const TypeRegistry* reg = &reg_;
    f.get = [getter, reg](void* self) {
      return TypeTraits<M>::toValue(std::invoke(getter, *static_cast<const T*>(self)), *reg);
    };
    // The value is converted into a temporary first, so the setter runs only once conversion has
    // succeeded. load goes through the same setter, which keeps whatever the setter enforces in
    // force for scene data too. M must be default constructible.
    f.set = [setter, reg](void* self, const Value& v) {
      M tmp{};
      TypeTraits<M>::fromValue(v, tmp, *reg);
      std::invoke(setter, *static_cast<T*>(self), tmp);
    };
    f.load = [setter](void* self, const Json& j, LoadContext& ctx) {
      M tmp{};
      TypeTraits<M>::fromJson(j, tmp, ctx);
      std::invoke(setter, *static_cast<T*>(self), tmp);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class G>
  TypeBuilder& property(std::string name, G getter) {
    using M = detail::Plain<decltype(std::invoke(getter, std::declval<const T&>()))>;
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = TypeTraits<M>::name();
    // Neither set nor load is filled in, so unlike a readOnly() member this property cannot be
    // given by scene data either.
    f.readOnly = true;
    const TypeRegistry* reg = &reg_;
    f.get = [getter, reg](void* self) {
      return TypeTraits<M>::toValue(std::invoke(getter, *static_cast<const T*>(self)), *reg);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A class-wide field, kept in the running app's statics (S is T::Statics).
  template <class S, class M>
  TypeBuilder& staticField(std::string name, M S::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = TypeTraits<M>::name();
    f.isStatic = true;
    const TypeRegistry* reg = &reg_;
    // The engine comes in with each call and its statics are looked up afresh, so nothing here
    // ties the field to one engine. The entry joins the same list as the ordinary fields but gets
    // no get, set or load, so code that walks the list must test isStatic before calling them.
    f.getStatic = [member, reg](Engine& e) {
      return TypeTraits<M>::toValue(detail::staticsOf(e).template get<S>().*member, *reg);
    };
    f.setStatic = [member, reg](Engine& e, const Value& v) {
      TypeTraits<M>::fromValue(v, detail::staticsOf(e).template get<S>().*member, *reg);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& op(std::string name, R (T::*fn)(A...)) {
    OpInfo o;
    o.name = name;
    o.params = {TypeTraits<detail::Plain<A>>::name()...};
    o.startsTask = std::is_same_v<R, Task>;
    const TypeRegistry* reg = &reg_;
    // The closure keeps its own copy of the name, which startTask needs when the operation returns
    // a Task.
    o.call = [fn, reg, name](void* self, std::span<const Value> args) {
      return detail::callMember(*static_cast<T*>(self), fn, args, *reg, name, std::index_sequence_for<A...>{});
    };
    info_.ops.push_back(std::move(o));
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& op(std::string name, R (T::*fn)(A...) const) {
    // A pointer to a const member function does not match the overload above, so it is wrapped in
    // a lambda and runs through callLambda. The lambda repeats the declared parameter types, so
    // LambdaSig sees the same list, and forward moves by-value arguments on.
    return opFn(std::move(name), [fn](T& self, A... a) -> R { return (self.*fn)(std::forward<A>(a)...); });
  }

  // An operation written as a lambda taking the object first: [](T& self, float x) { ... }.
  template <class F>
  TypeBuilder& opFn(std::string name, F fn) {
    using Sig = detail::LambdaSig<F>;
    using R = typename Sig::Ret;
    using Args = typename Sig::Args;
    OpInfo o;
    o.name = name;
    o.params = paramNames(static_cast<Args*>(nullptr));
    o.startsTask = std::is_same_v<R, Task>;
    const TypeRegistry* reg = &reg_;
    o.call = [fn, reg, name](void* self, std::span<const Value> args) {
      return detail::callLambda<T, F, R>(*static_cast<T*>(self), fn, args, *reg, name, static_cast<Args*>(nullptr),
                                         std::make_index_sequence<std::tuple_size_v<Args>>{});
    };
    info_.ops.push_back(std::move(o));
    return *this;
  }

 private:
  template <class... A>
  static std::vector<std::string> paramNames(std::tuple<A...>*) {
    return {TypeTraits<detail::Plain<A>>::name()...};
  }

  TypeRegistry& reg_;
  TypeInfo& info_;
};

namespace detail {
// &T::update names the class that declares the member found, so it is Component's empty one
// only when nothing down to T overrides it. Whatever makes the expression ill-formed (an
// overload, a private override) counts as code of its own.
template <class M>
concept EmptyFrameCall = std::same_as<M, void (Component::*)()>;

// Sets one bit for each frame call that T, or a class between it and Component, declares. A class
// overriding only update gets kUpdatePhase alone, and one overriding none gets 0. The inner
// requires matters: without it the concept would only be checked for being a valid expression, not
// for being true.
template <class T>
constexpr std::uint8_t framePhasesOf() {
  constexpr bool fixed = !requires { requires EmptyFrameCall<decltype(&T::fixedUpdate)>; };
  constexpr bool update = !requires { requires EmptyFrameCall<decltype(&T::update)>; };
  constexpr bool late = !requires { requires EmptyFrameCall<decltype(&T::lateUpdate)>; };
  return static_cast<std::uint8_t>((fixed ? kFixedUpdatePhase : 0) | (update ? kUpdatePhase : 0) |
                                   (late ? kLateUpdatePhase : 0));
}
}  // namespace detail

// Registration entry points.
template <class T>
void registerComponent(TypeRegistry& reg, std::string name) {
  static_assert(std::is_base_of_v<Component, T>);
  TypeInfo& info = reg.add(std::move(name), std::type_index(typeid(T)), TypeInfo::Category::Component);
  // Goes down by way of Component so that the address is adjusted when T has several bases. The
  // closures made by TypeBuilder rely on getting exactly this T*.
  info.cast = [](Object* o) -> void* { return static_cast<T*>(static_cast<Component*>(o)); };
  // An abstract type, or one without an accessible default constructor, is registered without a
  // create function. It can still serve as a base and describe its fields.
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    info.create = [] { return std::unique_ptr<Component>(new T()); };
  }
  info.framePhases = detail::framePhasesOf<T>();
  info.base = reg.find<Component>();
  TypeBuilder<T> b(reg, info);
  // Runs last, when the rest of the entry is filled in, so reflect() can replace a default such as
  // the base. A non-template reflect() inherited from a base takes that base's builder and does
  // not match, so a subclass without its own adds no fields.
  if constexpr (requires { T::reflect(b); }) T::reflect(b);
}

template <class T>
void registerAsset(TypeRegistry& reg, std::string name) {
  static_assert(std::is_base_of_v<Asset, T>);
  TypeInfo& info = reg.add(std::move(name), std::type_index(typeid(T)), TypeInfo::Category::Asset);
  info.cast = [](Object* o) -> void* { return static_cast<T*>(static_cast<Asset*>(o)); };
  // Asset itself is already in the registry at this point and would otherwise find itself as its
  // own base. For other kinds, Asset has to be registered first.
  if constexpr (!std::is_same_v<T, Asset>) info.base = reg.find<Asset>();
  TypeBuilder<T> b(reg, info);
  if constexpr (requires { T::reflect(b); }) T::reflect(b);
}

template <class T>
requires ReflectedRecord<T>
void registerRecord(TypeRegistry& reg, std::string name) {
  // No cast, create or base is set, as a record is reached through the field that holds it and
  // RecordRef already carries its address. Registration must come before the first conversion of a
  // T, which looks this entry up by type.
  TypeInfo& info = reg.add(std::move(name), std::type_index(typeid(T)), TypeInfo::Category::Record);
  TypeBuilder<T> b(reg, info);
  T::reflect(b);
}

}  // namespace dolvik
