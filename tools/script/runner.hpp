#pragma once
// dolvik-script: runs scenario scripts, each in a fresh headless app (or in an app that a
// host with a window of its own drives, see SessionHost).

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "tools/script/paths.hpp"
#include "tools/script/syntax.hpp"

namespace dolvik {
class TypeRegistry;
}

namespace dolvik::script {

class Session;

// What a session runs its frames on: by default a headless platform of its own; a host that
// owns its engine (the desktop window) provides one to run a script in its app.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  virtual Engine& engine() = 0;
  // One frame of frameSeconds().
  virtual void frame() = 0;
  [[nodiscard]] virtual double frameSeconds() const = 0;
};

using Args = std::vector<Token>;
using CommandHandler = std::function<void(Session&, const Args& args)>;

// One script file being run: its app, its place in the file and its results.
class Session {
 public:
  Session(const TypeRegistry& registry, HeadlessPlatform::Options options, std::string file, std::ostream& out,
          std::ostream& err);
  // On a host's engine, which must outlive the session.
  Session(SessionHost& host, std::string file, std::ostream& out, std::ostream& err);
  ~Session();

  // The session's own headless platform; throws ScriptError on a host's engine.
  HeadlessPlatform& platform();
  Engine& engine() { return host_->engine(); }
  // Frames of the platform's fixed length.
  void frame() { host_->frame(); }
  void frames(int n);
  // Frames until at least `seconds` of app time have passed.
  void wait(double seconds);
  // Frames until the check `expect ARGS...` holds (args[0] is the PATH), at most `seconds` of app
  // time; false when it never did.
  bool waitUntil(const Args& check, double seconds, std::string& found);
  // With real servers behind the app, `wait until` runs its frames at the pace of the wall
  // clock, so that app time and the servers' time agree.
  void setPacedWaits(bool paced) { pacedWaits_ = paced; }
  PathEvaluator& paths() { return paths_; }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] const std::string& file() const { return file_; }
  [[nodiscard]] int line() const { return line_; }
  std::ostream& out() { return out_; }

  // Commands and the words after "expect" that start a check of their own ("log", "scene").
  void addCommand(std::string name, CommandHandler h) { commands_[std::move(name)] = std::move(h); }
  void addCheck(std::string word, CommandHandler h) { checks_[std::move(word)] = std::move(h); }
  void addUnavailable(std::string command, std::string what);
  // Settings that must come before start ("system screen", "system gyroscope").
  void addSystemSetting(std::string name, CommandHandler h) { system_[std::move(name)] = std::move(h); }

  // Runs every line; returns true when every expectation held and nothing went wrong.
  bool run(const std::vector<std::string>& lines);

  // ---- For command handlers ----
  // Records one expectation.
  void expectation(bool held, const std::string& expected, const std::string& found);
  // A value written as a literal or a $PATH (must be followed).
  Value operand(const Token& t);
  // A value expression: operand (op operand)*, op one of + - * /, left to right.
  Value expression(const Args& args, std::size_t from, std::size_t to);
  // A TEXT: a "string", or a $PATH read as text.
  std::string text(const Token& t);
  double number(const Token& t);
  long long integer(const Token& t);
  static void need(const Args& a, std::size_t n, const char* usage);

 private:
  void runLine(const Args& args);
  void expectPath(const Args& args);
  void drainDiagnostics();
  void registerBuiltins();

  class HeadlessHost;
  std::unique_ptr<HeadlessHost> headless_;  // null on a host's engine
  SessionHost* host_ = nullptr;
  PathEvaluator paths_;
  std::string file_;
  std::ostream& out_;
  std::ostream& err_;
  int line_ = 0;
  bool started_ = false;
  int failures_ = 0;
  bool pacedWaits_ = false;
  // While a `wait until` tries its check: the check's outcome instead of a failure.
  bool probing_ = false;
  bool probeHeld_ = true;
  std::string probeFound_;
  std::map<std::string, CommandHandler> commands_;
  std::map<std::string, CommandHandler> checks_;
  std::map<std::string, CommandHandler> system_;
  std::size_t diagnosticsSeen_ = 0;
  struct Report {
    int line;
    std::string message;
  };
  std::vector<Report> unacknowledged_;
};

// Adds commands, checks and platform states to each new session (later platform services
// install theirs this way).
using Extension = std::function<void(Session&)>;

struct RunnerOptions {
  std::filesystem::path assetsDir;
  std::optional<std::filesystem::path> keepDir;
  std::vector<Extension> extensions;
};

class Runner {
 public:
  Runner(const TypeRegistry& registry, RunnerOptions options, std::ostream& out, std::ostream& err);
  bool runFile(const std::filesystem::path& file);
  // Runs the files and prints "N passed, N failed"; returns the process exit code.
  int runAll(const std::vector<std::filesystem::path>& files);

 private:
  const TypeRegistry& registry_;
  RunnerOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  std::map<std::string, int> keptNames_;
};

}  // namespace dolvik::script
