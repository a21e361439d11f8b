#pragma once
// Full-screen video: the platform's player takes over the screen until the film ends or the
// user leaves it. Found through engine.services(); the headless one only records requests.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"

namespace dolvik {

enum class MovieControls { Full, Minimal, CancelOnInput, Hidden };

template <>
struct EnumNames<MovieControls> {
  static constexpr std::array<std::string_view, 4> names{"full", "minimal", "cancelOnInput", "hidden"};
};

class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  // `path` is the film's path in the app's bundled files; the background shows around a film
  // of another aspect. Returns false when the film cannot be played.
  virtual bool playFullScreen(const std::string& path, const Color& backgroundColor, MovieControls controls) = 0;
};

class HeadlessMoviePlayer : public MoviePlayer {
 public:
  struct Request {
    std::string path;
    Color backgroundColor;
    MovieControls controls = MovieControls::Full;
  };

  bool playFullScreen(const std::string& path, const Color& backgroundColor, MovieControls controls) override;

  [[nodiscard]] const std::optional<Request>& lastRequest() const { return last_; }
  [[nodiscard]] std::uint64_t requests() const { return requests_; }

 private:
  std::optional<Request> last_;
  std::uint64_t requests_ = 0;
};

}  // namespace dolvik
