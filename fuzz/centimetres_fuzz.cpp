// Typed centimetres on arbitrary bytes, in a point and a comma locale: a text is a finite
// number or nothing, never a crash, and what is read back from the number's own forms agrees
// with it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/surround/surround_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char sep : {'.', ','}) {
    const auto v = dolvik::app::parseCm(text, sep);
    if (!v) continue;
    if (!std::isfinite(*v)) __builtin_trap();
    // The whole-centimetre form of a value is itself a number of the same locale.
    const std::string whole = dolvik::app::formatCm(*v);
    if (std::fabs(*v) < 1e9f) {
      const auto back = dolvik::app::parseCm(whole, sep);
      if (!back || std::fabs(*back - std::round(*v)) > 0.5f) __builtin_trap();
    }
    (void)dolvik::app::formatSurface(*v, sep);
    (void)dolvik::app::formatGeneral(*v, sep);
  }
  return 0;
}
