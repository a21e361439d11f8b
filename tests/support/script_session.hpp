#pragma once
// Runs scenario lines in a fresh headless app, with test-only component types registered, so
// that the commands of a service can be checked before any app component uses it.
//
//   ScriptRun r = runScript(
//       {"start Stage", "http /admin/login2.php reply \"ok\"", "call Poster Post", "frames 1",
//        "expect http /admin/login2.php count 1"},
//       [](TypeRegistry& reg) { registerComponent<Poster>(reg, "Poster"); });
//   EXPECT_TRUE(r.passed) << r.output;

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_types.hpp"
#include "platform/reflection/type_info.hpp"
#include "support/test_app.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::test {

struct ScriptRun {
  bool passed = false;
  std::string output;  // what the runner printed, standard output and errors together
};

// The engine-only test scenes: "Stage", "Annex", "Panel" (see tests/scenarios/engine/assets).
inline std::filesystem::path engineTestAssets() {
  return std::filesystem::path(DOLVIK_SOURCE_DIR) / "tests/scenarios/engine/assets";
}

inline ScriptRun runScript(const std::vector<std::string>& lines,
                           const std::function<void(TypeRegistry&)>& registerTestTypes = {},
                           const std::function<void(script::Session&)>& before = {}) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  if (registerTestTypes) registerTestTypes(reg);
  TempDir data;
  std::ostringstream out;
  HeadlessPlatform::Options options;
  options.assetsDir = engineTestAssets();
  options.dataDir = data.path() / "data";
  script::Session session(reg, options, "test.scenario", out, out);
  script::installServiceCommands(session);
  if (before) before(session);
  ScriptRun r;
  r.passed = session.run(lines);
  r.output = out.str();
  return r;
}

}  // namespace dolvik::test
