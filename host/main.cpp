// dolvik: the app in a window. See host_options.hpp for the command line and
// input_mapping.hpp for what the mouse and the keys do.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_types.hpp"
#include "host/desktop_host.hpp"
#include "host/host_options.hpp"
#include "platform/reflection/type_info.hpp"

// Builds the host's options from DOLVIK_ASSETS and the command line, then fills a type registry
// and runs the desktop host on it. The registry is declared before the host, so it outlives it.
// Bad options or a missing asset folder end with 2, an exception with 1.
int main(int argc, char** argv) {
  dolvik::host::HostOptions options;
  const char* assets = std::getenv("DOLVIK_ASSETS");
  // A variable that is set but empty counts as unset.
  options.assetsDir = assets && *assets ? assets : DOLVIK_DEFAULT_ASSETS_DIR;
  std::string error;
  bool help = false;
  if (!dolvik::host::parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error, help)) {
    std::cerr << "dolvik: " << error << "\n" << dolvik::host::kHostUsage;
    return 2;
  }
  if (help) {
    std::cout << dolvik::host::kHostUsage;
    return 0;
  }
  // Tested after the help branch, so that help works without assets.
  if (!std::filesystem::is_directory(options.assetsDir)) {
    std::cerr << "dolvik: no asset folder at " << options.assetsDir.string() << "\n";
    return 2;
  }
  try {
    dolvik::TypeRegistry registry;
    dolvik::app::registerAllTypes(registry);
    dolvik::host::DesktopHost host(registry, std::move(options), std::cout, std::cerr);
    return host.run();
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "dolvik: " << e.what() << "\n";
    return 1;
  }
}
