#pragma once
// The gallery image picker: the user chooses a picture, which arrives as a texture.

#include <functional>
#include <memory>
#include <string>

namespace dolvik {

class Texture;

class ImagePicker {
 public:
  using OnPicked = std::function<void(std::shared_ptr<Texture>)>;
  using OnFailed = std::function<void(const std::string& error)>;
  virtual ~ImagePicker() = default;
  // Opens the picker; one of the callbacks runs when the user is done.
  virtual void pick(OnPicked onPicked, OnFailed onFailed) = 0;
  // Where pictures go when the picker was opened by the platform rather than by a pick()
  // call (a scene component wires this to its import operation).
  virtual void setDefaultHandlers(OnPicked onPicked, OnFailed onFailed) = 0;
};

}  // namespace dolvik
