#pragma once
// The professional sign-in of the intro menu. The form sends the typed credentials to the
// account server; a reply that says so stores the account's country range, remembers the
// credentials and leaves the menu: for the onboarding until it has been completed, for the main
// scene afterwards. A device that has signed in before, with quick connection on, leaves at
// once without asking the server (the main scene re-checks in the background, see QuickCheck).
//
// One sign-in at a time (`OnteTime`): a tap while one is pending is ignored. The sign-in waits
// 0.5 s after the tap (`CheckDoLoginDelay`), then 0.5 s more for the counters it sends (`Login`).

#include <cstdint>
#include <string>

#include "app/account/account_client.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

class LoadLevel;

class AccountManagerSorbanel : public Component {
 public:
  // The fields' printed hints: a field still showing one was not filled in.
  static constexpr const char* kUsernameHint = "NOM D'UTILISATEUR";
  static constexpr const char* kPasswordHint = "MOT DE PASSE";
  static constexpr const char* kOnboardingScene = "01_HALVANE_MenuFirstUse";
  static constexpr double kTapDelaySeconds = 0.5;
  static constexpr double kCounterWaitSeconds = 0.25;  // waited twice

  Ref<InputField> usernameField;
  Ref<InputField> passwordField;
  std::string deviceModel;
  std::string deviceType;
  std::string langueActuelle;
  bool OnteTime = false;
  Ref<SceneObject> ecranLoading;
  Ref<LoadLevel> loadLevel;
  Ref<Toggle> toggle;
  Ref<Canvas> canvasMenu;
  std::string textReceive;
  Ref<Text> console;
  std::int32_t NBConnexion = 0;
  std::int32_t nombreDePhoto = 0;

  void start() override;

  // The sign-in button.
  void CheckDoLogin();
  Task CheckDoLoginDelay();
  void DoLogin();
  Task Login();
  Task GetNBConnexionFromSQL();
  Task GetNBPhotoFromSQL();
  // The quick-connection toggle.
  void OnValueChanged(bool isON);
  // Remembers the credentials and leaves the menu.
  void AfterLogin();
  // The server could not be reached.
  void NoConnection();

  static void reflect(TypeBuilder<AccountManagerSorbanel>& t);

 private:
  [[nodiscard]] account::Credentials typedCredentials() const;
  [[nodiscard]] account::Device device() const;
  void analyseReply(const std::string& text);
  void showMessage(const std::string& key);
};

}  // namespace dolvik::app
