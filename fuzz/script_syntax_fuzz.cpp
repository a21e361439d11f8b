// The scenario-script syntax on arbitrary lines: tokenize splits a line into words or refuses
// it with a ScriptError, and every literal it reads is a value; nothing else.

#include "fuzz/fuzz_support.hpp"
#include "platform/core/value.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = dolvik::fuzz::text(data, size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    try {
      for (const auto& token : dolvik::script::tokenize(text.substr(start, end - start))) {
        dolvik::Value v;
        try {
          (void)dolvik::script::parseLiteral(token, v);
        } catch (const dolvik::ValueError&) {
        }
      }
    } catch (const dolvik::script::ScriptError&) {
    }
    start = end + 1;
  }
  return 0;
}
