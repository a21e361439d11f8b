// Encoding a 1920 x 1080 RGB capture (what a gallery save writes) to PNG: our encoder
// (libspng) against libpng at its default settings, on the same images: a camera frame with
// a stove drawn over it (sensor noise included), and the same picture as a clean render.
// Beside the capture's own encoding (BM_EncodePng_1080p_Spng), the candidates it was chosen
// from: each fixed filter and the adaptive choice, with run-length or default deflate.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/codecs/image_codec.hpp"

namespace {

using namespace dolvik;

// Smooth light on a wall, a stove's edges, and with `noisy` the sensor noise of a camera.
std::shared_ptr<Texture> capture(bool noisy) {
  const int w = 1920, h = 1080;
  auto t = std::make_shared<Texture>(w, h, TextureFormat::RGB24, false);
  std::uint32_t seed = 12345;
  std::uint8_t* p = t->pixels.data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, p += 3) {
      const bool stove = std::abs(x - w / 2) < 300 && y > 200 && y < 900;
      const double wall = 150 + 60 * std::sin(x * 0.002) + 30 * std::cos(y * 0.004);
      const double base[3] = {stove ? 40 + 0.02 * y : wall, stove ? 38 + 0.02 * y : wall * 0.9,
                              stove ? 36 + 0.01 * x : wall * 0.75};
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = noisy ? static_cast<double>(seed >> 29) - 3.5 : 0.0;  // +-3.5 levels
        p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise, 0.0, 255.0));
      }
    }
  }
  return t;
}

const Texture& sharedCapture(bool noisy) {
  static const std::shared_ptr<Texture> kCamera = capture(true);
  static const std::shared_ptr<Texture> kRender = capture(false);
  return noisy ? *kCamera : *kRender;
}

void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng with nothing but the required calls: default compression level, filters and strategy.
bool encodeWithLibpng(const Texture& image, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendPng, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  for (int y = image.height - 1; y >= 0; --y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void report(benchmark::State& state, const Texture& image, std::size_t pngBytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.pixels.size()));
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

void encodeWith(benchmark::State& state, bool noisy, const PngEncoding& how) {
  const Texture& image = sharedCapture(noisy);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = encodePng(image, how);
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  report(state, image, size);
}

void BM_EncodePng_1080p_Spng(benchmark::State& state, bool noisy) { encodeWith(state, noisy, PngEncoding{}); }
BENCHMARK_CAPTURE(BM_EncodePng_1080p_Spng, camera, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_EncodePng_1080p_Spng, render, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The candidates: filter bits (8 none, 16 sub, 32 up, 64 average, 128 Paeth, 248 adaptive) and
// the zlib strategy (3 run-length, 0 default search at level 6).
void BM_EncodePng_1080p_Candidate(benchmark::State& state) {
  const bool noisy = state.range(0) != 0;
  PngEncoding how;
  how.filters = static_cast<int>(state.range(1));
  how.strategy = static_cast<int>(state.range(2));
  how.level = how.strategy == 3 ? 1 : 6;
  encodeWith(state, noisy, how);
}
BENCHMARK(BM_EncodePng_1080p_Candidate)
    ->ArgNames({"camera", "filters", "strategy"})
    ->ArgsProduct({{1, 0}, {8, 16, 32, 248}, {3}})
    ->Args({1, 248, 0})
    ->Args({0, 248, 0})
    ->Args({1, 32, 0})
    ->Args({0, 32, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_EncodePng_1080p_LibpngDefault(benchmark::State& state, bool noisy) {
  const Texture& image = sharedCapture(noisy);
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> png;
    png.reserve(image.pixels.size() / 2);
    if (!encodeWithLibpng(image, png)) {
      state.SkipWithError("libpng failed");
      break;
    }
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  report(state, image, size);
}
BENCHMARK_CAPTURE(BM_EncodePng_1080p_LibpngDefault, camera, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_EncodePng_1080p_LibpngDefault, render, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
