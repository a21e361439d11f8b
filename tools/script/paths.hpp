#pragma once
// PATHs of scenario scripts: what they name, how they are read, and how they are assigned.
//
//   TypeName.field[2].x          the singleton (or first live instance) of a component type
//   TypeName.staticField         a class-wide field
//   @"Object/Path":TypeName.f    the component of that type on the object at that path
//   $PATH:TypeName.f             the first component of that type on or beneath what PATH reaches
//   object:"NAME".active         the live object of that name, active or not
//   pref.KEY, text:"KEY", http:"PATH".count, app.targetFrameRate, render.skybox, ...

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.hpp"
#include "tools/script/syntax.hpp"

namespace dolvik {
class Engine;
class Component;
}  // namespace dolvik

namespace dolvik::script {

struct Path;

struct PathRoot {
  enum class Kind { Type, AtObject, Nested, Object, Pref, Text, Http, State };
  Kind kind = Kind::Type;
  std::string name;      // type name; object name; pref or text key; http path; state root word
  std::string objPath;   // @"A/B"
  std::string typeName;  // for @ and $
  std::shared_ptr<Path> nested;
};

struct Segment {
  bool isIndex = false;
  std::string name;
  long long index = 0;
};

struct Path {
  PathRoot root;
  std::vector<Segment> segments;
  std::string text;  // as written
};

// Parses a PATH; throws ScriptError for bad syntax.
Path parsePath(const std::string& text);

// The result of reading a PATH: either a value, or the reason the path cannot be followed
// (a reference on the way is empty, an index is out of range).
struct Resolved {
  bool found = false;
  Value value;
  std::string why;
  static Resolved ok(Value v) { return {true, std::move(v), {}}; }
  static Resolved missing(std::string why) { return {false, {}, std::move(why)}; }
};

// The platform's own states and records (app.*, render.*, device.*, gallery.last.title, ...),
// keyed by their dotted names. Later platform services add theirs.
struct StateEntry {
  std::function<Value()> get;
  std::function<void(const Value&)> set;  // empty: read-only
};

class PathEvaluator {
 public:
  explicit PathEvaluator(Engine& engine) : engine_(engine) {}

  void addState(std::string key, StateEntry entry) { states_[std::move(key)] = std::move(entry); }
  // Roots that a later service provides: reading them reports it as not available yet.
  void addUnavailableRoot(std::string root, std::string what) { unavailable_[std::move(root)] = std::move(what); }
  // pref.KEY, text:"KEY", http:"PATH" are served by hooks that services install. An absent
  // preference reads as null; checks compare it as the zero of the type they ask for.
  std::function<Resolved(const std::string& key)> prefReader;
  std::function<void(const std::string& key, const Value& v)> prefWriter;
  std::function<Resolved(const std::string& key)> textReader;
  std::function<Resolved(const std::string& path, const std::vector<Segment>& rest)> httpReader;

  Resolved read(const Path& p);
  void assign(const Path& p, const Value& v);
  // A TARGET: the component a path root names. Throws ScriptError when it cannot be found.
  Component* target(const Path& p);

  // The component a type name stands for: its published singleton, else its first live
  // instance in the loaded scenes, enabled or not. Null when there is none.
  Component* instanceOf(const std::string& typeName);

 private:
  Resolved readRoot(const Path& p, std::size_t& consumed);
  Resolved step(const Value& v, const Segment& s);
  void assignField(const Value& container, const std::string& name, const Value& v);
  Engine& engine_;
  std::map<std::string, StateEntry> states_;
  std::map<std::string, std::string> unavailable_;
};

}  // namespace dolvik::script
