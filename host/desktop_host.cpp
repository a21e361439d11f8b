#include "host/desktop_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "host/desktop_shares.hpp"
#include "host/window_renderer.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/desktop/desktop_services.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_device.hpp"
#include "platform/headless/headless_render_backend.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/headless/headless_tracking.hpp"
#include "platform/input/input.hpp"
#include "platform/media/audio.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"
#include "platform/vision/vision_tracking.hpp"
#include "platform/speech/desktop_speech.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::host {

namespace {

// What the display does not say: a phone's density is nearer this than a desktop monitor's.
constexpr float kFallbackDpi = 160.0f;
// Frames are never shorter than this, whatever the display claims about its swap interval.
constexpr double kShortestFrame = 1.0 / 240.0;
// Nor longer, as app time: a stall (a breakpoint, a suspended laptop) is not a jump in time.
constexpr double kLongestFrame = 0.1;

GlWindow::Options windowOptions(const HostOptions& o) {
  GlWindow::Options w;
  w.width = o.width;
  w.height = o.height;
  w.vsync = o.vsync;
  return w;
}

std::filesystem::path dataDirOf(const HostOptions& o) {
  if (!o.dataDir.empty()) return o.dataDir;
  std::filesystem::path d = defaultDataDir([](const char* name) { return std::getenv(name); });
  if (d.empty()) throw std::runtime_error("no data folder: neither XDG_DATA_HOME nor HOME is set; give --data DIR");
  return d;
}

}  // namespace

DesktopHost::DesktopHost(const TypeRegistry& registry, HostOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), window_(windowOptions(options_)) {
  options_.dataDir = dataDirOf(options_);
  EngineConfig cfg;
  cfg.assetsDir = options_.assetsDir;
  cfg.dataDir = options_.dataDir;
  engine_ = std::make_unique<Engine>(registry, cfg);
  DesktopServiceOptions services;
  services.assetsDir = options_.assetsDir;
  services.dataDir = options_.dataDir;
  services.picturesDir = options_.picturesDir;
  // What Linux has no backend for yet comes from the stand-ins, installed first so that the
  // real backends take the places they have.
  HeadlessPlatform::Options standIns;
  standIns.assetsDir = options_.assetsDir;
  standIns.dataDir = options_.dataDir;
  installHeadlessDevice(*engine_, standIns);
  installHeadlessTracking(*engine_, standIns);
  installHeadlessSpeech(*engine_, standIns);
  installDesktopServices(*engine_, services);
  installDesktopSpeech(*engine_, {options_.assetsDir, options_.dataDir});
  Services& s = engine_->services();
  // The system's dialogs and toasts are the stand-in's stack, drawn over the app.
  if (auto* dialogs = s.find<HeadlessDialogs>()) overlay_ = std::make_unique<DialogOverlay>(*dialogs);
  // Shares: logged, e-mails into the mail program; a script's run keeps the stand-in's record.
  auto shares = std::make_shared<DesktopShares>(s.find<UrlOpener>(), options_.dataDir / "shared", out_);
  s.provide<ShareService>(shares);
  s.provide<HeadlessShares>(shares);
  // The picker answers with --pick FILE or a dropped file; a script without --pick keeps the
  // stand-in, which the script answers.
  if (!options_.script || options_.pick) {
    picker_ = std::make_shared<FilePicker>(options_.pick, [this] {
      if (auto* d = engine_->services().find<NativeDialogs>()) {
        d->showToast("Drop a picture onto the window to import it (Escape cancels)", true);
      }
    });
    s.provide<ImagePicker>(picker_);
    s.addPump([weak = std::weak_ptr<FilePicker>(picker_)] {
      if (auto live = weak.lock()) live->pump();
    });
  }
  film_ = std::make_shared<FilmPlayer>(options_.assetsDir / "StreamingAssets", out_);
  s.provide<MoviePlayer>(film_);
  engine_->graphics().setBackend(std::make_unique<HeadlessRenderBackend>());
  text_ = std::make_unique<FocusedFieldTarget>(*engine_);
  rendererLog_.setSink([this](const std::string& line) { err_ << "dolvik: " << line << "\n"; });
  static const CanvasItems kNothing;
  rendererInstalled_ =
      installWindowRenderer(*engine_, window_, rendererLog_, err_, [this](int w, int h) -> const CanvasItems& {
        return overlay_ ? overlay_->layout(w, h, engine_->input().screen().dpi()) : kNothing;
      });
  lastOverlayUpdate_ = Clock::now();
  std::string noSound;
  audio_ = AudioOutput::open(noSound);
  if (audio_) {
    out_ << "dolvik: sound: " << audio_->description() << "\n";
  } else {
    err_ << "dolvik: no sound: " << noSound << "\n";
  }

  // The camera's feed replaces the stand-in's test pattern even when there is no camera: the
  // camera views then show a plain background.
  camera_ = std::make_shared<CameraSource>(options_.camera);
  if (!CameraSource::available(options_.camera, cameraError_)) {
    err_ << "dolvik: no camera: " << cameraError_ << "; the camera views show a plain background\n";
  } else {
    out_ << "dolvik: camera: " << camera_->description() << "\n";
  }
  if (auto* sdk = engine_->services().find<HeadlessTrackingSdk>()) sdk->headlessCamera().setFeed(camera_);
  // The tracker on OpenCV films the same feed and takes the stand-in's place as the SDK.
  vision::installVisionTracking(*engine_, options_.assetsDir, options_.camera, camera_);

  Screen& screen = engine_->input().screen();
  int pw = 0, ph = 0;
  window_.pixelSize(pw, ph);
  screen.setPanel(pw, ph, window_.dpi(kFallbackDpi));
  deviceLandscape_ = pw > ph;
  engine_->input().setDeviceOrientation(deviceLandscape_ ? DeviceOrientation::LandscapeLeft
                                                         : DeviceOrientation::Portrait);
  adoptWindowSize();
  SDL_StopTextInput();  // until a field is focused, keys are keys
  out_ << "dolvik: " << pw << "x" << ph << " window, " << window_.version() << (window_.vsync() ? ", vsync" : "")
       << "\n";
}

DesktopHost::~DesktopHost() {
  // The app and its services go first (preferences closed, the camera's worker joined), then
  // the window with the context a renderer draws in.
  audio_.reset();
  film_.reset();
  text_.reset();
  engine_.reset();
  overlay_.reset();
  camera_.reset();
}

// ---------------------------------------------------------------- the window

void DesktopHost::adoptWindowSize() {
  int w = 0, h = 0, pw = 0, ph = 0;
  window_.size(w, h);
  window_.pixelSize(pw, ph);
  mapper_.setWindow(w, h, pw, ph);
  Input& in = engine_->input();
  Screen& screen = in.screen();
  screen.setPanel(pw, ph, screen.dpi());
  // A window turned on its side is a phone turned on its side.
  const bool landscape = pw > ph;
  if (landscape != deviceLandscape_) {
    deviceLandscape_ = landscape;
    in.setDeviceOrientation(landscape ? DeviceOrientation::LandscapeLeft : DeviceOrientation::Portrait);
  }
  if (pw == requestedWidth_ && ph == requestedHeight_) requestedWidth_ = requestedHeight_ = 0;
}

void DesktopHost::followScreen() {
  // The screen the app reads is the truth: when it turned (auto-rotation, a fixed orientation
  // asked for) or a script gave it another size, the window takes that shape.
  const Screen& screen = engine_->input().screen();
  int w = 0, h = 0, pw = 0, ph = 0;
  window_.size(w, h);
  window_.pixelSize(pw, ph);
  const int wantW = screen.width(), wantH = screen.height();
  if (wantW == pw && wantH == ph) {
    requestedWidth_ = requestedHeight_ = 0;
    return;
  }
  // Asked once; a window manager that refuses the size leaves the window as it is.
  if (wantW == requestedWidth_ && wantH == requestedHeight_) return;
  requestedWidth_ = wantW;
  requestedHeight_ = wantH;
  const double sx = pw > 0 ? static_cast<double>(w) / pw : 1.0;
  const double sy = ph > 0 ? static_cast<double>(h) / ph : 1.0;
  window_.resize(static_cast<int>(std::lround(wantW * sx)), static_cast<int>(std::lround(wantH * sy)));
}

void DesktopHost::onWindowEvent(const SDL_WindowEvent& e, bool scripted) {
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      adoptWindowSize();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised_ = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      minimised_ = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      unfocused_ = true;
      mapper_.releaseAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      unfocused_ = false;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      quit_ = true;
      break;
    default:
      break;
  }
  // A phone's app pauses when it leaves the screen; a script decides on pauses itself.
  if (!scripted) engine_->setPaused(minimised_ || unfocused_ || filmPaused_);
}

void DesktopHost::pumpEvents(bool scripted) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_WINDOWEVENT:
        onWindowEvent(e.window, scripted);
        continue;
      case SDL_QUIT:
        quit_ = true;
        continue;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERFOREGROUND:
        minimised_ = e.type == SDL_APP_WILLENTERBACKGROUND;
        if (!scripted) engine_->setPaused(minimised_ || unfocused_ || filmPaused_);
        continue;
      default:
        break;
    }
    if (scripted) continue;  // the script alone gives the app its input
    if (overlayTakes(e)) continue;
    switch (mapper_.handle(e, engine_->input(), text_.get())) {
      case HostAction::Quit:
        quit_ = true;
        break;
      case HostAction::Rotate:
        deviceLandscape_ = !deviceLandscape_;
        engine_->input().setDeviceOrientation(deviceLandscape_ ? DeviceOrientation::LandscapeLeft
                                                               : DeviceOrientation::Portrait);
        break;
      case HostAction::None:
        break;
    }
  }
}

bool DesktopHost::overlayTakes(const SDL_Event& e) {
  if (e.type == SDL_DROPFILE) {
    if (e.drop.file) {
      if (picker_) picker_->dropped(e.drop.file);
      SDL_free(e.drop.file);
    }
    return true;
  }
  const bool back = e.type == SDL_KEYDOWN && !e.key.repeat &&
                    (e.key.keysym.sym == SDLK_ESCAPE || (e.key.keysym.sym == SDLK_BACKSPACE && !text_->focused()));
  if (back && picker_ && picker_->cancel()) return true;
  if (film_ && film_->playing()) {
    const bool tap = e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERUP;
    if (back || tap) film_->leave();
    // Nothing reaches the app under the film.
    return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION ||
           e.type == SDL_MOUSEWHEEL || e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP ||
           e.type == SDL_FINGERMOTION || e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
  }
  if (!overlay_ || !overlay_->modal()) return false;
  int pw = 0, ph = 0;
  window_.pixelSize(pw, ph);
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
        overlay_->touchDown(mapper_.toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      }
      return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
        overlay_->touchUp(mapper_.toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      }
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
      const Vec2 p{e.tfinger.x * static_cast<float>(pw), (1.0f - e.tfinger.y) * static_cast<float>(ph)};
      if (e.type == SDL_FINGERDOWN) {
        overlay_->touchDown(p);
      } else {
        overlay_->touchUp(p);
      }
      return true;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERMOTION:
    case SDL_TEXTINPUT:
      return true;  // nothing reaches the app behind a dialog
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (back) overlay_->back();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- frames

void DesktopHost::reportCamera() {
  std::string error = camera_ ? camera_->error() : std::string();
  if (error.empty()) {
    if (auto* sdk = engine_->services().find<HeadlessTrackingSdk>()) error = sdk->headlessCamera().feedError();
  }
  // Each trouble once, however often the camera is started.
  if (error.empty() || error == cameraError_) return;
  cameraError_ = error;
  err_ << "dolvik: camera: " << error << "\n";
}

void DesktopHost::step(double dt, bool scripted) {
  Input& in = engine_->input();
  if (!scripted) mapper_.flush(in, text_.get());
  reportCamera();
  if (overlay_) {
    const Clock::time_point now = Clock::now();
    overlay_->update(std::chrono::duration<double>(now - lastOverlayUpdate_).count());
    lastOverlayUpdate_ = now;
  }
  engine_->frame(dt);
  elapsed_ += dt;
  if (audio_) audio_->sync(engine_->audio());
  // Typed text only while a field is focused: the desktop's own on-screen keyboard, where
  // there is one, shows then.
  const bool typing = text_->focused();
  if (typing != textInput_) {
    textInput_ = typing;
    if (typing) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  followScreen();
  draw();
  showFilm(scripted);
  if (options_.screenshot && !screenshotWritten_ && elapsed_ >= options_.screenshotAfter - 1e-9) writeScreenshot();
  if (!rendererInstalled_) window_.present();  // the renderer shows its frames itself
  if (engine_->app().quitRequested) quit_ = true;
}

void DesktopHost::draw() {
  if (rendererInstalled_) return;  // the engine's frame drew into the window
  // The headless backend's picture is the frame's clear colour, all over.
  Color c = Color::black();
  try {
    const std::vector<std::uint8_t> px = engine_->graphics().readPixels(Rect{0, 0, 1, 1});
    if (px.size() >= 3) c = Color(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f);
  } catch (const std::exception&) {
    // No frame drawn yet, or an empty screen: black.
  }
  window_.clear(c);
}

void DesktopHost::showFilm(bool scripted) {
  if (!film_) return;
  film_->update();
  const bool playing = film_->playing();
  // A script runs its frames through the film; a person's app waits for it, as on a phone.
  if (!scripted && playing != filmPaused_) {
    filmPaused_ = playing;
    engine_->setPaused(playing || minimised_ || unfocused_);
  }
  if (!playing || !rendererInstalled_) return;
  const Screen& screen = engine_->input().screen();
  if (RenderBackend* backend = engine_->graphics().backend())
    backend->renderFrame(film_->frame(screen.width(), screen.height()));
}

void DesktopHost::writeScreenshot() {
  screenshotWritten_ = true;
  const std::filesystem::path& file = *options_.screenshot;
  try {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    if (rendererInstalled_) {
      // The frame as the renderer drew it, before it was scaled onto the window.
      const Screen& screen = engine_->input().screen();
      w = screen.width();
      h = screen.height();
      rgb = engine_->graphics().readPixels(Rect{0, 0, static_cast<float>(w), static_cast<float>(h)});
    } else {
      rgb = window_.readPixels(w, h);
    }
    Texture image(w, h, TextureFormat::RGB24, false);
    image.pixels = std::move(rgb);
    const std::vector<std::uint8_t> png = encodePng(image);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    f.close();
    if (!f) throw std::runtime_error("cannot write " + file.string());
    out_ << "screenshot " << file.string() << " (" << w << "x" << h << ")\n";
  } catch (const std::exception& e) {
    screenshotFailed_ = true;
    err_ << "dolvik: screenshot: " << e.what() << "\n";
  }
}

bool DesktopHost::finished() const { return options_.screenshot && screenshotWritten_; }

void DesktopHost::frame() {
  pumpEvents(true);
  if (quit_) throw script::ScriptError("the window was closed");
  // A script's frames are of a fixed length, and shown at that pace: what a person watches,
  // and what the camera's worker keeps up with, is the app at its real speed.
  const Clock::time_point began = Clock::now();
  step(frameSeconds(), true);
  std::this_thread::sleep_until(
      began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds())));
}

int DesktopHost::runScript() {
  const std::filesystem::path& file = *options_.script;
  std::ifstream in(file);
  if (!in) {
    err_ << file.string() << ": error: cannot read the file\n";
    return 2;
  }
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  bool passed = false;
  {
    script::Session session(*this, file.string(), out_, err_);
    script::installServiceCommands(session);
    try {
      passed = session.run(lines);
    } catch (const std::exception& e) {
      err_ << file.string() << ": error: " << e.what() << "\n";
    }
  }
  out_ << (passed ? "ok   " : "FAIL ") << file.string() << "\n";
  // A screenshot due after the script's end: the app goes on until then.
  while (!quit_ && options_.screenshot && !screenshotWritten_) {
    try {
      frame();
    } catch (const script::ScriptError&) {
      break;  // the window was closed
    }
  }
  return passed && !screenshotFailed_ ? 0 : 1;
}

int DesktopHost::run() {
  if (options_.script) return runScript();
  engine_->loadScene(0);
  Clock::time_point last = Clock::now();
  bool first = true;
  while (!quit_ && !finished()) {
    pumpEvents(false);
    if (quit_) break;
    if (engine_->paused() && filmPaused_ && !minimised_) {
      // The app waits; the film goes on at the display's pace.
      const Clock::time_point began = Clock::now();
      showFilm(false);
      std::this_thread::sleep_until(began + std::chrono::milliseconds(16));
      last = Clock::now();
      continue;
    }
    if (engine_->paused()) {
      SDL_WaitEventTimeout(nullptr, 100);
      last = Clock::now();
      continue;
    }
    const Clock::time_point began = Clock::now();
    const double dt =
        first ? frameSeconds() : std::clamp(std::chrono::duration<double>(began - last).count(), 0.0, kLongestFrame);
    first = false;
    last = began;
    step(dt, false);
    // Vsync holds the frame to the display in present(); the app's own rate may ask for less.
    const int target = engine_->app().targetFrameRate;
    const double period = std::max(target > 0 ? 1.0 / target : 0.0, kShortestFrame);
    std::this_thread::sleep_until(began +
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period)));
  }
  return screenshotFailed_ ? 1 : 0;
}

}  // namespace dolvik::host
