#include "app/photo/height_label.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "app/shell/scene_texts.hpp"
#include "platform/services/text_lookup.hpp"

namespace dolvik::app {

std::string shortestNumber(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0.0f) return "0";
  // The largest float has 39 digits in fixed notation.
  std::array<char, 64> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return {buf.data(), result.ptr};
}

std::string heightLabel(std::string_view label, float centimetres) {
  std::string out(label);
  out += " : ";
  out += shortestNumber(centimetres);
  out += "cm";
  return out;
}

std::string heightLabel(Engine& engine, float centimetres) {
  // Without a text lookup the label is the height alone.
  const TextLookup* lookup = sceneTexts(engine);
  return heightLabel(lookup ? lookup->get("hauteur2") : std::string(), centimetres);
}

}  // namespace dolvik::app
