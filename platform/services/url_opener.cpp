#include "platform/services/url_opener.hpp"

#include <array>
#include <cctype>

namespace dolvik {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// C0 controls, DEL, and the C1 controls as UTF-8 encodes them (C2 80 to C2 9F): a newline or
// an escape sequence in an address would reach the opener's own parsing or a terminal.
bool hasControlCharacter(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool UrlOpener::allowed(std::string_view url) {
  if (url.empty() || hasControlCharacter(url)) return false;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  const std::string_view rest = url.substr(colon + 1);
  // The scheme is the very first thing: an address that starts with a space, a quote or a
  // dash never gets to the opener, which could read the dash as an option.
  if (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https")) {
    // "//" and a host: "http:relative" or "https:///path" open nothing sensible.
    return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
  }
  if (equalsIgnoringCase(scheme, "mailto") || equalsIgnoringCase(scheme, "tel")) return !rest.empty();
  return false;
}

}  // namespace dolvik
