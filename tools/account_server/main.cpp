// dolvik-account-server: the account server the app signs in against, and its account admin.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "tools/account_server/cli.hpp"

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Waits for SIGINT or SIGTERM, which every thread blocks so that they queue for this wait
// instead of killing the process mid-write.
void waitForStopSignal(const dolvik::account_server::AccountHttpServer& server) {
  const sigset_t set = stopSignals();
  const timespec poll{0, 200'000'000};
  while (server.running()) {
    const int sig = ::sigtimedwait(&set, nullptr, &poll);
    if (sig == SIGINT || sig == SIGTERM) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "serve") {
    // Before any thread starts, so that the server's threads inherit the mask.
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
  }
  dolvik::account_server::CliEnvironment env{std::cin, std::cout, std::cerr};
  env.inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
  env.waitForStop = waitForStopSignal;
  return dolvik::account_server::runCli(args, env);
}
