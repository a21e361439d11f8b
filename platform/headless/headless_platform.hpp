#pragma once
// The deterministic headless platform: a simulated clock that moves only when asked, input
// injected by the caller, and an engine with its data in a folder of the caller's choice.
// It provides the deterministic stand-in of every service (headless_services.hpp) on
// engine().services().

#include <filesystem>
#include <memory>

#include "platform/engine/engine.hpp"

namespace dolvik {

class TypeRegistry;

class HeadlessPlatform {
 public:
  struct Options {
    std::filesystem::path assetsDir;  // StreamingAssets/ inside it is the streaming-assets folder
    std::filesystem::path dataDir;    // everything the app keeps: preferences, credentials, gallery, files
    double frameSeconds = 1.0 / 60.0;
  };

  HeadlessPlatform(const TypeRegistry& registry, Options options);

  Engine& engine() { return *engine_; }
  [[nodiscard]] double frameSeconds() const { return options_.frameSeconds; }
  // Frames of another length from now on (a slower or faster device); ignored unless positive.
  void setFrameSeconds(double seconds) {
    if (seconds > 0) options_.frameSeconds = seconds;
  }
  [[nodiscard]] const Options& options() const { return options_; }

  void frame() { engine_->frame(options_.frameSeconds); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames of the fixed length until at least `seconds` of simulated time have passed.
  [[nodiscard]] int framesFor(double seconds) const;
  void wait(double seconds) { frames(framesFor(seconds)); }

 private:
  Options options_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace dolvik
