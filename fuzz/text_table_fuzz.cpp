// The text table on arbitrary bytes: it never throws, every problem names a line of the input,
// and reading the same text a second time adds no key (each is reported as already defined).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/services/text_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  dolvik::TextTable table;
  table.loadText(text, "fuzz.csv");
  for (const auto& p : table.problems()) {
    if (p.file != "fuzz.csv" || p.line < 1 || p.line > lines) __builtin_trap();
  }
  const std::size_t keys = table.keyCount();
  const std::size_t problems = table.problems().size();
  table.setLanguage("FR");
  (void)table.get("key");
  table.loadText(text, "fuzz.csv");
  if (table.keyCount() != keys) __builtin_trap();
  if (table.problems().size() < problems + keys) __builtin_trap();
  return 0;
}
