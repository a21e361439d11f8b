#pragma once
// What the file-reading fuzz targets share: a scratch asset folder of the process's own, into
// which each input is written as the file under test, and the app's types for the engines that
// read them.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/app_types.hpp"
#include "platform/reflection/type_info.hpp"

namespace dolvik::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The folder, made on first use and left for the system's temporary-file clean-up.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    std::string name = (std::filesystem::temp_directory_path() / "dolvik-fuzz-XXXXXX").string();
    if (!::mkdtemp(name.data())) __builtin_trap();
    return std::filesystem::path(name);
  }();
  return dir;
}

inline void write(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline const TypeRegistry& registry() {
  static TypeRegistry reg;
  static const bool registered = (app::registerAllTypes(reg), true);
  (void)registered;
  return reg;
}

}  // namespace dolvik::fuzz
