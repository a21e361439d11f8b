// dolvik-script [--assets DIR] [--keep DIR] FILE...

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/app_types.hpp"
#include "platform/reflection/type_info.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace {

int usage() {
  std::cerr << "usage: dolvik-script [--assets DIR] [--keep DIR] FILE...\n";
  return 2;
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
    if (a == "--assets" || a == "--keep") {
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
