/*
 * Plays a sheet of frames on a material by moving its texture window, and varies its emission.
 * start() fetches the renderer's own material and the authored emission, then apply() sets both
 * effects from the engine's time at start and on each update. Frame and flicker are computed from
 * the time alone, so no count of elapsed frames is kept.
 */
#include "platform/render/texture_sheet_animator.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"

namespace dolvik {

std::int32_t TextureSheetAnimator::frameAt(double time) const {
  const std::int64_t frames = static_cast<std::int64_t>(std::max(columns, 1)) * std::max(rows, 1);
  if (framesPerSecond <= 0 || frames == 1) return 0;
  const auto n = static_cast<std::int64_t>(std::floor(time * framesPerSecond));
  // The second modulo keeps negative times in range: with 8 frames, n = -1 gives -1 + 8 = 7, the
  // last frame.
  return static_cast<std::int32_t>(((n % frames) + frames) % frames);
}

float TextureSheetAnimator::flickerAt(double time) const {
  // Three waves out of step read as a flame's unrest without a visible period.
  const double t = time;
  // The amplitudes add up to 1.75, so the division keeps the wave within -1..1. A flicker of 0.25
  // thus gives factors between 0.75 and 1.25.
  const double wave = (std::sin(t * 7.3) + 0.5 * std::sin(t * 13.1 + 1.7) + 0.25 * std::sin(t * 23.7 + 0.3)) / 1.75;
  return static_cast<float>(1.0 + std::clamp(static_cast<double>(flicker), 0.0, 1.0) * wave);
}

void TextureSheetAnimator::start() {
  if (Renderer* r = getComponent<Renderer>()) material_ = r->material();
  if (material_ && material_->hasProperty(emissionProperty)) {
    // The authored colour is saved once and each flicker scales this copy; scaling the material's
    // current colour would let the changes build up.
    emission_ = material_->getColor(emissionProperty);
    hasEmission_ = true;
  }
  apply();
}

void TextureSheetAnimator::update() { apply(); }

void TextureSheetAnimator::apply() {
  if (!material_) return;
  const double now = engine().time().time();
  const std::int32_t cols = std::max(columns, 1), rws = std::max(rows, 1);
  const std::int32_t frame = frameAt(now);
  // On a sheet of 4 columns and 2 rows a frame measures 0.25 by 0.5. Frame 5 is column 1 of row 1,
  // so its offset is 0.25 across and 1 - 2 * 0.5 = 0 up.
  const Vec2 size(1.0f / static_cast<float>(cols), 1.0f / static_cast<float>(rws));
  // Rows count from the top of the image, texture coordinates from its bottom.
  const Vec2 offset(static_cast<float>(frame % cols) * size.x, 1.0f - static_cast<float>(frame / cols + 1) * size.y);
  material_->setTextureScale(textureProperty, size);
  material_->setTextureOffset(textureProperty, offset);
  if (hasEmission_) {
    const float k = flickerAt(now);
    material_->setColor(emissionProperty, Color(emission_.r * k, emission_.g * k, emission_.b * k, emission_.a));
  }
}

void TextureSheetAnimator::reflect(TypeBuilder<TextureSheetAnimator>& t) {
  t.field("columns", &TextureSheetAnimator::columns)
      .field("rows", &TextureSheetAnimator::rows)
      .field("framesPerSecond", &TextureSheetAnimator::framesPerSecond)
      .field("flicker", &TextureSheetAnimator::flicker)
      .field("textureProperty", &TextureSheetAnimator::textureProperty)
      .field("emissionProperty", &TextureSheetAnimator::emissionProperty);
}

}  // namespace dolvik
