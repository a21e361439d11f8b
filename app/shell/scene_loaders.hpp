#pragma once
// The menu screens' scene loaders. Each screen accepts one load (`canLoadScene`): the target
// scene loads in the background with its activation held, the screen shows the progress, and
// the scene replaces the screen once the load is ready. The three differ in what they show:
//
//   LoadLevel        the intro menu and the onboarding: writes the access mode `pro`, shows
//                    the loading screen with a gauge, and switches as soon as the load is ready
//   LoadLevel1       a loading screen of its own: loads as soon as it starts, then shows the
//                    busy indicator and a black fade before switching
//   MenuFirstScreen  the menu reached from the navigation bar: any scene by number, with the
//                    loading screen and the black fade
//
// Every screen also offers the demonstration film, the contact links and the back-key guard.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/media/animation.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

// The background load a screen waits on, as scripts read it (`LoadLevel.async.progress`).
struct PendingSceneLoad {
  std::shared_ptr<AsyncOperation> operation;  // null until the screen starts a load

  [[nodiscard]] std::string sceneName() const { return operation ? operation->sceneName() : std::string(); }
  [[nodiscard]] float progress() const { return operation ? operation->progress() : 0.0f; }
  [[nodiscard]] bool isDone() const { return operation && operation->isDone(); }
  [[nodiscard]] bool allowSceneActivation() const { return operation && operation->allowSceneActivation(); }

  static void reflect(TypeBuilder<PendingSceneLoad>& t);
};

class MenuLoader : public Component {
 public:
  static constexpr const char* kFilm = "demohalvane.mp4";
  static constexpr const char* kEmailSubject = "Demande d'information Halvane";
  static constexpr const char* kEmailChooserTitle = "Send mail...";
  static constexpr double kFadeSeconds = 0.6;
  static constexpr double kQuitGuardSeconds = 2.0;

  PendingSceneLoad async;
  Ref<Text> textPourcent;
  Ref<Animator> fondNoirAnim2;
  Ref<SceneObject> EcranLoading;
  std::int32_t levelToLoad = 0;
  std::int32_t levelInt = 0;
  Ref<SceneObject> canvasAll;
  bool playVideo = false;
  bool canQuit = true;
  bool loadOK = false;  // the load reached its ready point and the screen has acted on it
  bool canLoadScene = true;

  void update() override;

  // The demonstration film, played full screen in landscape (the task "PlayVideo"); the screen
  // turns back to portrait once the player has returned.
  void PlayVideo();
  // Tests the connection, then opens the e-mail composer to the developer's contact address.
  void Email();
  Task OpenDelay();
  void Tel();
  void VideoYoutube();
  void Recuperation();
  // Arms the back-key guard for 2 s; it never ends the app.
  void QuitApp();
  Task DelayCanQuit();

 protected:
  // Starts loading `levelToLoad` in the background with its activation held, and follows it.
  void beginLoad();
  // The text (and gauge) of one frame of the load.
  virtual void showProgress(float progress);
  // What the screen does once the load is ready (0.9); it ends by allowing the activation.
  virtual Task whenReady(AsyncOperation& operation) = 0;
  // Shows the black fade and plays its "fadeIn".
  void fadeToBlack();
  void openUrl(const std::string& url);

  template <class T>
  static void reflectShared(TypeBuilder<T>& t);

 private:
  Task DelayLoadScene(std::shared_ptr<AsyncOperation> operation);
  Task playFilm();
};

class LoadLevel : public MenuLoader {
 public:
  Ref<Image> jauge;

  // The professional entry (the sign-in, the end of the onboarding): `pro` = 1, then the load.
  void SceneToLoad();
  // The public showroom entry: `pro` = 0, then the load.
  void LoadShowRoomPublic();
  void LoadMenu();

  static void reflect(TypeBuilder<LoadLevel>& t);

 protected:
  void showProgress(float progress) override;
  Task whenReady(AsyncOperation& operation) override;

 private:
  void loadAs(std::int32_t proValue);
};

class LoadLevel1 : public MenuLoader {
 public:
  void start() override;

  void SceneToLoad();
  void LoadMenu();

  static void reflect(TypeBuilder<LoadLevel1>& t);

 protected:
  Task whenReady(AsyncOperation& operation) override;
};

class MenuFirstScreen : public MenuLoader {
 public:
  // Stores the scene number in `levelToLoad` and loads it.
  void SceneToLoad(std::int32_t level);
  void LoadSceneSimple(std::string level);
  void OpenURL(std::string url);

  static void reflect(TypeBuilder<MenuFirstScreen>& t);

 protected:
  Task whenReady(AsyncOperation& operation) override;
};

}  // namespace dolvik::app
