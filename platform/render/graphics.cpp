#include "platform/render/graphics.hpp"

#include <algorithm>

#include "platform/render/camera.hpp"

namespace dolvik {

void Graphics::addCamera(Camera& c) {
  if (std::find(cameras_.begin(), cameras_.end(), &c) == cameras_.end()) cameras_.emplace_back(&c);
}

void Graphics::removeCamera(Camera& c) {
  std::erase_if(cameras_, [&](const Ref<Camera>& r) { return r.get() == &c || !r; });
}

std::vector<Camera*> Graphics::cameras() const {
  std::vector<Camera*> out;
  for (const auto& r : cameras_) {
    if (Camera* c = r.get(); c && c->isActiveAndEnabled()) out.push_back(c);
  }
  return out;
}

Camera* Graphics::mainCamera() const {
  for (const auto& r : cameras_) {
    Camera* c = r.get();
    if (c && c->isActiveAndEnabled() && c->object().compareTag("MainCamera")) return c;
  }
  return nullptr;
}

}  // namespace dolvik
