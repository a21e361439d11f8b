#include "app/shell/number_format.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace dolvik::app {

std::string format000(double value) {
  if (!std::isfinite(value)) return "000";
  const double rounded = std::round(value);
  const bool negative = rounded < 0;
  // Printed from the double itself: a value past the 64-bit integers has no integer to convert to.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(rounded));
  std::string digits = buffer;
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string progressText(float progress) {
  if (progress >= 0.9f) return "100%";
  return format000(static_cast<double>(progress) * 100.0) + "%";
}

}  // namespace dolvik::app
