/*
 * Formats the editor's numbers as text and reads typed text back to a float; the functions here
 * keep no state. On the way out, snprintf writes a point and the separator then takes its place,
 * after the sign of a negative zero is dropped. On the way in, parseCm rebuilds the text with a
 * point before from_chars reads it. A shown value reads back only if both directions are given the
 * same separator.
 */
#include "app/surround/surround_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/shell/number_format.hpp"
#include "app/shell/scene_texts.hpp"

namespace dolvik::app {

char decimalSeparator(std::string_view systemLanguage) {
  // The names are compared exactly, case included, so "french" gets the point.
  return systemLanguage == "French" || systemLanguage == "Italian" || systemLanguage == "Spanish" ? ',' : '.';
}

char decimalSeparator(Engine& engine) { return decimalSeparator(systemLanguage(engine)); }

std::string formatCm(float value) { return format000(static_cast<double>(value)); }

namespace {

std::string withSeparator(std::string s, char separator) {
  for (char& c : s) {
    if (c == '.') c = separator;
  }
  return s;
}

}  // namespace

std::string formatSurface(float value, char separator) {
  if (!std::isfinite(value)) return withSeparator("0.00", separator);
  // Halves away from zero, as the whole-number form rounds.
  const double hundredths = std::round(static_cast<double>(value) * 100.0);
  // Even the largest float, about 3.4e38, fits: 39 digits, a sign, the point and two decimals.
  std::array<char, 64> buf{};
  // The value is already rounded here: 0.125 became 13 hundredths and prints as "0.13".
  std::snprintf(buf.data(), buf.size(), "%.2f", hundredths / 100.0);
  std::string s = buf.data();
  // -0.004 rounds to a negative zero, which printf writes with its sign.
  if (s == "-0.00") s = "0.00";
  return withSeparator(s, separator);
}

std::string formatGeneral(float value, char separator) {
  if (!std::isfinite(value)) return "0";
  std::array<char, 64> buf{};
  // Seven digits hide the float's binary tail: 0.1f prints as "0.1". From 1e7 on the form turns to
  // an exponent, which parseCm also takes.
  std::snprintf(buf.data(), buf.size(), "%.7g", static_cast<double>(value));
  std::string s = buf.data();
  if (s == "-0") s = "0";
  return withSeparator(s, separator);
}

std::optional<float> parseCm(std::string_view text, char separator) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  // A character other than a blank exists, so the last one is found too and the trimmed text is
  // not empty; text[0] can be read below.
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::string plain;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') plain += text[i++];
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain += c;
    } else if (c == separator && !point) {
      point = true;
      plain += '.';
    } else {
      // A second separator ends up here as well: "1,2,3" stops at the second comma and is refused
      // by the length test further down.
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool exponent = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = true;
      plain += text[i];
    }
    // An exponent needs a digit of its own: "1e3" is 1000, "12e" is no number.
    if (!exponent) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // Read in double so that a value beyond a float's range is seen as such, not as an error.
  double v = 0;
  const char* begin = plain.data();
  const char* end = begin + plain.size();
  // from_chars takes a leading minus but not a plus, so the plus is stepped over.
  const auto [ptr, ec] = std::from_chars(begin + (plain[0] == '+' ? 1 : 0), end, v);
  if (ec == std::errc::result_out_of_range || ptr != end) return std::nullopt;
  if (ec != std::errc()) return std::nullopt;
  const float f = static_cast<float>(v);
  // 1e39 is an ordinary double but lies beyond a float, so it is refused here.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

}  // namespace dolvik::app
