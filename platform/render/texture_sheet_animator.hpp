#pragma once
// Animates a material drawn from a sheet of frames (a flame, smoke): steps the main texture's
// tiling and offset through the sheet's frames, the first at the top left, row by row, and
// flickers the emission round its authored colour. It works on its renderer's own copy of the
// first material, so other users of the shared material keep still. The animation follows the
// engine's scaled time, so a paused app or a script's simulated clock holds it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Material;

class TextureSheetAnimator : public Component {
 public:
  std::int32_t columns = 4;
  std::int32_t rows = 2;
  float framesPerSecond = 12.0f;
  // How far the emission strays from its authored colour, 0 (steady) to 1.
  float flicker = 0.25f;
  std::string textureProperty = "_MainTex";
  std::string emissionProperty = "_EmissionColor";

  // The frame shown at that time, and the emission's factor then (1 without flicker).
  [[nodiscard]] std::int32_t frameAt(double time) const;
  [[nodiscard]] float flickerAt(double time) const;

  void start() override;
  void update() override;

  static void reflect(TypeBuilder<TextureSheetAnimator>& t);

 private:
  void apply();

  std::shared_ptr<Material> material_;
  Color emission_ = Color::black();
  bool hasEmission_ = false;
};

}  // namespace dolvik
