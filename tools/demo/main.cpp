// dolvik-demo --server URL --data DIR [--user NAME] [--assets DIR] [--company TEXT]
//             [--salesperson TEXT] [--height CM] [--reply-seconds S]
//
// Runs the headless app against the account server at URL, keeping its preferences in DIR:
// a first run signs in through the form (the password is read from standard input, hidden on
// a terminal) and walks the onboarding; a later run with the same DIR enters by quick
// connection. Exit codes: 0 the main scene was reached, 1 it was not, 2 bad usage.

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/app_types.hpp"
#include "platform/core/value.hpp"
#include "platform/reflection/type_info.hpp"
#include "tools/demo/sign_in_demo.hpp"

namespace {

int usage() {
  std::cerr << "usage: dolvik-demo --server URL --data DIR [--user NAME] [--assets DIR] [--company TEXT]\n"
               "                   [--salesperson TEXT] [--height CM] [--reply-seconds S]\n"
               "The password, when the sign-in form asks for it, is read from standard input.\n";
  return 2;
}

// One line of standard input; typed without echo on a terminal.
std::string readPassword() {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::cerr << "Password: " << std::flush;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool positiveNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  dolvik::demo::DemoOptions options;
  options.assetsDir = DOLVIK_DEFAULT_ASSETS_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage();
      return 0;
    }
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    double number = 0;
    if (a == "--server") {
      options.serverUrl = v;
    } else if (a == "--data") {
      options.dataDir = v;
    } else if (a == "--user") {
      options.user = v;
    } else if (a == "--assets") {
      options.assetsDir = v;
    } else if (a == "--company") {
      options.company = v;
    } else if (a == "--salesperson") {
      options.salesperson = v;
    } else if (a == "--height" && positiveNumber(v, number)) {
      options.height = static_cast<float>(number);
    } else if (a == "--reply-seconds" && positiveNumber(v, number)) {
      options.replySeconds = number;
    } else {
      return usage();
    }
  }
  if (options.serverUrl.empty() || options.dataDir.empty()) return usage();
  while (!options.serverUrl.empty() && options.serverUrl.back() == '/') options.serverUrl.pop_back();
  if (!std::filesystem::is_directory(options.assetsDir)) {
    std::cerr << "dolvik-demo: no asset folder at " << options.assetsDir.string() << "\n";
    return 2;
  }

  try {
    dolvik::TypeRegistry registry;
    dolvik::app::registerAllTypes(registry);
    dolvik::demo::SignInDemo demo(registry, options, readPassword, std::cout);
    demo.run();
  } catch (const dolvik::demo::DemoFailure& e) {
    std::cout.flush();
    std::cerr << "dolvik-demo: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "dolvik-demo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
