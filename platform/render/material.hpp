#pragma once
// Materials: a shader name, a main colour and named float, colour, vector and texture
// properties (each texture with its tiling and offset).
//
// A material file "<path>.mat.json":
//   { "shader": "Standard", "color": [1, 1, 1, 1],
//     "floats": {"_Glossiness": 0.5}, "colors": {"_EmissionColor": "#000000"},
//     "vectors": {"_Wind": [0, 1, 0, 0]}, "textures": {"_MainTex": "textures/wood"},
//     "tiling": {"_MainTex": [2, 2]}, "offsets": {"_MainTex": [0, 0.5]} }

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/asset.hpp"
#include "platform/core/math.hpp"
#include "platform/core/value.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

class Engine;

class Material : public Asset {
 public:
  static constexpr const char* kMainColor = "_Color";
  static constexpr const char* kMainTexture = "_MainTex";

  Material() = default;
  explicit Material(std::string shaderName) : shader(std::move(shaderName)) {}

  std::string shader = "Standard";
  Color color = Color::white();  // "_Color"
  std::map<std::string, float> floats;
  std::map<std::string, Color> colors;  // other than "_Color"
  std::map<std::string, Vec4> vectors;
  std::map<std::string, std::shared_ptr<Texture>> textures;  // "_MainTex", "_Cube", "_Tex", ...
  std::map<std::string, Vec2> textureScales;
  std::map<std::string, Vec2> textureOffsets;

  // A copy with everything, the name included, as a new unshared asset (no path).
  [[nodiscard]] std::shared_ptr<Material> clone() const;
  // Takes over all property values of another material; the shader and the name stay.
  void copyPropertiesFrom(const Material& other);

  [[nodiscard]] bool hasProperty(const std::string& name) const;
  // Absent properties read as zero, clear, or no texture; an absent scale as (1, 1).
  [[nodiscard]] float getFloat(const std::string& name) const;
  void setFloat(const std::string& name, float v);
  [[nodiscard]] Color getColor(const std::string& name) const;
  void setColor(const std::string& name, const Color& c);
  [[nodiscard]] Vec4 getVector(const std::string& name) const;
  void setVector(const std::string& name, Vec4 v);
  [[nodiscard]] std::shared_ptr<Texture> getTexture(const std::string& name) const;
  void setTexture(const std::string& name, std::shared_ptr<Texture> t);
  [[nodiscard]] Vec2 getTextureScale(const std::string& name) const;
  void setTextureScale(const std::string& name, Vec2 s);
  [[nodiscard]] Vec2 getTextureOffset(const std::string& name) const;
  void setTextureOffset(const std::string& name, Vec2 o);

  [[nodiscard]] std::shared_ptr<Texture> mainTexture() const { return getTexture(kMainTexture); }
  void setMainTexture(std::shared_ptr<Texture> t) { setTexture(kMainTexture, std::move(t)); }
  [[nodiscard]] Vec2 mainTextureScale() const { return getTextureScale(kMainTexture); }
  void setMainTextureScale(Vec2 s) { setTextureScale(kMainTexture, s); }
  [[nodiscard]] Vec2 mainTextureOffset() const { return getTextureOffset(kMainTexture); }
  void setMainTextureOffset(Vec2 o) { setTextureOffset(kMainTexture, o); }

  // Named properties as scripts see them; nullopt for a name the material does not have.
  [[nodiscard]] std::optional<Value> property(const std::string& name) const;
  // Sets an existing property, or adds one of the value's kind (number: float, colour, vector,
  // texture). Returns false for a value that cannot be a property. Throws ValueError for a value
  // of the wrong kind for an existing property.
  bool setProperty(const std::string& name, const Value& v);

  static void reflect(TypeBuilder<Material>& t);
};

// Reads a material file; textures are loaded through the engine's assets. Throws ValueError
// naming the file and the offending key.
std::shared_ptr<Material> loadMaterialFile(const std::filesystem::path& file, Engine& engine);

}  // namespace dolvik
