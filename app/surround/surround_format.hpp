#pragma once
// Numbers of the surround editor as its labels and fields show them, in the device's locale:
// centimetres in "000" (whole, at least three digits), surfaces in "0.00", photo lines in the
// general form (up to seven significant digits), and typed centimetres read back.

#include <optional>
#include <string>
#include <string_view>

namespace dolvik {
class Engine;
}

namespace dolvik::app {

// The decimal separator of a system language, by its English name: a comma in French,
// Italian and Spanish, a point in English and any other language.
[[nodiscard]] char decimalSeparator(std::string_view systemLanguage);
// The device's, from the system language the platform reports.
[[nodiscard]] char decimalSeparator(Engine& engine);

// Rounded half away from zero, at least three digits: 7.5 → "008", 1234.4 → "1234".
[[nodiscard]] std::string formatCm(float value);
// Two decimals with the separator: 4.32 → "4.32" or "4,32".
[[nodiscard]] std::string formatSurface(float value, char separator);
// The shortest form with up to seven significant digits: 120, 120.5, 87.25 (or 120,5).
[[nodiscard]] std::string formatGeneral(float value, char separator);

// A typed number of centimetres: an optional sign, digits with at most one separator (the
// locale's), an optional exponent, spaces around. Anything else, and a value that is not
// finite ("1e999", "nan"), is no number.
[[nodiscard]] std::optional<float> parseCm(std::string_view text, char separator);

}  // namespace dolvik::app
