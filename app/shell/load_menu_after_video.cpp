#include "app/shell/load_menu_after_video.hpp"

#include "app/shell/replace_content_path.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"

namespace dolvik::app {

void LoadMenuAfterVideo::start() { startTask("DelayLoadMenu"); }

void LoadMenuAfterVideo::update() {
  for (const Touch& touch : engine().input().touches()) {
    if (touch.phase == TouchPhase::Ended) {
      loadMenu();
      return;
    }
  }
}

Task LoadMenuAfterVideo::DelayLoadMenu() {
  co_await wait(kFilmSeconds);
  loadMenu();
}

void LoadMenuAfterVideo::loadMenu() {
  if (requested_) return;
  requested_ = true;
  // The screen's start button lifts a finger too: when it has already asked for the next
  // scene in this frame, a second request would only build the menu twice.
  for (auto* extraction : engine().findObjectsOfType<ReplaceContentPath>()) {
    if (extraction->loading) return;
  }
  engine().loadScene(kMenuScene);
}

void LoadMenuAfterVideo::reflect(TypeBuilder<LoadMenuAfterVideo>& t) {
  t.op("DelayLoadMenu", &LoadMenuAfterVideo::DelayLoadMenu);
}

}  // namespace dolvik::app
