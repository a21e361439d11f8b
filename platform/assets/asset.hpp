#pragma once
// Base of everything loaded from the asset folder or made at run time as shared data:
// templates, materials, textures, sprites, sounds.

#include <string>

#include "platform/core/object.hpp"

namespace dolvik {

class Asset : public Object {
 public:
  ~Asset() override = default;
  std::string name;  // the file name without folders or extension, or a given name
  std::string path;  // the asset path it was loaded from ("models/t480"); empty when made in code
};

}  // namespace dolvik
