/*
 * Turns a URL-encoded body into a map of fields in one pass. The body is cut at each '&' and each
 * piece at its first '=', and the halves are decoded only afterwards, so an escaped "%26" or "%3D"
 * ends up inside a name or value and never splits one. UTF-8 is checked on the decoded bytes, and
 * the first error ends parsing with no form at all.
 */
#include "tools/account_server/form.hpp"

#include <optional>

namespace dolvik::account_server {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the input: with i = 0, "%41" has size 3 and passes, while "%4"
      // has size 2 and is refused.
      if (i + 2 >= in.size()) return std::nullopt;
      const int hi = hexDigit(in[i + 1]);
      const int lo = hexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

const std::string* Form::find(std::string_view name) const {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

FormResult parseForm(std::string_view body) {
  Form form;
  std::size_t start = 0;
  // With no '&' left, end is the size and start becomes size + 1, which ends the loop; start ==
  // size still runs once, as an empty piece.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const auto name = decode(pair.substr(0, eq));
    // Without '=' the whole pair was taken as the name, since substr reads npos as "the rest";
    // "a=b=c" gives the value "b=c".
    const auto value = decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name || !value) return {std::nullopt, "the form is not URL-encoded (a bad % escape)"};
    if (!isUtf8(*name) || !isUtf8(*value)) return {std::nullopt, "the form is not UTF-8"};
    if (name->empty()) return {std::nullopt, "the form has a field without a name"};
    // The name is not repeated back: nothing a request sends comes back in a reply.
    if (!form.fields.emplace(*name, *value).second) return {std::nullopt, "a field is given twice"};
  }
  return {std::move(form), {}};
}

bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length;
    char32_t cp;
    if ((b & 0xE0) == 0xC0) {
      length = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, below the 0x80 that a two-byte form must reach, so this
    // overlong '/' is refused.
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

bool hasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace dolvik::account_server
