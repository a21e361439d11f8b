/*
 * Reads, checks and prints a dynamically typed value whose kind_ selects the field that holds its
 * content. The typed reads accept their own kind, in some cases a close one too, and otherwise
 * throw through wrong(), which puts the value's toString() text in the message. Printing goes
 * through formatNumber and quoteString, and lists recurse into their items.
 */
#include "platform/core/value.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dolvik {

// A null pointer leaves the kind at Null, which is why isNull can treat the Asset kind as present.
Value::Value(std::shared_ptr<Asset> a) {
  if (a) {
    kind_ = Kind::Asset;
    asset_ = std::move(a);
  }
}

// n must be 0 to 4, with that many numbers in comps. It is stored as given, and component() checks
// its index against it; unused places are zeroed.
Value Value::vector(const double* comps, int n, Flavor flavor) {
  Value v;
  v.kind_ = Kind::Vector;
  v.n_ = n;
  v.flavor_ = flavor;
  for (int i = 0; i < 4; ++i) v.v_[i] = i < n ? comps[i] : 0.0;
  return v;
}

bool Value::isNull() const {
  switch (kind_) {
    case Kind::Null:
      return true;
    // A reference can die after the value was made. kind_ then still says Object, so test isNull,
    // not kind(), for presence.
    case Kind::Object:
      return object_.get() == nullptr;
    case Kind::Component:
      return component_.get() == nullptr;
    case Kind::Record:
      return record_.get() == nullptr;
    default:
      return false;
  }
}

std::string Value::kindName() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "a boolean";
    case Kind::Int:
      return "an integer";
    case Kind::Float:
      return "a number";
    case Kind::String:
      return "a string";
    case Kind::Vector:
      return "a vector";
    case Kind::Object:
      return "a scene object";
    case Kind::Component:
      return "a component";
    case Kind::Asset:
      return "an asset";
    case Kind::List:
      return "a list";
    case Kind::Record:
      return "a record";
  }
  return "a value";
}

namespace {
// Being noreturn, this lets the typed reads end without a return. asBool on 5 reports "expected
// true or false, found 5".
[[noreturn]] void wrong(const char* expected, const Value& v) {
  throw ValueError(std::string("expected ") + expected + ", found " + v.toString());
}
}  // namespace

bool Value::asBool() const {
  if (kind_ == Kind::Bool) return i_ != 0;
  // Integers 0 and 1 pass as booleans; 2 throws.
  if (kind_ == Kind::Int && (i_ == 0 || i_ == 1)) return i_ == 1;
  wrong("true or false", *this);
}

std::int64_t Value::asInt() const {
  if (kind_ == Kind::Int || kind_ == Kind::Bool) return i_;
  // The bound comes before the cast because converting a double outside the 64-bit range is
  // undefined. 3.0 reads as 3; 2.5, NaN and infinity throw.
  if (kind_ == Kind::Float && std::floor(f_) == f_ && std::fabs(f_) < 9.2e18) return static_cast<std::int64_t>(f_);
  wrong("an integer", *this);
}

double Value::asNumber() const {
  if (kind_ == Kind::Float) return f_;
  if (kind_ == Kind::Int || kind_ == Kind::Bool) return static_cast<double>(i_);
  wrong("a number", *this);
}

const std::string& Value::asString() const {
  if (kind_ != Kind::String) wrong("a string", *this);
  return s_;
}

double Value::component(int i) const {
  if (kind_ != Kind::Vector || i < 0 || i >= n_) wrong("a vector", *this);
  return v_[i];
}

Vec2 Value::asVec2() const {
  // Extra components are dropped, so a three-part vector also reads as (x, y).
  if (kind_ == Kind::Vector && n_ >= 2) return {static_cast<float>(v_[0]), static_cast<float>(v_[1])};
  wrong("a vector (x, y)", *this);
}

Vec3 Value::asVec3() const {
  if (kind_ == Kind::Vector && n_ >= 3) {
    return {static_cast<float>(v_[0]), static_cast<float>(v_[1]), static_cast<float>(v_[2])};
  }
  if (kind_ == Kind::Vector && n_ == 2) return {static_cast<float>(v_[0]), static_cast<float>(v_[1]), 0.0f};
  wrong("a vector (x, y, z)", *this);
}

Vec4 Value::asVec4() const {
  if (kind_ == Kind::Vector && n_ == 4) {
    return {static_cast<float>(v_[0]), static_cast<float>(v_[1]), static_cast<float>(v_[2]), static_cast<float>(v_[3])};
  }
  wrong("a vector (x, y, z, w)", *this);
}

Quat Value::asQuat() const {
  if (kind_ == Kind::Vector && n_ == 4) {
    // Components are stored x, y, z, w but glm takes w first. Normalising turns an all-zero
    // quaternion into the identity.
    return math::normalize(Quat(static_cast<float>(v_[3]), static_cast<float>(v_[0]), static_cast<float>(v_[1]),
                                static_cast<float>(v_[2])));
  }
  if (kind_ == Kind::Vector && n_ == 3) return math::euler(asVec3());
  wrong("a rotation (x, y, z, w) or Euler angles (x, y, z)", *this);
}

Color Value::asColor() const {
  // Only the component count matters here, not flavor_; without a fourth component, alpha is 1.
  if (kind_ == Kind::Vector && (n_ == 3 || n_ == 4)) {
    return {static_cast<float>(v_[0]), static_cast<float>(v_[1]), static_cast<float>(v_[2]),
            n_ == 4 ? static_cast<float>(v_[3]) : 1.0f};
  }
  wrong("a colour (r, g, b, a)", *this);
}

Rect Value::asRect() const {
  if (kind_ == Kind::Vector && n_ == 4) {
    return {static_cast<float>(v_[0]), static_cast<float>(v_[1]), static_cast<float>(v_[2]), static_cast<float>(v_[3])};
  }
  wrong("a rectangle (x, y, width, height)", *this);
}

Component* Value::asComponent() const {
  // A component destroyed since gives nullptr rather than an error, so callers must check the
  // result; a Null value throws.
  if (kind_ == Kind::Component) return component_.get();
  wrong("a component", *this);
}

const std::shared_ptr<Asset>& Value::asAsset() const {
  if (kind_ != Kind::Asset) wrong("an asset", *this);
  return asset_;
}

const Value::List& Value::asList() const {
  if (kind_ != Kind::List) wrong("a list", *this);
  // Copies of a Value share one list, and the returned reference is valid only while one of them
  // holds it.
  return *list_;
}

const RecordRef& Value::asRecord() const {
  if (kind_ != Kind::Record) wrong("a record", *this);
  return record_;
}

std::string formatNumber(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Whole numbers below 1e15 print in full, 3.0 as 3; from there on the shortest form may use an
  // exponent, as in 1e+15.
  if (std::floor(v) == v && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // Most values come from single-precision fields: print the shortest text that reads
  // back to the same float, so 0.8f shows as 0.8.
  float f = static_cast<float>(v);
  if (static_cast<double>(f) == v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
  }
  char buf[32];
  // Reached by doubles that no float holds exactly: 0.1 as a double prints as 0.1 here.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string quoteString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Escaping the backslash as well keeps a backslash followed by n distinct from a real newline.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Value::toString() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return i_ ? "true" : "false";
    case Kind::Int:
      return std::to_string(i_);
    case Kind::Float:
      return formatNumber(f_);
    case Kind::String:
      return quoteString(s_);
    case Kind::Vector: {
      std::string out = "(";
      for (int i = 0; i < n_; ++i) out += (i ? ", " : "") + formatNumber(v_[i]);
      return out + ")";
    }
    case Kind::Object:
    case Kind::Component:
    case Kind::Asset:
      return referenceToString();
    case Kind::List: {
      std::string out = "[";
      // Items use toString, so strings inside a list appear in quotes.
      for (std::size_t i = 0; i < list_->size(); ++i) out += (i ? ", " : "") + (*list_)[i].toString();
      return out + "]";
    }
    case Kind::Record:
      // The fields are not printed; a record whose owner has died reads as null.
      return record_.get() ? "record" : "null";
  }
  return "?";
}

std::string Value::toText() const {
  switch (kind_) {
    case Kind::String:
      return s_;
    case Kind::Object:
    case Kind::Component:
    case Kind::Asset:
      return referenceName();
    // Lists end up here too, so their strings stay quoted although a lone string is returned bare.
    default:
      return toString();
  }
}

}  // namespace dolvik
