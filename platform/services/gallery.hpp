#pragma once
// The device's picture gallery (the media store): images inserted under a title and a
// description.

#include <filesystem>
#include <string>
#include <vector>

namespace dolvik {

class Texture;

struct GalleryItem {
  std::string address;  // what the insert returned
  std::string title;
  std::string description;
  int width = 0;
  int height = 0;
  std::filesystem::path file;  // where the image was written, when it was
};

class Gallery {
 public:
  virtual ~Gallery() = default;
  // Inserts the image and returns the new item's address; empty when it failed.
  virtual std::string insertImage(const Texture& image, const std::string& title, const std::string& description) = 0;
  [[nodiscard]] virtual std::vector<GalleryItem> items() const = 0;
};

}  // namespace dolvik
