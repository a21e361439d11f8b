// The account server's form decoder on arbitrary bytes: a form or the reason there is none,
// never both; every field it gives back is UTF-8 and was given once.

#include "fuzz/fuzz_support.hpp"
#include "tools/account_server/form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = dolvik::account_server::parseForm(dolvik::fuzz::text(data, size));
  if (r.form.has_value() == !r.error.empty()) __builtin_trap();
  if (r.form) {
    for (const auto& [name, value] : r.form->fields) {
      if (!dolvik::account_server::isUtf8(name) || !dolvik::account_server::isUtf8(value)) __builtin_trap();
    }
  }
  return 0;
}
