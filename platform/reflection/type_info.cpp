/*
 * Describes types at run time and looks up their fields and operations by name. A TypeInfo is one
 * link in a chain that runs through base to its ancestors; lookups walk it from the derived end,
 * so a derived declaration hides one of the same name further up. invoke builds on findOps, picks
 * by argument count and casts the object to the type that declared the operation. TypeRegistry
 * owns the descriptions and indexes them by name and by C++ type. The helpers at the end turn JSON
 * into numbers, vectors, colours and record fields, and report bad input as ValueError.
 */
#include "platform/reflection/type_info.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/assets/asset.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

// Compares addresses, not names, so both sides must be the registered TypeInfo objects and not
// copies. A type counts as its own base.
bool TypeInfo::isA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    if (t == &other) return true;
  }
  return false;
}

TypeInfo::FieldHit TypeInfo::findField(std::string_view fieldName, Object* obj) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const auto& f : t->fields) {
      // self stays null when there is no object or the type has no cast; callers must check it
      // before using an instance field.
      if (f.name == fieldName) return {&f, (t->cast && obj) ? t->cast(obj) : nullptr, t};
    }
  }
  return {};
}

const FieldInfo* TypeInfo::findField(std::string_view fieldName) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const auto& f : t->fields) {
      if (f.name == fieldName) return &f;
    }
  }
  return nullptr;
}

// Derived operations come first in the result. The hits point into the ops vectors, so adding
// operations to a type afterwards can leave them dangling.
std::vector<TypeInfo::OpHit> TypeInfo::findOps(std::string_view opName) const {
  std::vector<OpHit> out;
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const auto& o : t->ops) {
      if (o.name == opName) out.push_back({&o, t});
    }
  }
  return out;
}

const OpInfo* TypeInfo::findOp(std::string_view opName, std::size_t arity) const {
  for (const auto& h : findOps(opName)) {
    if (h.op->params.size() == arity) return h.op;
  }
  return nullptr;
}

bool TypeInfo::hasOp(std::string_view opName) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (const auto& o : t->ops) {
      if (o.name == opName) return true;
    }
  }
  return false;
}

// The first hit with the right count wins, so a derived operation overrides a base one only when
// both take the same number of arguments. pick points into hits, which must therefore live until
// the call is done.
Value TypeInfo::invoke(Object* obj, std::string_view opName, std::span<const Value> args) const {
  auto hits = findOps(opName);
  if (hits.empty()) throw ValueError(name + " has no operation " + std::string(opName));
  const OpHit* pick = nullptr;
  for (const auto& h : hits) {
    if (h.op->params.size() == args.size()) {
      pick = &h;
      break;
    }
  }
  std::span<const Value> use = args;
  if (!pick && args.size() == 1) {
    // A message with a value reaches an operation without parameters too.
    for (const auto& h : hits) {
      if (h.op->params.empty()) {
        pick = &h;
        use = {};
        break;
      }
    }
  }
  if (!pick) {
    std::string arities;
    // With overloads of one and two parameters and three arguments given, the message ends in
    // "takes 1 or 2 argument(s), not 3".
    for (const auto& h : hits) arities += (arities.empty() ? "" : " or ") + std::to_string(h.op->params.size());
    throw ValueError(name + "." + std::string(opName) + " takes " + arities + " argument(s), not " +
                     std::to_string(args.size()));
  }
  // The cast is the declaring type's, not this type's: the operation expects a pointer to the
  // class it was declared on.
  void* self = pick->owner->cast ? pick->owner->cast(obj) : obj;
  return pick->op->call(self, use);
}

TypeInfo& TypeRegistry::add(std::string name, std::type_index cpp, TypeInfo::Category category) {
  if (byName_.count(name)) throw std::logic_error("type registered twice: " + name);
  // Growing a deque at its end leaves existing elements where they are, so the pointers in both
  // maps and the returned reference stay valid. A vector would break them.
  TypeInfo& t = types_.emplace_back();
  t.name = std::move(name);
  t.cppType = cpp;
  t.category = category;
  byName_[t.name] = &t;
  byCpp_[cpp] = &t;
  return t;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::find(std::type_index cpp) const {
  auto it = byCpp_.find(cpp);
  return it == byCpp_.end() ? nullptr : it->second;
}

// The fallback looks up the exact dynamic type and does not climb to a base, so an unregistered
// class gives null.
const TypeInfo* TypeRegistry::typeOf(const Object& obj) const {
  if (auto* c = dynamic_cast<const Component*>(&obj)) {
    if (c->alive()) return &c->type();
  }
  return find(std::type_index(typeid(obj)));
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (const auto& t : types_) out.push_back(&t);
  return out;
}

void TypeRegistry::throwUnregistered(const char* cppName) {
  throw std::logic_error(std::string("type not registered: ") + cppName);
}

// ---- traits helpers ----

namespace detail {

void conversionError(const std::string& expected, const Value& got) {
  throw ValueError("expected " + expected + ", found " + got.toString());
}

void jsonError(const std::string& expected, const Json& got) {
  std::string shown = got.dump();
  // Keeps the shown text within 60 bytes: 57 of the value plus three dots.
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  throw ValueError("expected " + expected + ", found " + shown);
}

double jsonNumber(const Json& j, const char* what) {
  if (!j.is_number()) jsonError(what, j);
  return j.get<double>();
}

// Missing components stay 0, and count tells the caller how many were given. maxN must not exceed
// 4, the size of the result.
Vec4 jsonVector(const Json& j, int minN, int maxN, const char* what, int* count) {
  if (!j.is_array() || static_cast<int>(j.size()) < minN || static_cast<int>(j.size()) > maxN) jsonError(what, j);
  Vec4 v(0);
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) jsonError(what, j);
    v[static_cast<int>(i)] = j[i].get<float>();
  }
  if (count) *count = static_cast<int>(j.size());
  return v;
}

void loadRecordFields(const TypeInfo& type, void* self, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) jsonError("an object with the fields of " + type.name, j);
  for (const auto& [key, value] : j.items()) {
    const FieldInfo* f = type.findField(key);
    if (!f || !f->load) throw ValueError("unknown field \"" + key + "\" of " + type.name);
    try {
      f->load(self, value, ctx);
    } catch (const ValueError& e) {
      // Puts the key in front of the message, so an error inside nested records reads as a path
      // from the outer field inward.
      throw ValueError(key + ": " + e.what());
    }
  }
}

}  // namespace detail

void TypeTraits<Color>::fromJson(const Json& j, Color& out, LoadContext&) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    auto hex = [&](std::size_t at) {
      unsigned v = 0;
      auto r = std::from_chars(s.data() + at, s.data() + at + 2, v, 16);
      // Both digits must be consumed: "1G" parses as 1 but stops one character early and is
      // rejected here.
      if (r.ec != std::errc() || r.ptr != s.data() + at + 2) detail::jsonError("\"#RRGGBB\" or \"#RRGGBBAA\"", j);
      return static_cast<float>(v) / 255.0f;
    };
    if (s.size() != 7 && s.size() != 9) detail::jsonError("\"#RRGGBB\" or \"#RRGGBBAA\"", j);
    if (s[0] != '#') detail::jsonError("\"#RRGGBB\" or \"#RRGGBBAA\"", j);
    // "#FF8000" gives 1, 128/255 or about 0.5, 0, and alpha 1. The length was checked above, so no
    // pair reads past the end.
    out = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    return;
  }
  int n = 0;
  Vec4 v = detail::jsonVector(j, 3, 4, "[r, g, b] or [r, g, b, a]", &n);
  // Array components are taken as they stand, neither divided by 255 nor clamped.
  out = {v.x, v.y, v.z, n == 4 ? v.w : 1.0f};
}

}  // namespace dolvik
