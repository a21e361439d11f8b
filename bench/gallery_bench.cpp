// One gallery insert (a small picture, so that the index is what is measured) into an album
// that already lists 10 or 10,000 photos: the picture written and synced, renamed into place,
// its index line appended and synced. Goal: the same cost at both sizes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/desktop/gallery_files.hpp"
#include "platform/render/texture.hpp"
#include "support/test_app.hpp"

namespace {

using namespace dolvik;

void BM_GalleryInsert(benchmark::State& state) {
  const auto listed = static_cast<int>(state.range(0));
  test::TempDir dir;
  const auto folder = dir.path() / "Dolvik";
  std::filesystem::create_directories(folder);
  {
    // The index of an album that has been used for years, written directly.
    std::ofstream index(folder / "index.jsonl");
    for (int i = 0; i < listed; ++i) {
      index
          << R"({"file":"Dolvik Bjorn 8_26-03-05-03-00-)" << i
          << R"(.png","title":"Dolvik Bjorn 8_26-03-05-03-00-00.png","description":"My awesome screenshot","width":1080,"height":1920})"
          << "\n";
    }
  }
  FileGallery gallery(folder);
  if (gallery.items().size() != static_cast<std::size_t>(listed)) {
    state.SkipWithError("the album was not read");
    return;
  }
  Texture image(8, 8, TextureFormat::RGB24, false);
  int n = 0;
  for (auto _ : state) {
    if (gallery.insertImage(image, "Photo " + std::to_string(n++), "My awesome screenshot").empty()) {
      state.SkipWithError(gallery.lastError().c_str());
      return;
    }
  }
}
BENCHMARK(BM_GalleryInsert)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
