#include "platform/desktop/gallery_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "platform/codecs/image_codec.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = at(0);
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xbf) { return at(k) >= lo && at(k) <= hi; };
  if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
  if (c == 0xe0) return cont(1, 0xa0) && cont(2) ? 3 : 0;
  if (c == 0xed) return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;  // no surrogates
  if (c >= 0xe1 && c <= 0xef) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xf0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xf1 && c <= 0xf3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xf4) return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

bool unsafeAscii(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c < 0x20 || c == 0x7f) return true;
  return std::strchr("/\\:*?\"<>|", ch) != nullptr;
}

void trimDotsAndSpaces(std::string& s) {
  const auto keep = s.find_first_not_of(". ");
  if (keep == std::string::npos) {
    s.clear();
    return;
  }
  s.erase(0, keep);
  s.erase(s.find_last_not_of(". ") + 1);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Written, flushed to the disk and closed; false (and errno) at the first failure.
bool finishFile(int fd, std::span<const std::uint8_t> bytes) {
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok && saved) errno = saved;
  return ok;
}

bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string sanitizeFileName(std::string_view title, std::size_t maxBytes) {
  std::string out;
  for (std::size_t i = 0; i < title.size();) {
    auto c = static_cast<unsigned char>(title[i]);
    std::string_view piece;
    std::size_t step = 1;
    if (c < 0x80) {
      piece = unsafeAscii(title[i]) ? "_" : title.substr(i, 1);
      if (piece == "." && !out.empty() && out.back() == '.') piece = {};
    } else if (std::size_t n = utf8Length(title, i)) {
      step = n;
      // The C1 controls are no better in a name than the C0 ones.
      const bool c1 = c == 0xc2 && static_cast<unsigned char>(title[i + 1]) <= 0x9f;
      piece = c1 ? "_" : title.substr(i, n);
    } else {
      piece = "_";
    }
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
    i += step;
  }
  trimDotsAndSpaces(out);
  return out.empty() ? "Photo" : out;
}

std::optional<fs::path> picturesFolder(const char* xdgPicturesDir, const char* home) {
  if (xdgPicturesDir && *xdgPicturesDir == '/') return fs::path(xdgPicturesDir) / "Dolvik";
  if (home && *home == '/') return fs::path(home) / "Pictures" / "Dolvik";
  return std::nullopt;
}

std::string fileAddress(const fs::path& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : absolutePath.string()) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) && c < 0x80) {
      out += ch;
    } else if (std::strchr("-._~/", ch) && ch != '\0') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

FileGallery::FileGallery(fs::path folder) : folder_(fs::absolute(std::move(folder))) { loadIndex(); }

std::optional<fs::path> FileGallery::defaultFolder() {
  return picturesFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("HOME"));
}

void FileGallery::loadIndex() {
  std::ifstream in(indexFile(), std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  const auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("items") || !j["items"].is_array()) return;
  for (const auto& e : j["items"]) {
    if (!e.is_object()) continue;
    auto str = [&](const char* k) { return e.contains(k) && e[k].is_string() ? e[k].get<std::string>() : ""; };
    auto num = [&](const char* k) { return e.contains(k) && e[k].is_number_integer() ? e[k].get<int>() : 0; };
    // Only names of files in this folder: the index is data from disk like any other.
    const std::string name = str("file");
    if (!plainFileName(name)) continue;
    GalleryItem item;
    item.file = folder_ / name;
    item.address = fileAddress(item.file);
    item.title = str("title");
    item.description = str("description");
    item.width = num("width");
    item.height = num("height");
    items_.push_back(std::move(item));
  }
}

bool FileGallery::writeIndex() {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : items_) {
    list.push_back({{"file", item.file.filename().string()},
                    {"title", item.title},
                    {"description", item.description},
                    {"width", item.width},
                    {"height", item.height}});
  }
  // Titles are whatever the app was given; bytes that are not UTF-8 must not stop the write.
  const std::string text =
      nlohmann::json{{"items", list}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  // A new file renamed over the old one: a crash leaves either index whole, never half of one.
  std::string tmp = (folder_ / ".index.json.XXXXXX").string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    lastError_ = "cannot write the gallery index: " + std::string(std::strerror(errno));
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!finishFile(fd, {bytes, text.size()}) || ::rename(tmp.c_str(), indexFile().c_str()) != 0) {
    lastError_ = "cannot write the gallery index: " + std::string(std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  if (int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);  // the rename itself reaches the disk
    ::close(dir);
  }
  return true;
}

std::string FileGallery::insertImage(const Texture& image, const std::string& title, const std::string& description) {
  lastError_.clear();
  std::vector<std::uint8_t> png;
  try {
    png = encodePng(image);
  } catch (const ValueError& e) {
    lastError_ = e.what();
    return "";
  }
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    lastError_ = "cannot create " + folder_.string() + ": " + ec.message();
    return "";
  }

  // O_EXCL: an earlier picture, or a link planted under the name, is never written through.
  const std::string stem = sanitizeFileName(title);
  fs::path file;
  int fd = -1;
  for (int n = 1; n <= 10000 && fd < 0; ++n) {
    file = folder_ / (stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".png");
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    lastError_ = "cannot create a picture in " + folder_.string() + ": " + std::strerror(errno);
    return "";
  }
  if (!finishFile(fd, png)) {
    lastError_ = "cannot write " + file.string() + ": " + std::strerror(errno);
    ::unlink(file.c_str());
    return "";
  }

  GalleryItem item;
  item.file = file;
  item.address = fileAddress(file);
  item.title = title;
  item.description = description;
  item.width = image.width;
  item.height = image.height;
  items_.push_back(item);
  // A picture the index does not know would be untitled: both are written, or neither.
  if (!writeIndex()) {
    items_.pop_back();
    ::unlink(file.c_str());
    return "";
  }
  return item.address;
}

}  // namespace dolvik
