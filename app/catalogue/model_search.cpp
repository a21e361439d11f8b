#include "app/catalogue/model_search.hpp"

#include <re2/re2.h>

#include <cstdint>

namespace dolvik::app {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr std::size_t kPrefetchAhead = 16;

// Decodes one UTF-8 sequence at `i` and moves past it; a malformed byte decodes as kInvalid
// and is passed over alone, so that the caller can copy it through.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Sequence length, the lead byte's payload, and the least code point of that length.
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  }
  bool ok = len != 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    ok = (b & 0xC0) == 0x80;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += len;
  return cp;
}

// Writes the UTF-8 sequence of a code point and returns the end of what it wrote.
char* encode(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

bool even(char32_t cp) { return cp % 2 == 0; }

// Simple (one to one) lower-case mapping of the scripts the catalogue's languages use.
char32_t lower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp < 0xC0) return cp;
  if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 32;  // Latin-1, but the multiplication sign
  if (cp == 0x130) return 'i';                       // capital I with dot above
  if (cp >= 0x100 && cp <= 0x137) return even(cp) ? cp + 1 : cp;
  if (cp >= 0x139 && cp <= 0x148) return even(cp) ? cp : cp + 1;
  if (cp >= 0x14A && cp <= 0x177) return even(cp) ? cp + 1 : cp;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E) return even(cp) ? cp : cp + 1;
  if (cp == 0x386) return 0x3AC;
  if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
  if (cp == 0x38C) return 0x3CC;
  if (cp == 0x38E || cp == 0x38F) return cp + 63;
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if ((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF)) return even(cp) ? cp + 1 : cp;
  if (cp == 0x1E9E) return 0xDF;  // capital sharp s
  if ((cp >= 0x1E00 && cp <= 0x1E95) || (cp >= 0x1EA0 && cp <= 0x1EFF)) return even(cp) ? cp + 1 : cp;
  if (cp >= 0xFF21 && cp <= 0xFF3A) return cp + 32;
  return cp;
}

bool whiteSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// One pass over the text: each character either dropped, mapped or kept; malformed bytes kept.
// No mapping above lengthens a character's sequence, so the result fits in the text's size.
// ASCII, most of every catalogue text, takes the short way.
template <bool kDropWhiteSpace, bool kLower>
std::string transform(std::string_view text) {
  std::string out(text.size(), '\0');
  char* w = out.data();
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      if (kDropWhiteSpace && (byte == ' ' || (byte >= 0x09 && byte <= 0x0D))) continue;
      *w++ = static_cast<char>(kLower && byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      continue;
    }
    const std::size_t from = i;
    const char32_t cp = decode(text, i);
    if (cp == kInvalid) {
      *w++ = text[from];
    } else if (!kDropWhiteSpace || !whiteSpace(cp)) {
      const char32_t mapped = kLower ? lower(cp) : cp;
      if (mapped == cp) {
        for (std::size_t k = from; k < i; ++k) *w++ = text[k];
      } else {
        w = encode(mapped, w);
      }
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

}  // namespace

std::string lowerCase(std::string_view text) { return transform<false, true>(text); }

std::string removeWhiteSpace(std::string_view text) { return transform<true, false>(text); }

std::string searchPattern(std::string_view text) { return transform<true, true>(text); }

std::optional<ModelMatch> findModel(const SearchLists& lists, std::string_view pattern, std::string* error) {
  SearchIndex once;
  return once.find(lists, pattern, error);
}

std::string_view SearchIndex::keyOf(std::size_t list, std::size_t level, const Models& record) {
  std::vector<Entry>& entries = entries_[list];
  if (entries.size() <= level) entries.resize(level + 1);  // an empty text's key is empty
  Entry& e = entries[level];
  const std::string_view text(buffer_.data() + e.text, e.textSize);
  if (text != record.referenceSearch) {
    stale_ += e.textSize + e.keySize;
    const std::string key = searchPattern(record.referenceSearch);
    e.text = buffer_.size();
    e.textSize = record.referenceSearch.size();
    buffer_ += record.referenceSearch;
    e.key = buffer_.size();
    e.keySize = key.size();
    buffer_ += key;
  }
  return {buffer_.data() + e.key, e.keySize};
}

void SearchIndex::rebuild(const SearchLists& lists) {
  buffer_.clear();
  stale_ = 0;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    entries_[l].clear();
    if (!lists[l]) continue;
    for (std::size_t level = 0; level < lists[l]->size(); ++level) keyOf(l, level, (*lists[l])[level]);
  }
}

std::optional<ModelMatch> SearchIndex::find(const SearchLists& lists, std::string_view pattern, std::string* error) {
  RE2::Options options;
  options.set_log_errors(false);
  // Groups only group: nothing is extracted from a match.
  options.set_never_capture(true);
  const RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re.ok()) {
    if (error) *error = re.error();
    return std::nullopt;
  }
  // Texts made again since the keys were made leave their old bytes behind.
  if (stale_ > 4096 && stale_ > buffer_.size() / 2) rebuild(lists);
  for (std::size_t l = 0; l < lists.size(); ++l) {
    if (!lists[l]) continue;
    const std::vector<Models>& list = *lists[l];
    for (std::size_t level = 0; level < list.size(); ++level) {
      // Each record's text is compared with the one its key was made from; those texts lie
      // all over the heap, so ask for one a few records ahead.
      if (level + kPrefetchAhead < list.size()) __builtin_prefetch(list[level + kPrefetchAhead].referenceSearch.data());
      const std::string_view key = keyOf(l, level, list[level]);
      if (RE2::PartialMatch(re2::StringPiece(key.data(), key.size()), re)) return ModelMatch{l, level, &list[level]};
    }
  }
  return std::nullopt;
}

}  // namespace dolvik::app
