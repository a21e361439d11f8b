#pragma once
// The app in a window: the engine on the desktop services, driven by the window's events,
// the webcam (or a file standing in for it), and frames paced by the display.
//
// Each frame: the window's events (input goes to the input mapping, a resize changes the
// screen the app reads, minimising or losing the focus pauses the app); the input of the frame;
// the engine's frame; the window follows the screen the app asked for (its size and
// orientation); the frame is drawn and, when due, read back into the screenshot; then it is
// shown, at the app's target frame rate and no faster than the display.

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "host/audio_output.hpp"
#include "host/camera_source.hpp"
#include "host/dialog_overlay.hpp"
#include "host/file_picker.hpp"
#include "host/film_player.hpp"
#include "host/gl_window.hpp"
#include "host/host_options.hpp"
#include "host/input_mapping.hpp"
#include "platform/core/log.hpp"
#include "tools/script/runner.hpp"

namespace dolvik {
class Engine;
class TypeRegistry;
}  // namespace dolvik

namespace dolvik::host {

class DesktopHost : public script::SessionHost {
  using Clock = std::chrono::steady_clock;

 public:
  // Opens the window and starts the app's services; throws WindowError without a display or a
  // GL context, and the services' errors (an unreadable settings file...).
  DesktopHost(const TypeRegistry& registry, HostOptions options, std::ostream& out, std::ostream& err);
  ~DesktopHost() override;

  // Runs until the window closes or the app quits (with --script: until the script ends), and
  // until the screenshot asked for has been written. The process's exit code.
  int run();

  // ---- SessionHost: the frames of a script ----
  Engine& engine() override { return *engine_; }
  void frame() override;
  [[nodiscard]] double frameSeconds() const override { return 1.0 / 60.0; }

 private:
  void pumpEvents(bool scripted);
  // The overlay's share of the window's events: true when it took the event.
  bool overlayTakes(const SDL_Event& e);
  void onWindowEvent(const SDL_WindowEvent& e, bool scripted);
  // One frame of `dt` seconds.
  void step(double dt, bool scripted);
  void adoptWindowSize();
  void followScreen();
  void draw();
  // While a film plays it is shown instead of the app, which a phone's player pauses.
  void showFilm(bool scripted);
  void writeScreenshot();
  void reportCamera();
  [[nodiscard]] bool finished() const;
  int runScript();

  HostOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  GlWindow window_;
  LineLog rendererLog_;  // what the renderer could not draw; outlives the engine that holds it
  std::unique_ptr<Engine> engine_;
  InputMapper mapper_;
  std::unique_ptr<FocusedFieldTarget> text_;
  std::unique_ptr<DialogOverlay> overlay_;
  std::shared_ptr<FilePicker> picker_;
  std::unique_ptr<AudioOutput> audio_;
  std::shared_ptr<FilmPlayer> film_;
  bool filmPaused_ = false;  // the app was paused for the film
  Clock::time_point lastOverlayUpdate_;
  std::shared_ptr<CameraSource> camera_;
  std::string cameraError_;
  bool rendererInstalled_ = false;

  bool quit_ = false;
  bool minimised_ = false;
  bool unfocused_ = false;
  bool textInput_ = false;
  bool deviceLandscape_ = false;
  int requestedWidth_ = 0;  // a size asked of the window and not yet seen
  int requestedHeight_ = 0;
  double elapsed_ = 0;  // seconds of frames run
  bool screenshotWritten_ = false;
  bool screenshotFailed_ = false;
};

}  // namespace dolvik::host
