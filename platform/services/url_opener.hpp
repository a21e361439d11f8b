#pragma once
// The system's opener for web pages, documents, "mailto:" and "tel:" links.

#include <string>
#include <string_view>

namespace dolvik {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False for an address it refuses (see allowed) or could not hand over.
  virtual bool open(const std::string& url) = 0;
  // Only http, https, mailto and tel addresses, without control characters.
  static bool allowed(std::string_view url);
};

}  // namespace dolvik
