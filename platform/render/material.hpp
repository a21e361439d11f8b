#pragma once
// Materials: a shader name, a main colour and named float, colour, vector and texture
// properties (each texture with its tiling and offset).

#include <map>
#include <memory>
#include <string>

#include "platform/assets/asset.hpp"
#include "platform/core/math.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

class Material : public Asset {
 public:
  std::string shader = "Standard";
  Color color = Color::white();  // "_Color"
  std::map<std::string, float> floats;
  std::map<std::string, Color> colors;
  std::map<std::string, Vec4> vectors;
  std::map<std::string, std::shared_ptr<Texture>> textures;  // "_MainTex", "_Cube", "_Tex", ...
  std::map<std::string, Vec2> textureScales;
  std::map<std::string, Vec2> textureOffsets;
};

}  // namespace dolvik
