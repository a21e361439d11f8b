/*
 * Builds the engine over its data folder, gives it asset kinds, a render backend and services in
 * that order, and turns waits in seconds into whole frames.
 */
#include "platform/headless/headless_platform.hpp"

#include <cmath>

#include "platform/codecs/gltf_mesh.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/headless/headless_render_backend.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik {

// The parameter is moved from before the body runs, so the body must read options_.
HeadlessPlatform::HeadlessPlatform(const TypeRegistry& registry, Options options) : options_(std::move(options)) {
  std::filesystem::create_directories(options_.dataDir);
  EngineConfig cfg;
  cfg.assetsDir = options_.assetsDir;
  cfg.dataDir = options_.dataDir;
  engine_ = std::make_unique<Engine>(registry, cfg);
  registerImageAssetKinds(engine_->assets());
  registerGltfMeshKinds(engine_->assets());
  engine_->graphics().setBackend(std::make_unique<HeadlessRenderBackend>());
  installHeadlessServices(*engine_, options_);
}

int HeadlessPlatform::framesFor(double seconds) const {
  if (seconds <= 0) return 0;
  // 0.5 s at 1/60 s is exactly 30 frames; the epsilon keeps round-off from adding one.
  return static_cast<int>(std::ceil(seconds / options_.frameSeconds - 1e-9));
}

}  // namespace dolvik
