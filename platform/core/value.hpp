#pragma once
// A dynamically typed value: what reflection reads and writes, what named messages carry and
// what scenario scripts compare.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace dolvik {

class SceneObject;
class Component;
class Asset;
struct TypeInfo;

// A conversion or access that the target cannot take: a wrong type, a bad name, a bad index.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Live struct inside some owner (a catalogue record in a component's list, for example).
struct RecordRef {
  void* ptr = nullptr;
  const TypeInfo* type = nullptr;
  std::shared_ptr<Lifeline> owner;  // empty: not tied to an object's lifetime
  [[nodiscard]] void* get() const { return (!owner || owner->alive) ? ptr : nullptr; }
};

class Value {
 public:
  enum class Kind { Null, Bool, Int, Float, String, Vector, Object, Component, Asset, List, Record };
  // How the components of a Vector read back: (x, y, z, w), (r, g, b, a), (x, y, width, height).
  enum class Flavor { Plain, Rotation, Rgba, Area };
  using List = std::vector<Value>;

  Value() = default;
  Value(std::nullptr_t) {}                                                                                    // NOLINT
  Value(bool b) : kind_(Kind::Bool), i_(b ? 1 : 0) {}                                                         // NOLINT
  Value(int v) : kind_(Kind::Int), i_(v) {}                                                                   // NOLINT
  Value(std::int64_t v) : kind_(Kind::Int), i_(v) {}                                                          // NOLINT
  Value(float v) : kind_(Kind::Float), f_(v) {}                                                               // NOLINT
  Value(double v) : kind_(Kind::Float), f_(v) {}                                                              // NOLINT
  Value(const char* s) : kind_(Kind::String), s_(s) {}                                                        // NOLINT
  Value(std::string s) : kind_(Kind::String), s_(std::move(s)) {}                                             // NOLINT
  Value(Vec2 v) : kind_(Kind::Vector), n_(2) { set4(v.x, v.y, 0, 0); }                                        // NOLINT
  Value(Vec3 v) : kind_(Kind::Vector), n_(3) { set4(v.x, v.y, v.z, 0); }                                      // NOLINT
  Value(Vec4 v) : kind_(Kind::Vector), n_(4) { set4(v.x, v.y, v.z, v.w); }                                    // NOLINT
  Value(const Quat& q) : kind_(Kind::Vector), n_(4), flavor_(Flavor::Rotation) { set4(q.x, q.y, q.z, q.w); }  // NOLINT
  Value(const Color& c) : kind_(Kind::Vector), n_(4), flavor_(Flavor::Rgba) { set4(c.r, c.g, c.b, c.a); }     // NOLINT
  Value(const Rect& r) : kind_(Kind::Vector), n_(4), flavor_(Flavor::Area) {
    set4(r.x, r.y, r.width, r.height);
  }                                                                                        // NOLINT
  Value(SceneObject* o);                                                                   // NOLINT
  Value(Component* c);                                                                     // NOLINT
  Value(std::shared_ptr<Asset> a);                                                         // NOLINT
  Value(List list) : kind_(Kind::List), list_(std::make_shared<List>(std::move(list))) {}  // NOLINT
  Value(RecordRef r) : kind_(Kind::Record), record_(std::move(r)) {}                       // NOLINT

  static Value vector(const double* comps, int n, Flavor flavor = Flavor::Plain);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool isNull() const;  // also true for a reference whose target is gone
  [[nodiscard]] bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::Float || kind_ == Kind::Bool; }
  [[nodiscard]] Flavor flavor() const { return flavor_; }
  [[nodiscard]] int size() const { return n_; }  // vector components

  // Typed reads; each throws ValueError when the value is not of that kind.
  [[nodiscard]] bool asBool() const;
  [[nodiscard]] std::int64_t asInt() const;  // integers; decimals only when whole
  [[nodiscard]] double asNumber() const;
  [[nodiscard]] const std::string& asString() const;
  [[nodiscard]] double component(int i) const;
  [[nodiscard]] Vec3 asVec3() const;
  [[nodiscard]] Vec2 asVec2() const;
  [[nodiscard]] Vec4 asVec4() const;
  [[nodiscard]] Quat asQuat() const;  // from (x, y, z, w), or from Euler degrees (x, y, z)
  [[nodiscard]] Color asColor() const;
  [[nodiscard]] Rect asRect() const;
  [[nodiscard]] SceneObject* asObject() const;  // a component yields its scene object
  [[nodiscard]] Component* asComponent() const;
  [[nodiscard]] const std::shared_ptr<Asset>& asAsset() const;
  [[nodiscard]] const List& asList() const;
  [[nodiscard]] const RecordRef& asRecord() const;

  [[nodiscard]] std::string kindName() const;
  // Readable form for scripts and messages: 12, 0.5, "text", (1, 2, 3), null, [a, b].
  [[nodiscard]] std::string toString() const;
  // The text of a string, the name of an object, component or asset, otherwise toString().
  [[nodiscard]] std::string toText() const;

 private:
  // An object, component or asset reference as toString and toText show it. With the scene
  // types (scene/scene_values.cpp), like the constructors and asObject, since the core does
  // not see them.
  [[nodiscard]] std::string referenceToString() const;
  [[nodiscard]] std::string referenceName() const;

  void set4(double a, double b, double c, double d) {
    v_[0] = a;
    v_[1] = b;
    v_[2] = c;
    v_[3] = d;
  }

  Kind kind_ = Kind::Null;
  std::int64_t i_ = 0;
  double f_ = 0;
  std::string s_;
  double v_[4] = {0, 0, 0, 0};
  int n_ = 0;
  Flavor flavor_ = Flavor::Plain;
  Ref<SceneObject> object_;
  Ref<Component> component_;
  std::shared_ptr<Asset> asset_;
  std::shared_ptr<List> list_;
  RecordRef record_;
};

// Formats a number as scripts and logs show it: integers without a point, others in the
// shortest form that reads back to the same float.
std::string formatNumber(double v);
// A string as scripts write it: in double quotes, with quotes, backslashes and newlines escaped.
std::string quoteString(const std::string& s);

}  // namespace dolvik
