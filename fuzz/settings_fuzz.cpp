// The settings reader on arbitrary bytes: a ValueError is the only way it may refuse them,
// and what it accepts survives being written back and read again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/core/value.hpp"
#include "platform/services/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dolvik::Settings s;
  try {
    s = dolvik::Settings::parse(text, "fuzz.json");
  } catch (const dolvik::ValueError&) {
    return 0;
  }
  const double timeout = s.httpTimeoutSeconds();
  if (!std::isfinite(timeout) || timeout <= 0) __builtin_trap();

  nlohmann::json again = nlohmann::json::object();
  for (const auto& key : dolvik::Settings::keys()) {
    if (s.has(key)) again[key] = s.get(key);
  }
  const dolvik::Settings t = dolvik::Settings::parse(again.dump(), "again.json");
  for (const auto& key : dolvik::Settings::keys()) {
    if (t.has(key) != s.has(key) || t.get(key) != s.get(key)) __builtin_trap();
  }
  return 0;
}
