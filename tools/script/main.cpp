// dolvik-script [--assets DIR] [--keep DIR] [--render headless|gl] FILE...

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/app_types.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gl/gl_render_backend.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace {

int usage() {
  std::cerr << "usage: dolvik-script [--assets DIR] [--keep DIR] [--render headless|gl] FILE...\n";
  return 2;
}

// Each script's app draws through OpenGL ES on Mesa's surfaceless EGL; where that cannot be
// had, it stays on the recording backend and says so once.
void installGlRenderer(dolvik::script::Session& s, bool& told) {
  dolvik::Engine& engine = s.engine();
  auto created = dolvik::GlRenderBackend::createHeadless(engine.diagnostics());
  if (!created.backend) {
    if (!told) std::cerr << "dolvik-script: drawing headless: " << created.error << "\n";
    told = true;  // one line per run, not per script
    return;
  }
  engine.graphics().setBackend(std::move(created.backend));
}

}  // namespace

int main(int argc, char** argv) {
  dolvik::script::RunnerOptions options;
  options.extensions.emplace_back(dolvik::script::installServiceCommands);
  if (const char* env = std::getenv("DOLVIK_ASSETS"); env && *env) {
    options.assetsDir = env;
  } else {
    options.assetsDir = DOLVIK_DEFAULT_ASSETS_DIR;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--render") {
      if (i + 1 >= argc) return usage();
      const std::string mode = argv[++i];
      if (mode == "gl") {
        options.extensions.emplace_back(
            [told = std::make_shared<bool>(false)](dolvik::script::Session& s) { installGlRenderer(s, *told); });
      } else if (mode != "headless") {
        return usage();
      }
    } else if (a == "--assets" || a == "--keep") {
      if (i + 1 >= argc) return usage();
      (a == "--assets" ? options.assetsDir : options.keepDir.emplace()) = argv[++i];
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) return usage();
  if (!std::filesystem::is_directory(options.assetsDir)) {
    std::cerr << "dolvik-script: no asset folder at " << options.assetsDir << "\n";
    return 2;
  }
  dolvik::TypeRegistry registry;
  dolvik::app::registerAllTypes(registry);
  dolvik::script::Runner runner(registry, std::move(options), std::cout, std::cerr);
  return runner.runAll(files);
}
