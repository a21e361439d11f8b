#include "platform/render/graphics.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/assets/asset_database.hpp"
#include "platform/core/ref_list.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gltf_mesh.hpp"
#include "platform/render/light.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

namespace fs = std::filesystem;

namespace {

// An image file beyond this is not a texture this app ships.
constexpr std::uintmax_t kMaxImageFileBytes = 256u << 20;

std::vector<std::uint8_t> readImageFile(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) throw ValueError("cannot read " + file.string());
  if (size > kMaxImageFileBytes) throw ValueError(file.string() + ": image file too large");
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw ValueError("cannot read " + file.string());
  }
  return bytes;
}

std::shared_ptr<Cubemap> loadCubemapFile(const fs::path& file) {
  const std::string where = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ValueError("cannot read " + where);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw ValueError(where + ": " + e.what());
  }
  if (!j.is_object()) throw ValueError(where + ": a cubemap file is a JSON object");
  auto c = std::make_shared<Cubemap>();
  for (const auto& [key, v] : j.items()) {
    if (key != "size") throw ValueError(where + ": unknown key \"" + key + "\"");
    if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > kMaxTextureSize) {
      throw ValueError(where + ": size: expected a face size from 1 to " + std::to_string(kMaxTextureSize));
    }
    c->size = v.get<int>();
  }
  if (c->size == 0) throw ValueError(where + ": size: missing");
  return c;
}

void registerAssetKinds(AssetDatabase& db) {
  db.registerKind<Texture>({".png"}, [](const fs::path& file, Engine&) -> std::shared_ptr<Asset> {
    return decodePng(readImageFile(file), file.string());
  });
  db.registerKind<Sprite>({".png"}, [](const fs::path& file, Engine& engine) -> std::shared_ptr<Asset> {
    // The sprite shares the texture asset of the same image.
    AssetDatabase& assets = engine.assets();
    std::string rel = file.lexically_relative(assets.root()).generic_string();
    std::shared_ptr<Texture> tex;
    if (rel.size() > 4 && rel.ends_with(".png")) tex = assets.load<Texture>(rel.substr(0, rel.size() - 4));
    if (!tex) tex = decodePng(readImageFile(file), file.string());
    auto s = std::make_shared<Sprite>();
    s->texture = tex;
    s->rect = {0, 0, static_cast<float>(tex->width), static_cast<float>(tex->height)};
    return s;
  });
  db.registerKind<Cubemap>(
      {".cubemap.json"}, [](const fs::path& file, Engine&) -> std::shared_ptr<Asset> { return loadCubemapFile(file); });
  db.registerKind<Material>({".mat.json"}, [](const fs::path& file, Engine& engine) -> std::shared_ptr<Asset> {
    return loadMaterialFile(file, engine);
  });
  registerGltfMeshKinds(db);
}

template <class T>
void appendLive(const std::vector<Ref<T>>& list, std::vector<T*>& out) {
  for (const auto& r : list) {
    if (T* p = r.get(); p && p->isActiveAndEnabled()) out.push_back(p);
  }
}

template <class T>
std::vector<T*> live(const std::vector<Ref<T>>& list) {
  std::vector<T*> out;
  appendLive(list, out);
  return out;
}

// Drawing order; cameras of equal depth keep the order they were enabled in.
void sortByDepth(std::vector<Camera*>& cams) {
  std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

}  // namespace

Graphics::Graphics(Engine& engine) : engine_(engine), backend_(std::make_unique<HeadlessRenderBackend>()) {
  registerAssetKinds(engine.assets());
}

Graphics::~Graphics() = default;

void Graphics::setBackend(std::unique_ptr<RenderBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<HeadlessRenderBackend>();
}

void Graphics::applySceneSettings(const nlohmann::json& j, LoadContext& ctx) {
  resetSettings();
  if (!j.is_object()) throw ValueError("the render settings are a JSON object");
  RenderSettings s;
  for (const auto& [key, v] : j.items()) {
    try {
      if (key == "reflectionIntensity") {
        TypeTraits<float>::fromJson(v, s.reflectionIntensity, ctx);
        if (!(s.reflectionIntensity >= 0.0f && s.reflectionIntensity <= 1.0f)) throw ValueError("expected 0 to 1");
      } else if (key == "skybox") {
        TypeTraits<std::shared_ptr<Material>>::fromJson(v, s.skybox, ctx);
      } else if (key == "customReflection") {
        TypeTraits<std::shared_ptr<Cubemap>>::fromJson(v, s.customReflection, ctx);
      } else if (key == "ambientLight") {
        TypeTraits<Color>::fromJson(v, s.ambientLight, ctx);
      } else {
        throw ValueError("unknown key");
      }
    } catch (const ValueError& e) {
      throw ValueError("\"" + key + "\": " + e.what());
    }
  }
  settings_ = std::move(s);
}

void Graphics::collect() {
  frame_.clear();
  frame_.frame = engine_.time().frameCount();
  const Screen& screen = engine_.input().screen();
  frame_.width = screen.width();
  frame_.height = screen.height();
  appendLive(cameras_, frame_.cameras);
  sortByDepth(frame_.cameras);
  appendLive(renderers_, frame_.renderers);
  appendLive(lights_, frame_.lights);
  appendLive(probes_, frame_.probes);
  frame_.settings = &settings_;
}

void Graphics::render() {
  collect();
  backend_->renderFrame(frame_);
  ++framesRendered_;
  frame_.clear();  // nothing may read these pointers after the call
}

std::vector<std::uint8_t> Graphics::readPixels(const Rect& area) { return backend_->readPixels(area); }

void Graphics::addCamera(Camera& c) { addUnique(cameras_, c); }
void Graphics::removeCamera(Camera& c) { removeAndPrune(cameras_, c); }
std::vector<Camera*> Graphics::cameras() const { return live(cameras_); }

std::vector<Camera*> Graphics::drawOrder() const {
  std::vector<Camera*> out = cameras();
  sortByDepth(out);
  return out;
}

Camera* Graphics::mainCamera() const {
  for (const auto& r : cameras_) {
    Camera* c = r.get();
    if (c && c->isActiveAndEnabled() && c->object().compareTag("MainCamera")) return c;
  }
  return nullptr;
}

bool Graphics::renderToCubemap(Camera& camera, const std::shared_ptr<Cubemap>& cubemap, int faceMask) {
  faceMask &= 63;
  if (!cubemap || faceMask == 0) return false;
  collect();
  const bool ok = backend_->renderToCubemap(frame_, camera, *cubemap, faceMask);
  frame_.clear();
  return ok;
}

bool Graphics::renderProbe(ReflectionProbe& probe) {
  if (!probe.isActiveAndEnabled()) return false;
  collect();
  const bool ok = backend_->renderProbe(frame_, probe);
  frame_.clear();
  return ok;
}

void Graphics::addRenderer(Renderer& r) { addUnique(renderers_, r); }
void Graphics::removeRenderer(Renderer& r) { removeAndPrune(renderers_, r); }
std::vector<Renderer*> Graphics::renderers() const { return live(renderers_); }
void Graphics::addLight(Light& l) { addUnique(lights_, l); }
void Graphics::removeLight(Light& l) { removeAndPrune(lights_, l); }
std::vector<Light*> Graphics::lights() const { return live(lights_); }
void Graphics::addProbe(ReflectionProbe& p) { addUnique(probes_, p); }
void Graphics::removeProbe(ReflectionProbe& p) { removeAndPrune(probes_, p); }
std::vector<ReflectionProbe*> Graphics::probes() const { return live(probes_); }

}  // namespace dolvik
