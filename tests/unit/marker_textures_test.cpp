// The marker images as textures: each target of the committed dataset has a texture with the
// very pixels the tracker looks for, and a material drawing it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/assets/asset_database.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/render/material.hpp"
#include "platform/render/texture.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

TEST(MarkerTextures, EveryTargetOfTheDatasetIsATextureOfItsImage) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  EngineConfig cfg;
  cfg.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  Engine engine(reg, cfg);
  registerImageAssetKinds(engine.assets());
  const std::string dat = test::readFile(cfg.assetsDir / "StreamingAssets/Markers/Dolvik.dat");
  ASSERT_GT(dat.size(), 8u);
  ASSERT_EQ(dat.substr(0, 4), "DVKM");
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(dat[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(dat[at + 1])) << 8;
  };
  const unsigned targets = u16(6);
  EXPECT_EQ(targets, 5u);
  std::size_t at = 8;
  for (unsigned t = 0; t < targets; ++t) {
    const unsigned nameLength = u16(at);
    const std::string name = dat.substr(at + 2, nameLength);
    at += 2 + nameLength + 8;  // the name, then the printed width and height
    const int w = static_cast<int>(u16(at)), h = static_cast<int>(u16(at + 2));
    at += 8;
    SCOPED_TRACE(name);
    const auto material = engine.assets().load<Material>("Materials/Markers/" + name);
    ASSERT_NE(material, nullptr);
    const auto texture = material->mainTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, engine.assets().load<Texture>("Textures/Markers/" + name));
    ASSERT_EQ(texture->width, w);
    ASSERT_EQ(texture->height, h);
    // The dataset's rows run from the top, the texture's from the bottom.
    int differ = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float grey =
            static_cast<float>(static_cast<unsigned char>(dat[at + static_cast<std::size_t>(y * w + x)])) / 255.0f;
        const Color c = texture->getPixel(x, h - 1 - y);
        differ += (std::abs(c.r - grey) > 1e-3f || c.g != c.r || c.b != c.r) ? 1 : 0;
      }
    }
    EXPECT_EQ(differ, 0);
    at += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  }
}

}  // namespace
}  // namespace dolvik
