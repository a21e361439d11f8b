// The catalogue file on arbitrary bytes: a catalogue comes out, or a ValueError naming the
// problem; nothing else. What is accepted keeps every record in its group.

#include <nlohmann/json.hpp>

#include "app/catalogue/catalogue_file.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/core/value.hpp"
#include "platform/engine/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto j = nlohmann::json::parse(dolvik::fuzz::text(data, size), nullptr, false);
  if (j.is_discarded()) return 0;
  dolvik::Engine engine(dolvik::fuzz::registry(), dolvik::EngineConfig{dolvik::fuzz::scratch() / "empty-assets",
                                                                       dolvik::fuzz::scratch() / "data"});
  try {
    const dolvik::app::CatalogueData c = dolvik::app::readCatalogue(j, engine);
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      for (const auto& m : c.groups[g]) {
        if (static_cast<std::size_t>(m.gamme) != g) __builtin_trap();
      }
    }
  } catch (const dolvik::ValueError&) {
  }
  return 0;
}
