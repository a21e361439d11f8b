// The dataset description reader on arbitrary bytes: a DatasetError is the only way it may
// refuse them, and every target it accepts has a unique name and a size that is positive and
// finite as the float32 the tracking data stores.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/services/tracking.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<dolvik::DatasetTarget> targets;
  try {
    targets = dolvik::parseDatasetXml(text, "fuzz.xml");
  } catch (const dolvik::DatasetError& e) {
    if (std::string_view(e.what()).rfind("fuzz.xml:", 0) != 0) __builtin_trap();
    return 0;
  }
  if (targets.empty()) __builtin_trap();
  std::set<std::string> names;
  for (const auto& t : targets) {
    if (t.name.empty() || !names.insert(t.name).second) __builtin_trap();
    if (!std::isnormal(t.size.x) || !std::isnormal(t.size.y) || t.size.x <= 0 || t.size.y <= 0) __builtin_trap();
  }
  return 0;
}
