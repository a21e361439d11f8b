#pragma once
// The intro film screen: it gives way to the intro menu (scene number 1 of the build list)
// when the film's 5.5 s are over, or at once when the user lifts a finger from the screen.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class LoadMenuAfterVideo : public Component {
 public:
  static constexpr int kMenuScene = 1;
  static constexpr double kFilmSeconds = 5.5;

  void start() override;
  void update() override;

  Task DelayLoadMenu();

  static void reflect(TypeBuilder<LoadMenuAfterVideo>& t);

 private:
  void loadMenu();
  bool requested_ = false;
};

}  // namespace dolvik::app
