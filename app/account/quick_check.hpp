#pragma once
// The background re-check of the main scene. With quick connection on, the intro menu lets a
// device that has signed in before through without asking the server; when the main scene
// starts, this signs in again with the stored credentials, counts the session and refreshes the
// account's country range. Nothing is shown to the user, whatever the server answers.

#include <cstdint>
#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik::app {

class QuickCheck : public Component {
 public:
  std::string deviceModel;
  std::string deviceType;
  std::string langueActuelle;
  std::int32_t nombreDeConnexion = 0;
  std::int32_t nombreDePhoto = 0;

  void start() override;

  // The re-check itself, started when the scene starts.
  Task ReCheck();
  Task GetNBConnexionFromSQL();

  static void reflect(TypeBuilder<QuickCheck>& t);
};

}  // namespace dolvik::app
