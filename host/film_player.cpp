/*
 * Plays one film at a time by reading it through a camera source that does not loop.
 * playFullScreen() opens the film, update() takes the newest picture and notices the end, and
 * frame() builds a render frame from the picture last taken. source_ is set exactly while a film
 * plays, and finish() clears it with the reason in the log. update() has to be called repeatedly,
 * or the picture stands still and the end goes unnoticed.
 */
#include "host/film_player.hpp"

#include <algorithm>
#include <ostream>

namespace dolvik::host {

FilmPlayer::~FilmPlayer() {
  if (source_) source_->close();
}

bool FilmPlayer::playFullScreen(const std::string& path, const Color& backgroundColor, MovieControls controls) {
  // A bundled file's name, never a way out of the folder.
  const std::filesystem::path name(path);
  // "clips/intro.mp4" passes; an empty path, an absolute one or one with a ".." part does not.
  const bool plain = !path.empty() && name.is_relative() &&
                     std::none_of(name.begin(), name.end(), [](const std::filesystem::path& p) { return p == ".."; });
  const std::filesystem::path file = folder_ / name;
  std::error_code ec;
  if (!plain || !std::filesystem::is_regular_file(file, ec)) {
    log_ << "dolvik: film \"" << path << "\" is not among the app's files: skipped\n";
    return false;
  }
  // Only reached once the new file is known to exist, so a wrong name leaves the current film
  // playing.
  if (source_) finish("another film starts");
  // Kept in a local until open() succeeds, so a film that fails to open never becomes the current
  // one.
  auto source = std::make_unique<CameraSource>(file.string());
  source->setLoop(false);
  std::string error;
  if (!source->open(error)) {
    log_ << "dolvik: film \"" << path << "\": " << error << ": skipped\n";
    return false;
  }
  source_ = std::move(source);
  name_ = path;
  background_ = backgroundColor;
  controls_ = controls;
  // picture_ may still hold the last film's picture; until a new one arrives, frame() shows only
  // the background.
  hasPicture_ = false;
  shown_ = 0;
  log_ << "dolvik: film \"" << path << "\" plays\n";
  return true;
}

void FilmPlayer::finish(const std::string& why) {
  if (!source_) return;
  source_->close();
  source_.reset();
  log_ << "dolvik: film \"" << name_ << "\" " << why << "\n";
}

void FilmPlayer::update() {
  if (!source_) return;
  // A new picture is taken before the error and the end are looked at, so a picture still waiting
  // when the film ends is shown first.
  if (source_->latest(picture_)) {
    hasPicture_ = true;
    ++shown_;
    return;
  }
  if (const std::string error = source_->error(); !error.empty()) {
    finish("stopped: " + error);
  } else if (source_->ended()) {
    finish("ended after " + std::to_string(shown_) + " pictures");
  }
}

bool FilmPlayer::leave() {
  // A film with hidden controls cannot be left by the user; false tells the caller that nothing
  // was stopped.
  if (!source_ || controls_ == MovieControls::Hidden) return false;
  finish("left by the user");
  return true;
}

const RenderFrame& FilmPlayer::frame(int width, int height) {
  frame_.width = width;
  frame_.height = height;
  frame_.draws.clear();
  // frame_ is reused, so the camera and canvas keep their last values: the item list is cleared
  // and the view set again on each call.
  frame_.cameras.resize(1);
  CameraView& c = frame_.cameras[0];
  c.clear = CameraView::Clear::Solid;
  c.background = background_;
  c.viewport = Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
  c.source = this;
  frame_.canvases.resize(1);
  CanvasItems& canvas = frame_.canvases[0];
  canvas.items.clear();
  // The smaller ratio makes both sides fit: a 1920x1080 picture on a 1080x2340 screen scales by
  // 0.5625 to 1080x607.5, with 866.25 free above and below. The size test also prevents a division
  // by zero.
  if (hasPicture_ && picture_.width > 0 && picture_.height > 0) {
    // The whole picture, as large as the screen allows, in the middle.
    const float scale = std::min(static_cast<float>(width) / static_cast<float>(picture_.width),
                                 static_cast<float>(height) / static_cast<float>(picture_.height));
    const float w = static_cast<float>(picture_.width) * scale, h = static_cast<float>(picture_.height) * scale;
    UIItem& item = canvas.items.emplace_back();
    item.rect = Rect{(static_cast<float>(width) - w) / 2, (static_cast<float>(height) - h) / 2, w, h};
    item.sprite = picture_.view();
    item.spriteRect = Rect{0, 0, static_cast<float>(picture_.width), static_cast<float>(picture_.height)};
  }
  return frame_;
}

}  // namespace dolvik::host
