/*
 * Parses the paths used in scripts and resolves them against the running engine, for reading and
 * for writing. parsePath splits text into a root and segments; read resolves the root through
 * readRoot, which reports how many segments it has used up, and applies step to the rest. assign
 * reads the parent of the last segment and writes into it, calling itself to store a changed list
 * or vector one level up. While reading, an absent object, an empty reference or an index out of
 * range gives a Resolved with a reason, whereas a malformed or impossible request throws
 * ScriptError.
 */
#include "tools/script/paths.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/assets/asset.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::script {

namespace {

// These words are tested before component types, so a bare root with one of these names is taken
// as a platform state.
const char* kStateRoots[] = {"app", "render", "device", "ar", "gallery", "share", "upload", "dialog", "toast", "url"};

// Bytes from 0x80 up are accepted so that UTF-8 letters stay whole, and the cast is needed because
// char may be signed. A hyphen also counts as part of a name.
bool isNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A cursor over the text: each method starts at i and leaves it on the first character it did not
// take. The view does not own its text, so the string must outlive the parser.
struct Parser {
  std::string_view s;
  std::size_t i = 0;

  [[noreturn]] void fail(const std::string& why) const { throw ScriptError("bad path " + std::string(s) + ": " + why); }

  std::string ident() {
    std::size_t start = i;
    while (i < s.size() && isNameChar(s[i])) ++i;
    if (i == start) fail("a name was expected at \"" + std::string(s.substr(start)) + "\"");
    return std::string(s.substr(start, i - start));
  }

  // Unquoted text ends at the stop character or at a dot, so object:Door.name yields Door and
  // leaves .name as a segment. A name that contains either character needs quotes.
  std::string quotedOrWord(char stop) {
    if (i < s.size() && s[i] == '"') return readQuoted(s, i);
    std::size_t start = i;
    while (i < s.size() && s[i] != stop && s[i] != '.') ++i;
    return std::string(s.substr(start, i - start));
  }

  // With stopAtColon a colon ends the path instead of being an error, which lets an inner path
  // hand control back to the outer one. In $A.b:C.d the inner call takes A.b, then the outer call
  // reads C as the type and .d as its own segment.
  Path parse(bool stopAtColon) {
    Path p;
    std::size_t begin = i;
    if (i >= s.size()) fail("empty path");
    if (s[i] == '$') {
      ++i;
      p.root.kind = PathRoot::Kind::Nested;
      // The recursion lets nested roots stack: in $$A:B:C the innermost path is A, B belongs to
      // the middle one and C to the outermost.
      p.root.nested = std::make_shared<Path>(parse(true));
      if (i >= s.size() || s[i] != ':') fail("\"$PATH\" must be followed by \":TypeName\"");
      ++i;
      p.root.typeName = ident();
    } else if (s[i] == '@') {
      ++i;
      p.root.kind = PathRoot::Kind::AtObject;
      if (i < s.size() && s[i] == '"') {
        p.root.objPath = readQuoted(s, i);
      } else {
        // Unquoted, the object path runs to the first colon, so dots, slashes and spaces can be
        // part of it. Only a colon makes quotes necessary.
        std::size_t start = i;
        while (i < s.size() && s[i] != ':') ++i;
        p.root.objPath = std::string(s.substr(start, i - start));
      }
      if (i >= s.size() || s[i] != ':') fail("\"@object\" must be followed by \":TypeName\"");
      ++i;
      p.root.typeName = ident();
    } else {
      std::string w = ident();
      // The prefix words are special only when a colon follows; without one, a component type may
      // carry the same name.
      bool colon = i < s.size() && s[i] == ':';
      if (w == "object" && colon) {
        ++i;
        p.root.kind = PathRoot::Kind::Object;
        p.root.name = quotedOrWord(':');
      } else if (w == "text" && colon) {
        ++i;
        p.root.kind = PathRoot::Kind::Text;
        p.root.name = quotedOrWord(':');
      } else if (w == "http" && colon) {
        ++i;
        p.root.kind = PathRoot::Kind::Http;
        p.root.name = quotedOrWord(':');
      } else if (w == "pref" && i < s.size() && s[i] == '.') {
        ++i;
        p.root.kind = PathRoot::Kind::Pref;
        // The key takes everything that is left, dots and brackets included, so pref.a.b means the
        // key "a.b". That is why this branch returns without reading segments.
        std::size_t start = i;
        while (i < s.size() && !(stopAtColon && s[i] == ':')) ++i;
        p.root.name = std::string(s.substr(start, i - start));
        if (p.root.name.empty()) fail("a preference key was expected");
        p.text = std::string(s.substr(begin, i - begin));
        return p;
      } else if (std::find(std::begin(kStateRoots), std::end(kStateRoots), w) != std::end(kStateRoots)) {
        p.root.kind = PathRoot::Kind::State;
        p.root.name = w;
      } else {
        p.root.kind = PathRoot::Kind::Type;
        p.root.name = w;
      }
    }
    while (i < s.size()) {
      char c = s[i];
      if (c == '.') {
        ++i;
        Segment seg;
        seg.name = ident();
        p.segments.push_back(std::move(seg));
      } else if (c == '[') {
        std::size_t close = s.find(']', i);
        if (close == std::string_view::npos) fail("unclosed [");
        Segment seg;
        seg.isIndex = true;
        // The number must fill the brackets exactly, so [], [ 1] and [1x] are all errors. A
        // negative index parses here and is refused later as out of range.
        auto r = std::from_chars(s.data() + i + 1, s.data() + close, seg.index);
        if (r.ec != std::errc() || r.ptr != s.data() + close) fail("bad index");
        i = close + 1;
        p.segments.push_back(std::move(seg));
      } else if (c == ':' && stopAtColon) {
        break;
      } else {
        fail(std::string("unexpected \"") + c + "\"");
      }
    }
    // Covers only this path's own part of the input, so an error about a nested path quotes just
    // the inner text.
    p.text = std::string(s.substr(begin, i - begin));
    return p;
  }
};

// The path must have at least one segment, since pop_back on an empty list is undefined. assign
// checks this before calling.
Path withoutLast(const Path& p) {
  Path q = p;
  q.segments.pop_back();
  return q;
}

// The order matters: null and alive() are tested before object() is followed, and the scene
// pointer is tested before it is used.
bool isLoadedAndLive(Component* c) {
  return c && c->alive() && !c->object().destroying() && c->object().scene() && c->object().scene()->isLoaded();
}

}  // namespace

// Passing false makes a stray colon an error at this level, where no outer path could take it.
Path parsePath(const std::string& text) {
  Parser ps{text};
  Path p = ps.parse(false);
  if (ps.i != text.size()) ps.fail("unexpected text after the path");
  return p;
}

// Prefers the component held in a static field named "singleton", provided it is live and in a
// loaded scene. Otherwise the first match from the engine is used, so with several instances the
// result depends on the engine's order. An unknown type gives null.
Component* PathEvaluator::instanceOf(const std::string& typeName) {
  const TypeInfo* t = engine_.registry().find(typeName);
  if (!t || t->category != TypeInfo::Category::Component) return nullptr;
  if (const FieldInfo* s = t->findField("singleton"); s && s->isStatic) {
    Value v = s->getStatic(engine_);
    if (v.kind() == Value::Kind::Component && isLoadedAndLive(v.asComponent())) return v.asComponent();
  }
  auto all = engine_.findComponents(*t, true);
  return all.empty() ? nullptr : all.front();
}

// Sets consumed to the number of leading segments the root has already answered, so that read does
// not apply them twice. It is 1 for a static field, the length of the match for a state, all of
// them for http, and 0 otherwise.
Resolved PathEvaluator::readRoot(const Path& p, std::size_t& consumed) {
  const auto& reg = engine_.registry();
  consumed = 0;
  auto typeOrFail = [&](const std::string& name) -> const TypeInfo& {
    const TypeInfo* t = reg.find(name);
    if (!t || t->category != TypeInfo::Category::Component) {
      // A type listed as unavailable gets its recorded reason instead of being called unknown.
      if (auto u = unavailable_.find(name); u != unavailable_.end()) throw ScriptError("not available: " + u->second);
      throw ScriptError("unknown component type " + name);
    }
    return *t;
  };
  switch (p.root.kind) {
    case PathRoot::Kind::Type: {
      const TypeInfo& t = typeOrFail(p.root.name);
      // Static fields are tried first, so they can be read even when no instance is live. The
      // instance lookup follows only if the first segment names no static field.
      if (!p.segments.empty() && !p.segments[0].isIndex) {
        if (const FieldInfo* f = t.findField(p.segments[0].name); f && f->isStatic) {
          consumed = 1;
          return Resolved::ok(f->getStatic(engine_));
        }
      }
      Component* c = instanceOf(p.root.name);
      if (!c) return Resolved::missing("there is no live " + p.root.name);
      return Resolved::ok(c);
    }
    case PathRoot::Kind::AtObject: {
      const TypeInfo& t = typeOrFail(p.root.typeName);
      SceneObject* o = nullptr;
      // The same object path may exist in several scenes; the first loaded scene that has it wins.
      for (Scene* s : engine_.loadedScenes()) {
        if ((o = s->findPath(p.root.objPath))) break;
      }
      if (!o) return Resolved::missing("there is no object at \"" + p.root.objPath + "\"");
      Component* c = o->getComponent(t);
      if (!c) return Resolved::missing("\"" + p.root.objPath + "\" has no " + t.name);
      return Resolved::ok(c);
    }
    case PathRoot::Kind::Nested: {
      const TypeInfo& t = typeOrFail(p.root.typeName);
      Resolved inner = read(*p.root.nested);
      // Passes the inner failure on unchanged, so the script sees the reason from where the path
      // really broke.
      if (!inner.found) return inner;
      if (inner.value.isNull()) return Resolved::missing(p.root.nested->text + " is empty");
      SceneObject* o = nullptr;
      try {
        o = inner.value.asObject();
      } catch (const ValueError&) {
        throw ScriptError(p.root.nested->text + " is not a scene object or component");
      }
      if (!o) return Resolved::missing(p.root.nested->text + " is empty");
      // Searches beneath the object too, so the component found may sit on a child.
      Component* c = o->getComponentInChildren(t, true);
      if (!c) return Resolved::missing("no " + t.name + " on or beneath " + p.root.nested->text);
      return Resolved::ok(c);
    }
    case PathRoot::Kind::Object: {
      SceneObject* o = engine_.findAny(p.root.name);
      if (!o) return Resolved::missing("there is no object \"" + p.root.name + "\"");
      return Resolved::ok(o);
    }
    case PathRoot::Kind::Pref:
      if (!prefReader) throw ScriptError("not available: preferences (platform services)");
      return prefReader(p.root.name);
    case PathRoot::Kind::Text:
      if (!textReader) throw ScriptError("not available: the text lookup");
      return textReader(p.root.name);
    case PathRoot::Kind::Http:
      if (!httpReader) throw ScriptError("not available: the HTTP client (platform services)");
      // The reader receives all the segments and interprets them itself, so nothing may be left
      // over for step.
      consumed = p.segments.size();
      return httpReader(p.root.name, p.segments);
    case PathRoot::Kind::State: {
      std::string key = p.root.name;
      std::size_t best = std::string::npos;
      std::string bestKey;
      if (states_.count(key)) {
        best = 0;
        bestKey = key;
      }
      // Lengthens the key one name at a time and keeps the longest registered match. If "ar" and
      // "ar.x" were both registered, ar.x.count would pick "ar.x" with consumed at 1 and leave
      // .count to step. An index ends the search.
      for (std::size_t k = 0; k < p.segments.size() && !p.segments[k].isIndex; ++k) {
        key += "." + p.segments[k].name;
        if (states_.count(key)) {
          best = k + 1;
          bestKey = key;
        }
      }
      if (best == std::string::npos) {
        std::string full = p.root.name + (p.segments.empty() ? "" : "." + p.segments[0].name);
        // The longer name is tried first, so a reason recorded for one state is preferred over the
        // one for its whole root.
        for (const auto& probe : {full, p.root.name}) {
          if (auto u = unavailable_.find(probe); u != unavailable_.end())
            throw ScriptError("not available: " + u->second);
        }
        throw ScriptError("unknown platform state " + p.text);
      }
      consumed = best;
      return Resolved::ok(states_.at(bestKey).get());
    }
  }
  throw ScriptError("bad path " + p.text);
}

// Applies one segment to a value. Null is handled before anything else, because the branches below
// follow the pointers they are given.
Resolved PathEvaluator::step(const Value& v, const Segment& s) {
  const auto& reg = engine_.registry();
  if (v.isNull())
    return Resolved::missing("an empty reference comes before " +
                             (s.isIndex ? "[" + std::to_string(s.index) + "]" : "." + s.name));
  if (s.isIndex) {
    if (v.kind() != Value::Kind::List)
      throw ScriptError("[" + std::to_string(s.index) + "] needs a list, not " + v.kindName());
    const auto& l = v.asList();
    // The size is cast to a signed type so that a negative index compares correctly instead of
    // turning into a huge number.
    if (s.index < 0 || s.index >= static_cast<long long>(l.size())) {
      return Resolved::missing("index " + std::to_string(s.index) + " is out of range (count " +
                               std::to_string(l.size()) + ")");
    }
    return Resolved::ok(l[static_cast<std::size_t>(s.index)]);
  }
  const std::string& name = s.name;
  switch (v.kind()) {
    case Value::Kind::List:
      if (name == "count") return Resolved::ok(static_cast<std::int64_t>(v.asList().size()));
      throw ScriptError("a list offers [N] and .count, not ." + name);
    case Value::Kind::Vector: {
      static const char* kXyzw = "xyzw";
      static const char* kRgba = "rgba";
      int idx = -1;
      // Letters give their position, so both .z and .b read slot 2. The names width and height map
      // to slots 2 and 3, the last two parts of a rectangle.
      if (name.size() == 1) {
        if (const char* p = std::strchr(kXyzw, name[0])) idx = static_cast<int>(p - kXyzw);
        if (const char* p = std::strchr(kRgba, name[0])) idx = static_cast<int>(p - kRgba);
      }
      if (name == "width") idx = 2;
      if (name == "height") idx = 3;
      // The size decides which names are valid: .w is slot 3, so a vector of three refuses it.
      if (idx < 0 || idx >= v.size()) throw ScriptError("a vector of " + std::to_string(v.size()) + " has no ." + name);
      return Resolved::ok(v.component(idx));
    }
    case Value::Kind::Component:
    case Value::Kind::Object:
    case Value::Kind::Asset:
    case Value::Kind::Record: {
      const TypeInfo* type = nullptr;
      void* self = nullptr;
      const FieldInfo* f = nullptr;
      if (v.kind() == Value::Kind::Component) {
        Component* c = v.asComponent();
        type = &c->type();
        // The lookup returns the field together with the pointer its getter expects, so self has
        // to come from the hit and not from c.
        auto hit = type->findField(name, c);
        f = hit.field;
        self = hit.self;
      } else if (v.kind() == Value::Kind::Object) {
        SceneObject* o = v.asObject();
        type = reg.find<SceneObject>();
        auto hit = type->findField(name, o);
        f = hit.field;
        self = hit.self;
      } else if (v.kind() == Value::Kind::Asset) {
        Asset* a = v.asAsset().get();
        type = reg.typeOf(*a);
        if (!type) throw ScriptError("this kind of asset is not registered");
        auto hit = type->findField(name, a);
        f = hit.field;
        self = hit.self;
        // Declared fields win; only then are dynamic getters asked, from the asset's own type up
        // through its bases. Each one needs the pointer cast to its own type first.
        if (!f) {
          for (const TypeInfo* t = type; t; t = t->base) {
            if (t->dynamicGet) {
              if (auto d = t->dynamicGet(t->cast ? t->cast(a) : a, name)) return Resolved::ok(*d);
            }
          }
        }
      } else {
        const RecordRef& r = v.asRecord();
        type = r.type;
        f = type->findField(name);
        self = r.get();
      }
      if (!f) throw ScriptError(type->name + " has no field " + name);
      if (f->isStatic) return Resolved::ok(f->getStatic(engine_));
      return Resolved::ok(f->get(self));
    }
    default:
      throw ScriptError(v.kindName() + " has no field " + name);
  }
}

Resolved PathEvaluator::read(const Path& p) {
  std::size_t consumed = 0;
  Resolved r = readRoot(p, consumed);
  // Stops at the first missing result, so the reason returned belongs to the earliest segment that
  // failed.
  for (std::size_t k = consumed; k < p.segments.size() && r.found; ++k) r = step(r.value, p.segments[k]);
  return r;
}

// Writes one named field on a component, object, asset or record. The container must not be a null
// reference, which assign rules out beforehand.
void PathEvaluator::assignField(const Value& container, const std::string& name, const Value& v) {
  const auto& reg = engine_.registry();
  const TypeInfo* type = nullptr;
  const FieldInfo* f = nullptr;
  void* self = nullptr;
  Object* obj = nullptr;
  switch (container.kind()) {
    case Value::Kind::Component: {
      Component* c = container.asComponent();
      type = &c->type();
      auto hit = type->findField(name, c);
      f = hit.field;
      self = hit.self;
      break;
    }
    case Value::Kind::Object: {
      SceneObject* o = container.asObject();
      type = reg.find<SceneObject>();
      auto hit = type->findField(name, o);
      f = hit.field;
      self = hit.self;
      break;
    }
    case Value::Kind::Asset: {
      obj = container.asAsset().get();
      type = reg.typeOf(*obj);
      if (!type) throw ScriptError("this kind of asset is not registered");
      auto hit = type->findField(name, obj);
      f = hit.field;
      self = hit.self;
      if (!f) {
        for (const TypeInfo* t = type; t; t = t->base) {
          try {
            // A true result means the setter accepted the name, and the work is done. This path
            // returns before the shared error handling below, so it converts ValueError itself.
            if (t->dynamicSet && t->dynamicSet(t->cast ? t->cast(obj) : obj, name, v)) return;
          } catch (const ValueError& e) {
            throw ScriptError("cannot assign " + name + ": " + e.what());
          }
        }
      }
      break;
    }
    case Value::Kind::Record: {
      const RecordRef& r = container.asRecord();
      type = r.type;
      f = type->findField(name);
      self = r.get();
      break;
    }
    default:
      throw ScriptError("cannot assign ." + name + " on " + container.kindName());
  }
  if (!f) throw ScriptError(type->name + " has no field " + name);
  try {
    if (f->isStatic) {
      f->setStatic(engine_, v);
    } else {
      if (f->readOnly || !f->set) throw ScriptError(type->name + "." + name + " is read-only");
      f->set(self, v);
    }
  } catch (const ValueError& e) {
    throw ScriptError("cannot assign " + type->name + "." + name + ": " + e.what());
  }
}

// Tries a state whose full key matches, then a preference, then the parent of the last segment.
// Lists and vectors are values here, so they are copied, changed and assigned back one level up.
// Setting X.position.y to 3 on (1, 2, 4) therefore ends as an assignment of (1, 3, 4) to
// X.position.
void PathEvaluator::assign(const Path& p, const Value& v) {
  if (p.root.kind == PathRoot::Kind::State) {
    std::string key = p.root.name;
    for (const auto& s : p.segments) key += s.isIndex ? "[" + std::to_string(s.index) + "]" : "." + s.name;
    // Unlike reading, this needs the whole key to match. A longer path falls through, so that a
    // part of a list or vector state can be rebuilt and then reach the state's setter through the
    // recursion.
    if (auto it = states_.find(key); it != states_.end()) {
      if (!it->second.set) throw ScriptError(key + " is read-only");
      try {
        it->second.set(v);
      } catch (const ValueError& e) {
        throw ScriptError("cannot assign " + key + ": " + e.what());
      }
      return;
    }
  }
  if (p.root.kind == PathRoot::Kind::Pref) {
    if (!prefWriter) throw ScriptError("not available: preferences (platform services)");
    prefWriter(p.root.name, v);
    return;
  }
  if (p.segments.empty()) throw ScriptError("cannot assign to " + p.text);
  Path parentPath = withoutLast(p);
  Resolved parent = read(parentPath);
  if (!parent.found) throw ScriptError("cannot assign " + p.text + ": " + parent.why);
  const Segment& last = p.segments.back();
  if (last.isIndex) {
    if (parent.value.kind() != Value::Kind::List) throw ScriptError(parentPath.text + " is not a list");
    // Works on a copy, which the recursive call then writes back whole, so the change goes through
    // the owner's setter.
    Value::List l = parent.value.asList();
    if (last.index < 0 || last.index >= static_cast<long long>(l.size()))
      throw ScriptError("index out of range in " + p.text);
    l[static_cast<std::size_t>(last.index)] = v;
    assign(parentPath, Value(std::move(l)));
    return;
  }
  if (parent.value.kind() == Value::Kind::Vector) {
    const Value& vec = parent.value;
    double comps[4] = {0, 0, 0, 0};
    for (int k = 0; k < vec.size(); ++k) comps[k] = vec.component(k);
    // The two tables are read in parallel: "b" is entry 6, and slots[6] is 2. They must agree with
    // the names step accepts, or a part could be read but not written.
    const std::string names[] = {"x", "y", "z", "w", "r", "g", "b", "a", "width", "height"};
    const int slots[] = {0, 1, 2, 3, 0, 1, 2, 3, 2, 3};
    int idx = -1;
    for (int k = 0; k < 10; ++k) {
      if (names[k] == last.name) idx = slots[k];
    }
    if (idx < 0 || idx >= vec.size())
      throw ScriptError("a vector of " + std::to_string(vec.size()) + " has no ." + last.name);
    // Guards only the number conversion, so errors from the recursive assignment below keep their
    // own message.
    try {
      comps[idx] = v.asNumber();
    } catch (const ValueError& e) {
      throw ScriptError(e.what());
    }
    // Size and flavor are carried over, so the new value stays the same sort of vector as the one
    // it replaces.
    assign(parentPath, Value::vector(comps, vec.size(), vec.flavor()));
    return;
  }
  if (parent.value.isNull()) throw ScriptError("cannot assign " + p.text + ": " + parentPath.text + " is empty");
  assignField(parent.value, last.name, v);
}

// For callers that need a live component pointer and nothing else. Missing paths, other kinds of
// value and null components all throw, so the result is never null.
Component* PathEvaluator::target(const Path& p) {
  Resolved r = read(p);
  if (!r.found) throw ScriptError("no target " + p.text + ": " + r.why);
  if (r.value.kind() != Value::Kind::Component || !r.value.asComponent())
    throw ScriptError(p.text + " is not a component");
  return r.value.asComponent();
}

}  // namespace dolvik::script
