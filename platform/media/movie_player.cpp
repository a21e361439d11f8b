/*
 * Plays nothing: counts each request, keeps the latest and accepts any path that is not empty.
 */
#include "platform/media/movie_player.hpp"

namespace dolvik {

bool HeadlessMoviePlayer::playFullScreen(const std::string& path, const Color& backgroundColor,
                                         MovieControls controls) {
  ++requests_;
  last_ = Request{path, backgroundColor, controls};
  // A refused request has been counted and kept too.
  return !path.empty();
}

}  // namespace dolvik
