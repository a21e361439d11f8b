// The sheet animator of flames: the frames it steps through, in order and looping, on its
// renderer's own material, and the emission's flicker round the authored colour.

#include "platform/render/texture_sheet_animator.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

class SheetAnimator : public ::testing::Test {
 protected:
  SheetAnimator() {
    registerPlatformTypes(reg);
    EngineConfig cfg;
    cfg.assetsDir = dir.path();
    engine = std::make_unique<Engine>(reg, cfg);
    shared = std::make_shared<Material>("Particles/Additive");
    shared->setColor("_EmissionColor", Color(2, 1, 0.5f, 1));
    SceneObject* flame = engine->createObject("Flamme");
    renderer = flame->addComponent<MeshRenderer>();
    renderer->setSharedMaterial(shared);
    animator = flame->addComponent<TextureSheetAnimator>();
    animator->columns = 4;
    animator->rows = 2;
    animator->framesPerSecond = 10;
    animator->flicker = 0.2f;
  }
  TypeRegistry reg;
  test::TempDir dir;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<Material> shared;
  MeshRenderer* renderer = nullptr;
  TextureSheetAnimator* animator = nullptr;
};

TEST_F(SheetAnimator, StepsThroughTheFramesRowByRowFromTheTopAndLoops) {
  struct Case {
    double time;
    int frame;
    Vec2 offset;
  };
  // Ten frames a second over a sheet of 4 x 2: the top row first (v offset 0.5), then the
  // bottom one, then again.
  for (const Case& c :
       {Case{0.0, 0, {0, 0.5f}}, Case{0.15, 1, {0.25f, 0.5f}}, Case{0.35, 3, {0.75f, 0.5f}}, Case{0.45, 4, {0, 0}},
        Case{0.75, 7, {0.75f, 0}}, Case{0.85, 0, {0, 0.5f}}, Case{-0.05, 7, {0.75f, 0}}}) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(animator->frameAt(c.time), c.frame);
  }
  // Run by the engine: the renderer's own copy moves, the shared material stays.
  std::set<std::pair<float, float>> seen;
  for (int i = 0; i < 60; ++i) {
    engine->frame(1.0 / 60.0);
    const auto own = renderer->sharedMaterial();
    ASSERT_NE(own, shared);
    EXPECT_EQ(own->getTextureScale("_MainTex"), Vec2(0.25f, 0.5f));
    const Vec2 o = own->getTextureOffset("_MainTex");
    const int frame = animator->frameAt(engine->time().time());
    EXPECT_EQ(o, Vec2(0.25f * static_cast<float>(frame % 4), frame < 4 ? 0.5f : 0.0f));
    seen.insert({o.x, o.y});
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(shared->getTextureOffset("_MainTex"), Vec2(0));
  EXPECT_EQ(shared->getColor("_EmissionColor"), Color(2, 1, 0.5f, 1));
}

TEST_F(SheetAnimator, TheEmissionFlickersWithinItsAmountRoundTheAuthoredColour) {
  float lo = 10, hi = 0;
  for (int i = 0; i < 120; ++i) {
    engine->frame(1.0 / 60.0);
    const Color e = renderer->sharedMaterial()->getColor("_EmissionColor");
    const float k = e.r / 2;
    EXPECT_NEAR(e.g, k, 1e-5f);  // the hue stays
    EXPECT_NEAR(e.b, 0.5f * k, 1e-5f);
    EXPECT_EQ(e.a, 1);
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  }
  EXPECT_GE(lo, 0.8f - 1e-5f);
  EXPECT_LE(hi, 1.2f + 1e-5f);
  EXPECT_GT(hi - lo, 0.1f);  // it does move
  animator->flicker = 0;
  EXPECT_EQ(animator->flickerAt(3.7), 1.0f);
}

}  // namespace
}  // namespace dolvik
