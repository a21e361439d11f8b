/*
 * Stores a material as a shader, one main colour and maps of named floats, colours, vectors and
 * textures, with tiling and offset kept in maps of their own. The typed getters and setters work
 * on one map each, while property and setProperty take a name alone and find the kind from the
 * maps or the value. Reflection exposes both routes, and loadMaterialFile fills the same maps from
 * JSON. The main colour lives in the color field, not in the colors map, and the lookups by name
 * depend on that.
 */
#include "platform/render/material.hpp"

#include <fstream>

#include "platform/assets/asset_database.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

// The shader and name are carried over here because copyPropertiesFrom leaves them out. The maps
// are copied, so later sets on the clone don't reach the source, but the textures themselves are
// shared through their pointers.
std::shared_ptr<Material> Material::clone() const {
  auto m = std::make_shared<Material>(shader);
  m->name = name;
  m->copyPropertiesFrom(*this);
  return m;
}

// Replaces the maps whole rather than merging them: a property that only this material had is gone
// afterwards. Shader and name stay as they were.
void Material::copyPropertiesFrom(const Material& other) {
  if (&other == this) return;
  color = other.color;
  floats = other.floats;
  colors = other.colors;
  vectors = other.vectors;
  textures = other.textures;
  textureScales = other.textureScales;
  textureOffsets = other.textureOffsets;
}

// A texture name set to null still counts, because its key exists. A name that has only a tiling
// or an offset does not.
bool Material::hasProperty(const std::string& n) const {
  return n == kMainColor || floats.count(n) || colors.count(n) || vectors.count(n) || textures.count(n);
}

// Uses find rather than operator[] so that reading an unknown name doesn't create it, which would
// make hasProperty true and fix the name's kind for setProperty.
float Material::getFloat(const std::string& n) const {
  auto it = floats.find(n);
  return it == floats.end() ? 0.0f : it->second;
}

void Material::setFloat(const std::string& n, float v) { floats[n] = v; }

Color Material::getColor(const std::string& n) const {
  if (n == kMainColor) return color;
  auto it = colors.find(n);
  return it == colors.end() ? Color::clear() : it->second;
}

void Material::setColor(const std::string& n, const Color& c) {
  if (n == kMainColor) {
    color = c;
  } else {
    colors[n] = c;
  }
}

Vec4 Material::getVector(const std::string& n) const {
  auto it = vectors.find(n);
  return it == vectors.end() ? Vec4(0) : it->second;
}

void Material::setVector(const std::string& n, Vec4 v) { vectors[n] = v; }

std::shared_ptr<Texture> Material::getTexture(const std::string& n) const {
  auto it = textures.find(n);
  return it == textures.end() ? nullptr : it->second;
}

void Material::setTexture(const std::string& n, std::shared_ptr<Texture> t) { textures[n] = std::move(t); }

// An unset tiling reads as 1 and an unset offset as 0, which leave texture coordinates unchanged.
Vec2 Material::getTextureScale(const std::string& n) const {
  auto it = textureScales.find(n);
  return it == textureScales.end() ? Vec2(1) : it->second;
}

void Material::setTextureScale(const std::string& n, Vec2 s) { textureScales[n] = s; }

Vec2 Material::getTextureOffset(const std::string& n) const {
  auto it = textureOffsets.find(n);
  return it == textureOffsets.end() ? Vec2(0) : it->second;
}

void Material::setTextureOffset(const std::string& n, Vec2 o) { textureOffsets[n] = o; }

// An empty optional means there is no such property, while an empty Value means a texture property
// that exists but holds null.
std::optional<Value> Material::property(const std::string& n) const {
  if (n == kMainColor) return Value(color);
  if (auto it = floats.find(n); it != floats.end()) return Value(it->second);
  if (auto it = colors.find(n); it != colors.end()) return Value(it->second);
  if (auto it = vectors.find(n); it != vectors.end()) return Value(it->second);
  if (auto it = textures.find(n); it != textures.end()) {
    return it->second ? Value(std::static_pointer_cast<Asset>(it->second)) : Value();
  }
  return std::nullopt;
}

namespace {

// Missing components stay 0, so a two-component (3, 4) becomes (3, 4, 0, 0). A single component is
// refused.
Vec4 vectorOf(const Value& v) {
  if (v.kind() != Value::Kind::Vector || v.size() < 2) throw ValueError("expected a vector, found " + v.toString());
  Vec4 out(0);
  for (int i = 0; i < v.size(); ++i) out[i] = static_cast<float>(v.component(i));
  return out;
}

// Null is accepted and empties the texture slot; an asset of another type throws.
std::shared_ptr<Texture> textureOf(const Value& v) {
  if (v.isNull()) return nullptr;
  if (v.kind() != Value::Kind::Asset) throw ValueError("expected a texture, found " + v.toString());
  auto t = std::dynamic_pointer_cast<Texture>(v.asAsset());
  if (!t) throw ValueError("the asset \"" + v.asAsset()->name + "\" is not a texture");
  return t;
}

}  // namespace

// A name that already exists keeps its kind, and the value is converted to it or refused. Only a
// new name takes its kind from the value: an Rgba value creates a colour, yet given to a name
// already in vectors it is stored as a vector. False means a new name whose value fits no kind,
// and nothing is stored.
bool Material::setProperty(const std::string& n, const Value& v) {
  if (n == kMainColor || colors.count(n)) {
    setColor(n, v.asColor());
  } else if (floats.count(n)) {
    floats[n] = static_cast<float>(v.asNumber());
  } else if (vectors.count(n)) {
    vectors[n] = vectorOf(v);
  } else if (textures.count(n)) {
    textures[n] = textureOf(v);
  } else if (v.isNumber()) {
    floats[n] = static_cast<float>(v.asNumber());
  } else if (v.kind() == Value::Kind::Vector && v.flavor() == Value::Flavor::Rgba) {
    colors[n] = v.asColor();
  } else if (v.kind() == Value::Kind::Vector && v.flavor() == Value::Flavor::Plain) {
    vectors[n] = vectorOf(v);
  } else if (v.kind() == Value::Kind::Asset) {
    // The right side of an assignment is evaluated first, so when textureOf throws, no null entry
    // is left behind to make n a texture property.
    textures[n] = textureOf(v);
  } else {
    return false;
  }
  return true;
}

void Material::reflect(TypeBuilder<Material>& t) {
  t.field("shader", &Material::shader)
      .field("color", &Material::color)
      .property("mainTexture", &Material::mainTexture, &Material::setMainTexture)
      .property("mainTextureScale", &Material::mainTextureScale, &Material::setMainTextureScale)
      .property("mainTextureOffset", &Material::mainTextureOffset, &Material::setMainTextureOffset)
      .op("HasProperty", &Material::hasProperty)
      .op("GetFloat", &Material::getFloat)
      .op("SetFloat", &Material::setFloat)
      .op("GetColor", &Material::getColor)
      .op("SetColor", &Material::setColor)
      .op("GetVector", &Material::getVector)
      .op("SetVector", &Material::setVector)
      .op("GetTexture", &Material::getTexture)
      .op("SetTexture", &Material::setTexture)
      .op("GetTextureScale", &Material::getTextureScale)
      .op("SetTextureScale", &Material::setTextureScale)
      .op("GetTextureOffset", &Material::getTextureOffset)
      .op("SetTextureOffset", &Material::setTextureOffset)
      .opFn("CopyPropertiesFromMaterial", [](Material& self, std::shared_ptr<Material> other) {
        // The copy below dereferences the pointer, so null has to be turned into an error here.
        if (!other) throw ValueError("no material to copy from");
        self.copyPropertiesFrom(*other);
      });
  // These hooks let named properties be read and written through reflection without being declared
  // as fields. The casts check nothing, so self must point to a Material.
  t.info().dynamicGet = [](void* self, const std::string& n) {
    return static_cast<const Material*>(self)->property(n);
  };
  t.info().dynamicSet = [](void* self, const std::string& n, const Value& v) {
    return static_cast<Material*>(self)->setProperty(n, v);
  };
}

// ---------------------------------------------------------------- material files

namespace {

// Errors name the file and the key path: "<file>: floats._Glossiness: expected a number, ...".
template <class V>
void readMap(const Json& j, std::map<std::string, V>& out, LoadContext& ctx, const std::string& where,
             const std::string& key) {
  if (!j.is_object()) throw ValueError(where + ": " + key + ": expected an object of named values");
  for (const auto& [n, v] : j.items()) {
    try {
      // out[n] adds the entry before the value is parsed. A bad value therefore leaves a default
      // entry, but the error also discards the material being loaded.
      TypeTraits<V>::fromJson(v, out[n], ctx);
    } catch (const ValueError& e) {
      throw ValueError(where + ": " + key + "." + n + ": " + e.what());
    }
  }
}

template <class V>
void readValue(const Json& j, V& out, LoadContext& ctx, const std::string& where, const std::string& key) {
  try {
    TypeTraits<V>::fromJson(j, out, ctx);
  } catch (const ValueError& e) {
    throw ValueError(where + ": " + key + ": " + e.what());
  }
}

}  // namespace

// Either returns a complete material or throws ValueError; a partly filled one never gets out.
// Keys the file leaves out keep the defaults of a new Material.
std::shared_ptr<Material> loadMaterialFile(const std::filesystem::path& file, Engine& engine) {
  const std::string where = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ValueError("cannot read " + where);
  Json j;
  try {
    j = Json::parse(in);
  } catch (const Json::exception& e) {
    // Parser errors become ValueError, so syntax mistakes and bad values reach the caller as the
    // same type, both naming the file.
    throw ValueError(where + ": " + e.what());
  }
  if (!j.is_object()) throw ValueError(where + ": a material file is a JSON object");

  auto m = std::make_shared<Material>();
  AssetFileContext ctx(engine, "a material");
  for (const auto& [key, v] : j.items()) {
    if (key == "shader") {
      readValue(v, m->shader, ctx, where, key);
    } else if (key == "color") {
      readValue(v, m->color, ctx, where, key);
    } else if (key == "floats") {
      readMap(v, m->floats, ctx, where, key);
    } else if (key == "colors") {
      readMap(v, m->colors, ctx, where, key);
    } else if (key == "vectors") {
      readMap(v, m->vectors, ctx, where, key);
    } else if (key == "textures") {
      readMap(v, m->textures, ctx, where, key);
    } else if (key == "tiling") {
      readMap(v, m->textureScales, ctx, where, key);
    } else if (key == "offsets") {
      readMap(v, m->textureOffsets, ctx, where, key);
    } else {
      // Refusing unknown keys makes a misspelt one such as "float" fail the load instead of
      // silently losing its values.
      throw ValueError(where + ": unknown key \"" + key + "\"");
    }
  }
  // "_Color" is the main colour, wherever the file put it.
  if (auto it = m->colors.find(Material::kMainColor); it != m->colors.end()) {
    // Lookups of this name go to the color field and would never see an entry in the map. When a
    // file gives both "color" and this entry, the entry wins. The copy comes before erase, which
    // invalidates the iterator.
    m->color = it->second;
    m->colors.erase(it);
  }
  return m;
}

}  // namespace dolvik
