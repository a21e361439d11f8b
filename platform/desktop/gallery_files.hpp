#pragma once
// The desktop's gallery: PNG files in the user's pictures folder, under "Dolvik", with an
// index of their titles and descriptions (index.json) beside them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/gallery.hpp"

namespace dolvik {

inline constexpr std::size_t kMaxFileNameStem = 100;  // bytes; leaves room for " (N).png" in 255

// A title made into a file name (without extension) that cannot leave its folder or hide:
// path separators, controls, characters other systems refuse, and invalid UTF-8 become '_';
// runs of dots become one dot; leading and trailing dots and spaces go; at most `maxBytes`
// bytes, cut between characters. Never empty ("Photo" when nothing is left).
std::string sanitizeFileName(std::string_view title, std::size_t maxBytes = kMaxFileNameStem);

// The "Dolvik" folder in $XDG_PICTURES_DIR when that is an absolute path, else in
// $HOME/Pictures; nothing when neither is usable. Takes the variables' values (or null).
std::optional<std::filesystem::path> picturesFolder(const char* xdgPicturesDir, const char* home);

// "file://" and the absolute path, percent-encoded.
std::string fileAddress(const std::filesystem::path& absolutePath);

class FileGallery : public Gallery {
 public:
  // Pictures go into `folder`, created when the first one is inserted. An index there from
  // an earlier run is read; a damaged one is replaced by the next insert.
  explicit FileGallery(std::filesystem::path folder);
  // picturesFolder() of this process's environment.
  static std::optional<std::filesystem::path> defaultFolder();

  // Writes "<title>.png" (or "<title> (N).png" beside earlier ones) and returns its file
  // address; empty, with lastError() saying why, when the image or a write failed.
  std::string insertImage(const Texture& image, const std::string& title, const std::string& description) override;
  [[nodiscard]] std::vector<GalleryItem> items() const override { return items_; }

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::filesystem::path indexFile() const { return folder_ / "index.json"; }
  [[nodiscard]] const std::string& lastError() const { return lastError_; }

 private:
  void loadIndex();
  [[nodiscard]] bool writeIndex();

  std::filesystem::path folder_;
  std::vector<GalleryItem> items_;
  std::string lastError_;
};

}  // namespace dolvik
