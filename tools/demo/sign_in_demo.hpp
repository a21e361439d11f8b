#pragma once
// The headless app on its own assets and a data folder of the caller's, talking to a real
// account server over libcurl: from the splash through the sign-in menu (the form, or quick
// connection on a device that has signed in before), the onboarding the first time, to the main
// scene and its background re-check. Everything is done as a user or a scenario script would:
// buttons pressed and fields set through the registry, operations called by name. Each step
// is printed with the scene, what was typed or pressed, the exchanges with the server as the
// app saw them, the stored country range and the counters. A password is never printed.
//
// Frames run on the simulated clock, but the server answers in real time: while a request is
// out, frames keep to real time as on a device (otherwise the app's own waits, such as the
// 0.5 s it gives the counters before the sign-in, would pass before any answer could), and a
// server that does not answer within the reply limit fails the run.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.hpp"
#include "platform/headless/headless_platform.hpp"
#include "tools/demo/printed_http.hpp"

namespace dolvik {
class Component;
class CurlHttpClient;
class HeadlessDialogs;
class TypeRegistry;
}  // namespace dolvik

namespace dolvik::demo {

struct DemoOptions {
  std::filesystem::path assetsDir;
  std::filesystem::path dataDir;  // kept between runs: preferences, credentials
  std::string serverUrl;          // the account server's base URL, set as `accountBaseUrl`
  std::string user;               // typed into the sign-in form when it shows
  std::string company = "Poêles Démo Lyon";
  std::string salesperson = "Camille Martin";
  float height = 180;        // centimetres, on the onboarding's slider
  double replySeconds = 10;  // real time allowed for the server's answers
};

// Why a run could not go on.
class DemoFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Entry { SignInForm, QuickConnection };

class SignInDemo {
 public:
  // `password` is asked for when the sign-in form needs it, at most once.
  SignInDemo(const TypeRegistry& registry, DemoOptions options, std::function<std::string()> password,
             std::ostream& out);
  ~SignInDemo();
  SignInDemo(const SignInDemo&) = delete;
  SignInDemo& operator=(const SignInDemo&) = delete;

  // From the first scene to the main scene, with its re-check answered. Throws DemoFailure.
  Entry run();

 private:
  using Clock = std::chrono::steady_clock;

  Engine& engine() { return platform_->engine(); }

  // ---- Running ----
  void frame();
  // Frames until `done` holds: at most `seconds` of simulated time, plus the real time the
  // server takes to answer what is out.
  void until(const std::function<bool()>& done, double seconds, const std::string& what);
  // Frames until every request is answered and delivered.
  void settle(const std::string& what);
  void reportNews();

  // ---- Reaching the app, as scripts do ----
  [[nodiscard]] Component* live(std::string_view typeName);
  Component& need(std::string_view typeName);
  Component& at(std::string_view objectPath, std::string_view typeName);
  Value get(Component& c, std::string_view field);
  void set(Component& c, std::string_view field, const Value& v);
  Component& refOf(Component& c, std::string_view field);
  void call(Component& c, std::string_view op, const std::vector<Value>& args = {});
  void press(std::string_view buttonPath);
  [[nodiscard]] bool loaded(std::string_view scene);
  [[nodiscard]] std::string sceneNames();

  // ---- Printing ----
  void step(const std::string& what);  // in the active scene
  void step(const std::string& scene, const std::string& what);
  void printState();

  // ---- The flow ----
  // `sentBefore`: the requests sent before the menu appeared.
  Entry menu(std::size_t sentBefore);
  void signInForm();
  void onboarding();
  void mainScene();

  DemoOptions options_;
  std::function<std::string()> password_;
  std::ostream& out_;
  Redactor redact_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::shared_ptr<CurlHttpClient> curl_;
  std::shared_ptr<PrintedHttp> http_;
  HeadlessDialogs* dialogs_ = nullptr;
  std::string scenes_;
  std::size_t diagnosticsSeen_ = 0;
  std::size_t dialogsSeen_ = 0;
  int steps_ = 0;
};

}  // namespace dolvik::demo
