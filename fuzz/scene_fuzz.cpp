// A scene file and a template file on arbitrary bytes: the engine loads the scene and makes an
// object of the template, or reports the problem (SceneError, ValueError, or a diagnostic);
// nothing else. The input is tried as both.

#include "fuzz/fuzz_support.hpp"
#include "platform/core/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto assets = dolvik::fuzz::scratch() / "scene-assets";
  dolvik::fuzz::write(assets / "scenes" / "build.json", R"({"scenes": ["Fuzz"]})");
  dolvik::fuzz::write(assets / "scenes" / "Fuzz.json", dolvik::fuzz::text(data, size));
  dolvik::fuzz::write(assets / "models" / "fuzz.json", dolvik::fuzz::text(data, size));
  dolvik::Engine engine(dolvik::fuzz::registry(), dolvik::EngineConfig{assets, dolvik::fuzz::scratch() / "data"});
  try {
    engine.loadSceneNow("Fuzz");
  } catch (const dolvik::SceneError&) {
  } catch (const dolvik::ValueError&) {
  }
  try {
    (void)engine.instantiate("models/fuzz");
  } catch (const dolvik::SceneError&) {
  } catch (const dolvik::ValueError&) {
  }
  return 0;
}
