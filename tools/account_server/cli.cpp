/*
 * Runs one account server subcommand and turns its outcome into an exit code. Each command parses
 * its options into a map and checks them before it opens the database, so a mistyped option
 * creates no file. Problems travel as exceptions up to runCli: UsageError gives 2 with the usage
 * text, Failure and standard exceptions give 1. Results go to env.out, while prompts, warnings and
 * errors go to env.err, which keeps the output fit for another program to read.
 */
#include "tools/account_server/cli.hpp"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "tools/account_server/form.hpp"

namespace dolvik::account_server {

namespace {

// These limits count bytes, not characters: a name of 32 letters "é", two bytes each in UTF-8,
// already fills the 64.
constexpr std::size_t kLongestUsername = 64;
constexpr std::size_t kLongestEmail = 254;
constexpr std::size_t kLongestPassword = 1024;

// The ranges and the default port are written out by hand and must be kept in step with
// countryRanges() and kDefaultPort.
constexpr const char* kUsage =
    "usage: dolvik-account-server add-account --db FILE --user NAME --range RANGE [--email E] "
    "[--status active|disabled]\n"
    "       dolvik-account-server list-accounts --db FILE\n"
    "       dolvik-account-server serve --db FILE [--address 127.0.0.1] [--port 8080]\n"
    "add-account reads the password from standard input (one line). RANGE is one of France, US, Norvege,\n"
    "Suede, Germany, Italia, Spain, England. serve --port 0 picks a free port; the first line printed is\n"
    "\"listening on ADDRESS:PORT\".\n";

// Not derived from std::exception, and neither is Failure, so runCli needs a handler for each;
// without one they would escape it.
struct UsageError {
  std::string message;
};

using Options = std::map<std::string, std::string, std::less<>>;

// args[0] is the command, so options start at 1. The argument after an option is taken as its
// value whatever it looks like, even with leading dashes.
Options parseOptions(const std::vector<std::string>& args, const std::set<std::string, std::less<>>& allowed) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Tested before the allowed names so that it gets its own message. A password in the arguments
    // would show up in process listings and shell history.
    if (name == "--password") {
      throw UsageError{"the password is read from standard input, never from the command line"};
    }
    if (!allowed.contains(name)) throw UsageError{"unknown option " + name + " for " + args[0]};
    if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
    // name is a reference bound before i moves on to the value, so it still denotes the option.
    // emplace leaves an existing entry untouched and reports it, which is how a repeat is caught.
    if (!options.emplace(name, args[++i]).second) throw UsageError{name + " is given twice"};
  }
  return options;
}

// The result refers into the map, so the options must outlive it.
const std::string& required(const Options& options, std::string_view name) {
  auto it = options.find(name);
  if (it == options.end()) throw UsageError{std::string(name) + " is required"};
  return it->second;
}

std::string optional(const Options& options, std::string_view name, std::string fallback) {
  auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

std::string validUsername(const std::string& name) {
  if (name.empty() || name.size() > kLongestUsername) {
    throw UsageError{"the user name must have 1 to " + std::to_string(kLongestUsername) + " bytes"};
  }
  // front() and back() need a non-empty string, which the check above guarantees.
  if (!isUtf8(name) || hasControlCharacter(name) || name.front() == ' ' || name.back() == ' ') {
    throw UsageError{"the user name must be UTF-8 text without control characters or surrounding spaces"};
  }
  return name;
}

std::string validRange(const std::string& range) {
  if (!isCountryRange(range)) {
    std::string names;
    for (std::string_view r : countryRanges()) names += (names.empty() ? "" : ", ") + std::string(r);
    throw UsageError{"the range must be one of " + names};
  }
  return range;
}

// An empty address is allowed, as --email is optional; list-accounts shows it as "-".
std::string validEmail(const std::string& email) {
  if (email.empty()) return email;
  const std::size_t at = email.find('@');
  const bool shaped = at != std::string::npos && at > 0 && email.find('@', at + 1) == std::string::npos &&
                      email.find('.', at + 2) != std::string::npos && email.back() != '.' &&
                      email.find(' ') == std::string::npos;
  if (!shaped || email.size() > kLongestEmail || !isUtf8(email) || hasControlCharacter(email)) {
    throw UsageError{"the e-mail address is not of the form name@domain.tld"};
  }
  return email;
}

std::string validStatus(const std::string& status) {
  if (!isAccountStatus(status)) throw UsageError{"the status must be active or disabled"};
  return status;
}

// Hides what is typed on the terminal for as long as it lives.
class HiddenInput {
 public:
  HiddenInput() {
    // Works on the process's standard input, whatever stream the environment carries. If that is
    // not a terminal, active_ stays false and the destructor leaves it alone.
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    // Only the echo goes off; input still arrives line by line, as readLine expects.
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~HiddenInput() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// A last line without a newline still counts; nullopt means that nothing was left to read. The
// '\r' is dropped so that input with CRLF line ends gives the same password as input without.
std::optional<std::string> readLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Failures are reported through exceptions of this type, with the message for the user.
struct Failure {
  std::string message;
};

void reportTightened(const AccountStore& store, std::ostream& err) {
  for (const std::string& file : store.tightened()) {
    err << "dolvik-account-server: " << file << " was open to other users; it is now readable by its owner alone\n";
  }
}

std::string readPassword(CliEnvironment& env, const std::string& username) {
  std::optional<std::string> password;
  if (env.inputIsTerminal) {
    std::optional<std::string> again;
    {
      // Echo goes off before the prompt appears, and one guard covers both entries. The block
      // restores the terminal before the entries are compared.
      HiddenInput hidden;
      env.err << "Password for " << username << ": " << std::flush;
      password = readLine(env.in);
      env.err << "\nRepeat it: " << std::flush;
      again = readLine(env.in);
      // The user's Enter was not echoed either, so the line is ended here.
      env.err << "\n";
    }
    if (password && again && *password != *again) throw Failure{"the two passwords differ"};
  } else {
    password = readLine(env.in);
  }
  // End of input and an empty line are refused alike.
  if (!password || password->empty()) throw Failure{"no password on standard input"};
  if (password->size() > kLongestPassword) {
    throw Failure{"the password is longer than " + std::to_string(kLongestPassword) + " bytes"};
  }
  if (!isUtf8(*password) || hasControlCharacter(*password)) {
    throw Failure{"the password must be UTF-8 text without control characters"};
  }
  return *password;
}

std::string utcTime(std::int64_t seconds) {
  // 0 is stored for "never", so it is shown as a dash rather than as 1970. For comparison, 86400
  // prints 1970-01-02T00:00:00Z.
  if (seconds <= 0) return "-";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

int addAccount(const std::vector<std::string>& args, CliEnvironment& env) {
  const Options o = parseOptions(args, {"--db", "--user", "--range", "--email", "--status"});
  const std::string& db = required(o, "--db");
  NewAccount account;
  account.username = validUsername(required(o, "--user"));
  account.countryRange = validRange(required(o, "--range"));
  account.email = validEmail(optional(o, "--email", ""));
  account.status = validStatus(optional(o, "--status", std::string(kStatusActive)));

  // Opened only now because this mode creates a missing file, which a rejected option should not
  // leave behind.
  AccountStore store(db, AccountStore::Mode::kCreateIfMissing);
  reportTightened(store, env.err);
  // Before asking for a password that would be thrown away.
  if (store.findForSignIn(account.username)) throw Failure{"the user name " + account.username + " is taken"};
  const std::string password = readPassword(env, account.username);
  account.passwordHash = hashPassword(password, env.hashCost);
  // Another process may have taken the name while the password was being typed; the UNIQUE rule in
  // the database has the final say.
  if (!store.addAccount(account, env.clock())) throw Failure{"the user name " + account.username + " is taken"};
  env.out << "added " << account.username << " (" << account.countryRange << ", " << account.status << ")\n";
  return 0;
}

int listAccounts(const std::vector<std::string>& args, CliEnvironment& env) {
  const Options o = parseOptions(args, {"--db"});
  AccountStore store(required(o, "--db"), AccountStore::Mode::kMustExist);
  reportTightened(store, env.err);
  // Read once, so that all rows are judged against the same moment.
  const std::int64_t now = env.clock();
  env.out << "USER\tRANGE\tSTATUS\tEMAIL\tCONNECTIONS\tPHOTOS\tFAILED_SIGN_INS\tLOCKED_UNTIL\tLAST_SIGN_IN\n";
  for (const Account& a : store.accounts()) {
    // The fields follow the order of the header above. A lock that has run out stays in the
    // database but prints as "-": with now at 1000, a lockedUntil of 900 is over.
    env.out << a.username << '\t' << a.countryRange << '\t' << a.status << '\t' << (a.email.empty() ? "-" : a.email)
            << '\t' << a.connections << '\t' << a.photos << '\t' << a.failedSignIns << '\t'
            << (a.lockedUntil > now ? utcTime(a.lockedUntil) : "-") << '\t' << utcTime(a.lastSignIn) << '\n';
  }
  return 0;
}

// Compares text and resolves nothing, so another name that points to this machine still gets the
// warning in serve, the one thing this decides.
bool isLoopback(std::string_view address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

int serve(const std::vector<std::string>& args, CliEnvironment& env) {
  const Options o = parseOptions(args, {"--db", "--address", "--port"});
  const std::string& db = required(o, "--db");
  const std::string address = optional(o, "--address", "127.0.0.1");
  const std::string portText = optional(o, "--port", std::to_string(kDefaultPort));
  int port = -1;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // from_chars stops at the first character that does not fit, so the end must be checked too:
  // "80x" parses as 80 but is refused. "-1" and "70000" parse and fail the range, and a number too
  // large for int sets ec.
  if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
    throw UsageError{"the port must be a number from 0 to 65535"};
  }
  if (address.empty()) throw UsageError{"the address must not be empty"};
  // Calling an empty std::function throws, so this is settled before the database is opened or a
  // port is taken.
  if (!env.waitForStop) throw Failure{"serve needs a way to be stopped"};

  // Store, service and server are built in this order and destroyed in reverse, so each is gone
  // before the one it was built from.
  AccountStore store(db, AccountStore::Mode::kMustExist);
  reportTightened(store, env.err);
  std::ostream& err = env.err;
  const Clock clock = env.clock;
  ServiceOptions options;
  options.hashCost = env.hashCost;
  AccountService service(store, options, clock, [&err, clock](const std::string& line) {
    err << utcTime(clock()) << ' ' << line << std::endl;
  });
  AccountHttpServer server(service);
  // Binding comes before start() so that the real port can be announced; with --port 0 it is the
  // one that was picked. std::endl below flushes the line, so a program waiting on a pipe sees it
  // at once.
  const int bound = server.bind(address, port);
  if (bound <= 0) throw Failure{"cannot listen on " + address + ":" + portText};
  env.out << "listening on " << address << ':' << bound << std::endl;
  if (!isLoopback(address)) {
    err << "warning: passwords travel in the clear over plain HTTP; serve a non-loopback address only behind a "
           "TLS proxy\n";
  }
  server.start();
  env.waitForStop(server);
  // Read before stop(), while it still tells the two endings apart: a server still running was
  // asked to stop, and one that is not ended by itself, which counts as a failure.
  const bool stoppedOnRequest = server.running();
  server.stop();
  if (!stoppedOnRequest) throw Failure{"the server stopped listening"};
  err << "stopped\n";
  return 0;
}

}  // namespace

int runCli(const std::vector<std::string>& args, CliEnvironment& env) {
  // Fills in the caller's environment, so the commands below can call the clock without checking
  // it.
  if (!env.clock) env.clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  if (args.empty()) {
    // No command is bad usage, so the text goes to the error stream with code 2; a request for
    // help prints it as normal output with code 0.
    env.err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      env.out << kUsage;
      return 0;
    }
    if (command == "add-account") return addAccount(args, env);
    if (command == "list-accounts") return listAccounts(args, env);
    if (command == "serve") return serve(args, env);
    throw UsageError{"unknown command " + command};
  } catch (const UsageError& e) {
    env.err << "dolvik-account-server: " << e.message << "\n" << kUsage;
    return 2;
  } catch (const Failure& e) {
    env.err << "dolvik-account-server: " << e.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    // AccountStoreError arrives here, and its message names the file when opening failed.
    env.err << "dolvik-account-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace dolvik::account_server
