// The account server's HTTP request reader on arbitrary bytes, fed whole and in small pieces:
// it ends complete or refused with an error status, the same way both times, and never holds a
// head or a body past its limits.

#include <algorithm>

#include "fuzz/fuzz_support.hpp"
#include "tools/account_server/http_request.hpp"

namespace {

using dolvik::account_server::RequestReader;

RequestReader read(std::string_view bytes, std::size_t piece) {
  RequestReader r;
  for (std::size_t at = 0; at < bytes.size(); at += piece) r.feed(bytes.substr(at, piece));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = dolvik::fuzz::text(data, size);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
  const RequestReader whole = read(bytes, std::max<std::size_t>(size, 1));
  const RequestReader pieces = read(bytes, piece);
  if (whole.state() != pieces.state() || whole.errorStatus() != pieces.errorStatus()) __builtin_trap();
  const dolvik::account_server::RequestLimits limits;
  if (whole.state() == RequestReader::State::kFailed) {
    const int s = whole.errorStatus();
    if (s != 400 && s != 413 && s != 414 && s != 431 && s != 501 && s != 505) __builtin_trap();
  }
  if (whole.request().body.size() > limits.maxBodyBytes || whole.request().headers.size() > limits.maxHeaders) {
    __builtin_trap();
  }
  if (whole.state() == RequestReader::State::kComplete && whole.request().body != pieces.request().body)
    __builtin_trap();
  return 0;
}
