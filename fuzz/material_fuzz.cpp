// A material file on arbitrary bytes: a material comes out, or a ValueError naming the file;
// nothing else.

#include "fuzz/fuzz_support.hpp"
#include "platform/core/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/material.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto assets = dolvik::fuzz::scratch() / "material-assets";
  const auto file = assets / "materials" / "fuzz.mat.json";
  dolvik::fuzz::write(file, dolvik::fuzz::text(data, size));
  dolvik::Engine engine(dolvik::fuzz::registry(), dolvik::EngineConfig{assets, dolvik::fuzz::scratch() / "data"});
  try {
    if (!dolvik::loadMaterialFile(file, engine)) __builtin_trap();
  } catch (const dolvik::ValueError&) {
  }
  return 0;
}
