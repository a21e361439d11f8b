#pragma once
// The typed and spoken model search: a text becomes a pattern (lower-cased, white space
// removed) that is matched, as a regular expression and anywhere, against every record's
// search text made the same way. Patterns come from users, so they run on RE2: linear time
// whatever is typed, and a text that is no valid expression simply finds nothing.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/models.hpp"

namespace dolvik::app {

// Lower-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A and Additional, Greek, Cyrillic
// and full-width letters. Anything else, malformed bytes included, is kept as it is.
[[nodiscard]] std::string lowerCase(std::string_view text);

// Removes every white-space character (as "\s" of the usual regular-expression engines reads
// it: tab to carriage return, space, U+0085 and every Unicode space separator).
[[nodiscard]] std::string removeWhiteSpace(std::string_view text);

// What a search text becomes before matching: lower-cased, then white space removed.
[[nodiscard]] std::string searchPattern(std::string_view text);

// The four group lists in search order (Dolvik, Mirel, Ovra, Kesta); a null list is passed over.
using SearchLists = std::array<const std::vector<Models>*, 4>;

struct ModelMatch {
  std::size_t list = 0;   // index in SearchLists
  std::size_t level = 0;  // index in that list
  const Models* record = nullptr;
};

// The first record whose search text the pattern matches anywhere, in list order and each list
// from level 0; nothing when none matches or when the pattern is not a valid expression, which
// `error` then describes.
[[nodiscard]] std::optional<ModelMatch> findModel(const SearchLists& lists, std::string_view pattern,
                                                  std::string* error = nullptr);

// The same search over lists searched again and again: each record's search text is made into
// a key once and kept with the text it was made from, so that a record whose text has changed
// since is made again, and only that one.
class SearchIndex {
 public:
  // Makes the key of every record of the lists now.
  void rebuild(const SearchLists& lists);
  [[nodiscard]] std::optional<ModelMatch> find(const SearchLists& lists, std::string_view pattern,
                                               std::string* error = nullptr);

 private:
  // Where a record's search text and its key lie in the buffer.
  struct Entry {
    std::size_t text = 0;
    std::size_t textSize = 0;
    std::size_t key = 0;
    std::size_t keySize = 0;
  };
  // The key of a record, made again when its text has changed.
  std::string_view keyOf(std::size_t list, std::size_t level, const Models& record);

  std::array<std::vector<Entry>, 4> entries_;
  // Texts and keys one after the other, so that a search reads through memory in order.
  std::string buffer_;
  std::size_t stale_ = 0;  // bytes of texts and keys made again since
};

}  // namespace dolvik::app
