#pragma once
// Full-screen films on the desktop. A film is a video among the app's bundled files
// (StreamingAssets), decoded by OpenCV's reader (FFmpeg's libavcodec underneath) on a worker
// thread at its own rate. While it plays the host shows it in place of the app, fitted to the
// screen on the background colour, and a person may leave it with a tap or the back key
// unless its controls are hidden. A film that is not among the files is skipped with a message.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "host/camera_source.hpp"
#include "platform/media/movie_player.hpp"
#include "platform/render/render_frame.hpp"
#include "platform/render/texture.hpp"

namespace dolvik::host {

class FilmPlayer : public MoviePlayer {
 public:
  FilmPlayer(std::filesystem::path folder, std::ostream& log) : folder_(std::move(folder)), log_(log) {}
  ~FilmPlayer() override;
  FilmPlayer(const FilmPlayer&) = delete;
  FilmPlayer& operator=(const FilmPlayer&) = delete;

  bool playFullScreen(const std::string& path, const Color& backgroundColor, MovieControls controls) override;

  [[nodiscard]] bool playing() const { return source_ != nullptr; }
  // Takes the newest picture; the film ends once its last one has been shown or its file fails.
  void update();
  // The person leaves the film; false when its controls do not let them (or none plays).
  bool leave();
  // What the host draws while the film plays: the background, and the picture fitted in it.
  const RenderFrame& frame(int width, int height);
  [[nodiscard]] const Texture& picture() const { return picture_; }
  [[nodiscard]] int picturesShown() const { return shown_; }

 private:
  void finish(const std::string& why);

  std::filesystem::path folder_;
  std::ostream& log_;
  std::unique_ptr<CameraSource> source_;
  std::string name_;
  Color background_ = Color::black();
  MovieControls controls_ = MovieControls::Full;
  Texture picture_{1, 1, TextureFormat::RGB24, false};
  bool hasPicture_ = false;
  int shown_ = 0;
  RenderFrame frame_;
};

}  // namespace dolvik::host
