#pragma once
// The device's picture gallery (the media store): images inserted under a title and a
// description.

#include <filesystem>
#include <functional>
#include <memory>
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

// What an insert made: the new item's address and file, or why there is none.
struct GalleryInsertResult {
  std::string address;  // empty when the insert failed
  std::filesystem::path file;
  std::string error;
  [[nodiscard]] bool ok() const { return !address.empty(); }
};

class Gallery {
 public:
  using OnInserted = std::function<void(const GalleryInsertResult&)>;
  virtual ~Gallery() = default;
  // Inserts the image and returns the new item's address; empty when it failed.
  virtual std::string insertImage(const Texture& image, const std::string& title, const std::string& description) = 0;
  // The same without holding up a frame: the image is encoded, written and synced on a worker
  // thread, and onDone runs on the main thread in a later frame's service pump, never inside
  // this call. The image must not change until then.
  virtual void insertImageAsync(std::shared_ptr<const Texture> image, std::string title, std::string description,
                                OnInserted onDone) = 0;
  [[nodiscard]] virtual std::vector<GalleryItem> items() const = 0;
};

}  // namespace dolvik
