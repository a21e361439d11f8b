// The gallery's index.json on arbitrary bytes: the gallery opens, keeping only entries that
// name a plain file of its own folder; nothing is thrown.

#include "fuzz/fuzz_support.hpp"
#include "platform/desktop/gallery_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = dolvik::fuzz::scratch() / "gallery";
  dolvik::fuzz::write(folder / "index.json", dolvik::fuzz::text(data, size));
  const dolvik::FileGallery gallery(folder);
  for (const auto& item : gallery.items()) {
    if (item.file.parent_path() != gallery.folder() || item.file.filename().empty()) __builtin_trap();
  }
  return 0;
}
