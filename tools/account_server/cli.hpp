#pragma once
// The subcommands of dolvik-account-server, callable in-process:
//
//   add-account --db FILE --user NAME --range RANGE [--email E] [--status active|disabled]
//   list-accounts --db FILE
//   serve --db FILE [--address 127.0.0.1] [--port 8080]
//
// The password of add-account is read from the input, never from the command line.
// Exit codes: 0 done, 1 failed, 2 bad usage.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/account_server/account_service.hpp"
#include "tools/account_server/http_server.hpp"
#include "tools/account_server/password_hash.hpp"

namespace dolvik::account_server {

inline constexpr int kDefaultPort = 8080;

struct CliEnvironment {
  CliEnvironment(std::istream& input, std::ostream& output, std::ostream& errors)
      : in(input), out(output), err(errors) {}

  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // Prompt for the password twice and hide it while it is typed (the input is stdin's terminal).
  bool inputIsTerminal = false;
  HashCost hashCost = HashCost::interactive();
  Clock clock;  // the system clock when empty
  // serve: returns when the server is to stop, or as soon as it is no longer running.
  std::function<void(const AccountHttpServer&)> waitForStop;
};

int runCli(const std::vector<std::string>& args, CliEnvironment& env);

}  // namespace dolvik::account_server
