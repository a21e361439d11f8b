// The build list on arbitrary bytes: the engine starts with the scene names it lists, or
// refuses the file with a SceneError; nothing else. Every name it kept is found again by name.

#include "fuzz/fuzz_support.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto assets = dolvik::fuzz::scratch() / "build-assets";
  dolvik::fuzz::write(assets / "scenes" / "build.json", dolvik::fuzz::text(data, size));
  try {
    dolvik::Engine engine(dolvik::fuzz::registry(), dolvik::EngineConfig{assets, dolvik::fuzz::scratch() / "data"});
    const auto& list = engine.buildList();
    for (const auto& name : list) {
      const int i = engine.buildIndexOf(name);
      if (i < 0 || list[static_cast<std::size_t>(i)] != name) __builtin_trap();
    }
  } catch (const dolvik::SceneError&) {
  }
  return 0;
}
