/*
 * Takes a menu screen from a load request to the switch of scene, and runs its side actions: film,
 * mail, links and back key. An entry point clears canLoadScene and calls beginLoad, which holds
 * the activation, publishes the operation in `async` and starts a task that polls it frame by
 * frame. At 0.9 that task hands over once to the subclass's whenReady, which has to allow the
 * activation or the target scene stays held. Platform services are looked up at the moment of use
 * and tested for null.
 */
#include "app/shell/scene_loaders.hpp"

#include <type_traits>
#include <utility>

#include "app/shell/number_format.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/input/input.hpp"
#include "platform/media/movie_player.hpp"
#include "platform/services/http.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/shares.hpp"
#include "platform/services/url_opener.hpp"

namespace dolvik::app {

namespace {

// Gives an empty string when the settings service is absent, so callers can build their text
// without a null test.
std::string setting(Engine& engine, std::string_view key) {
  const auto* settings = requiredService<Settings>(engine);
  return settings ? settings->get(key) : std::string();
}

// A transport failure is described by its own error text; otherwise the status is named, so a 404
// reply gives "HTTP 404".
std::string errorOf(const HttpReply& reply) {
  return reply.transportFailed() ? reply.error : "HTTP " + std::to_string(reply.status);
}

// The two callers pass opposite flags, (false, true) for the film and (true, false) after it, so
// one orientation at a time is open to autorotation.
void allowAutorotation(Screen& screen, bool portrait, bool landscapeLeft) {
  screen.autorotateToPortrait = portrait;
  screen.autorotateToPortraitUpsideDown = false;
  screen.autorotateToLandscapeLeft = landscapeLeft;
  screen.autorotateToLandscapeRight = false;
}

}  // namespace

// ---------------------------------------------------------------- the pending load

void PendingSceneLoad::reflect(TypeBuilder<PendingSceneLoad>& t) {
  t.property("sceneName", &PendingSceneLoad::sceneName)
      .property("progress", &PendingSceneLoad::progress)
      .property("isDone", &PendingSceneLoad::isDone)
      .property("allowSceneActivation", &PendingSceneLoad::allowSceneActivation);
}

// ---------------------------------------------------------------- shared by the three screens

void MenuLoader::update() {
  Screen& screen = engine().input().screen();
  // The full-screen player gives the screen back in landscape; only then may it turn again.
  if (playVideo && screen.orientation() == ScreenOrientation::LandscapeLeft) {
    allowAutorotation(screen, true, false);
    screen.setOrientation(ScreenOrientation::Portrait);
    if (canvasAll) canvasAll->setActive(true);
    // Makes the return to portrait happen once per film; left set, it would be repeated on every
    // frame that still reports LandscapeLeft.
    playVideo = false;
  }
  // QuitApp clears canQuit at once, so a key still reported on the next frames starts no second
  // guard task.
  if (canQuit && engine().input().key(Key::Back)) QuitApp();
}

void MenuLoader::PlayVideo() { startTask("PlayVideo", playFilm()); }

Task MenuLoader::playFilm() {
  // The canvas stays hidden after this task ends; update() shows it again when it turns the screen
  // back.
  if (canvasAll) canvasAll->setActive(false);
  Screen& screen = engine().input().screen();
  allowAutorotation(screen, false, true);
  screen.setOrientation(ScreenOrientation::LandscapeLeft);
  co_await wait(0.1);
  if (auto* player = requiredService<MoviePlayer>(engine())) {
    player->playFullScreen(kFilm, Color::black(), MovieControls::Full);
  }
  co_await wait(0.5);
  // Set last, about 0.6 s after the turn to landscape (0.1 + 0.5). update() reads this flag
  // together with LandscapeLeft as the end of the film, so setting it earlier would undo the turn
  // made above. It is also set when there is no player, which lets the screen come back.
  playVideo = true;
}

// The task is started by name alone; reflectShared registers OpenDelay under the same string, so
// the two must change together.
void MenuLoader::Email() {
  engine().log().write("OpenDelay");
  startTask("OpenDelay");
}

Task MenuLoader::OpenDelay() {
  auto* http = requiredService<HttpClient>(engine());
  if (!http) co_return;
  // The local pointer keeps the request alive while the task is suspended; the reply is read after
  // it resumes.
  std::shared_ptr<HttpRequest> request = http->get(setting(engine(), "connectionTestUrl"));
  co_await *request;
  if (!request->reply().ok()) {
    // Without a connection the composer would only queue a mail that may never leave.
    engine().log().write(errorOf(request->reply()));
    co_return;
  }
  auto* shares = requiredService<ShareService>(engine());
  if (!shares) co_return;
  ShareRequest mail;
  mail.kind = ShareRequest::Kind::Email;
  mail.recipients = {setting(engine(), "contactEmail")};
  mail.subject = kEmailSubject;
  mail.chooserTitle = kEmailChooserTitle;
  shares->share(mail);
}

void MenuLoader::Tel() { openUrl("tel://" + setting(engine(), "contactPhone")); }
void MenuLoader::VideoYoutube() { openUrl(setting(engine(), "videoUrl")); }
void MenuLoader::Recuperation() { openUrl(setting(engine(), "website")); }

void MenuLoader::openUrl(const std::string& url) {
  if (auto* opener = requiredService<UrlOpener>(engine())) opener->open(url);
}

void MenuLoader::QuitApp() {
  canQuit = false;
  startTask("DelayCanQuit");
}

Task MenuLoader::DelayCanQuit() {
  co_await wait(kQuitGuardSeconds);
  canQuit = true;
}

// Reads levelToLoad as it stands and does not test canLoadScene: the caller sets the first and
// clears the second beforehand.
void MenuLoader::beginLoad() {
  std::shared_ptr<AsyncOperation> operation = engine().loadSceneAsync(levelToLoad);
  // Held before the task starts, so the scene cannot replace the screen before whenReady has run.
  operation->setAllowSceneActivation(false);
  // Copied here before the move below empties the local pointer.
  async.operation = operation;
  startTask("DelayLoadScene", DelayLoadScene(std::move(operation)));
}

Task MenuLoader::DelayLoadScene(std::shared_ptr<AsyncOperation> operation) {
  co_await endOfFrame();
  while (!operation->isDone()) {
    showProgress(operation->progress());
    // loadOK lets whenReady run once. At 0.5 only the progress is shown, at 0.9 the block is
    // entered, and a later frame at 0.95 passes it by instead of starting the fade again.
    if (operation->progress() >= 0.9f && !loadOK) {
      loadOK = true;
      // Polling stops while whenReady runs, so the "100%" it writes is not overwritten during a
      // fade. The reference stays valid because this task owns a shared pointer to the operation.
      co_await whenReady(*operation);
    }
    co_await nextFrame();
  }
}

void MenuLoader::showProgress(float progress) {
  if (textPourcent) textPourcent->text = progressText(progress);
}

// Returns without waiting for the animation; a caller that needs the fade finished waits
// kFadeSeconds itself.
void MenuLoader::fadeToBlack() {
  if (!fondNoirAnim2) return;
  fondNoirAnim2->object().setActive(true);
  fondNoirAnim2->play("fadeIn");
}

// Registers the inherited members on the builder of each concrete screen, so the three expose the
// same shared names. The template body lives in this source file, so only code here can
// instantiate it.
template <class T>
void MenuLoader::reflectShared(TypeBuilder<T>& t) {
  // A pointer to an inherited member has the base class in its type, while the builder works on T.
  // For T = LoadLevel, levelInt goes in as `std::int32_t MenuLoader::*` and is cast to
  // `std::int32_t LoadLevel::*`.
  auto field = [&t](std::string name, auto MenuLoader::*member) {
    using M = std::remove_cvref_t<decltype(std::declval<T&>().*member)>;
    t.field(std::move(name), static_cast<M T::*>(member));
  };
  field("textPourcent", &MenuLoader::textPourcent);
  field("fondNoirAnim2", &MenuLoader::fondNoirAnim2);
  field("EcranLoading", &MenuLoader::EcranLoading);
  field("levelToLoad", &MenuLoader::levelToLoad);
  field("levelInt", &MenuLoader::levelInt);
  field("canvasAll", &MenuLoader::canvasAll);
  field("playVideo", &MenuLoader::playVideo);
  field("canQuit", &MenuLoader::canQuit);
  field("loadOK", &MenuLoader::loadOK);
  field("canLoadScene", &MenuLoader::canLoadScene);
  // Read-only, unlike the fields above: beginLoad is what assigns it.
  t.readOnly("async", static_cast<PendingSceneLoad T::*>(&MenuLoader::async));
  t.opFn("PlayVideo", [](T& self) { self.PlayVideo(); })
      .opFn("Email", [](T& self) { self.Email(); })
      .opFn("OpenDelay", [](T& self) { return self.OpenDelay(); })
      .opFn("Tel", [](T& self) { self.Tel(); })
      .opFn("VideoYoutube", [](T& self) { self.VideoYoutube(); })
      .opFn("Recuperation", [](T& self) { self.Recuperation(); })
      .opFn("QuitApp", [](T& self) { self.QuitApp(); })
      .opFn("DelayCanQuit", [](T& self) { return self.DelayCanQuit(); });
}

// ---------------------------------------------------------------- LoadLevel

void LoadLevel::SceneToLoad() { loadAs(1); }
void LoadLevel::LoadShowRoomPublic() { loadAs(0); }

void LoadLevel::loadAs(std::int32_t proValue) {
  // One load per screen: the access mode of a load under way must not change either.
  if (!canLoadScene) return;
  canLoadScene = false;
  // Stored before the load begins, so the mode is in place by the time the new scene can run.
  prefs(engine()).setInt(keys::pro, proValue);
  if (EcranLoading) EcranLoading->setActive(true);
  beginLoad();
}

// Loads at once by levelInt, not levelToLoad, and does not consult canLoadScene.
void LoadLevel::LoadMenu() { engine().loadScene(levelInt); }

void LoadLevel::showProgress(float progress) {
  MenuLoader::showProgress(progress);
  if (jauge) jauge->setFillAmount(progress);
}

// Progress may be only 0.9 here, so the text and the gauge are filled by hand. There is no fade to
// wait for, so the activation is allowed in the same step.
Task LoadLevel::whenReady(AsyncOperation& operation) {
  if (textPourcent) textPourcent->text = "100%";
  if (jauge) jauge->setFillAmount(1.0f);
  operation.setAllowSceneActivation(true);
  co_return;
}

void LoadLevel::reflect(TypeBuilder<LoadLevel>& t) {
  reflectShared(t);
  t.field("jauge", &LoadLevel::jauge)
      .op("SceneToLoad", &LoadLevel::SceneToLoad)
      .op("LoadShowRoomPublic", &LoadLevel::LoadShowRoomPublic)
      .op("LoadMenu", &LoadLevel::LoadMenu);
}

// ---------------------------------------------------------------- LoadLevel1

void LoadLevel1::start() { SceneToLoad(); }

// start() already calls this, so a later call normally ends at the guard.
void LoadLevel1::SceneToLoad() {
  if (!canLoadScene) return;
  canLoadScene = false;
  beginLoad();
}

void LoadLevel1::LoadMenu() { engine().loadScene(levelInt); }

Task LoadLevel1::whenReady(AsyncOperation& operation) {
  if (textPourcent) textPourcent->text = "100%";
  engine().app().activityIndicator = true;
  fadeToBlack();
  co_await wait(kFadeSeconds);
  // Allowed only after the wait; any earlier, the new scene could cut the fade short.
  operation.setAllowSceneActivation(true);
}

void LoadLevel1::reflect(TypeBuilder<LoadLevel1>& t) {
  reflectShared(t);
  t.op("SceneToLoad", &LoadLevel1::SceneToLoad).op("LoadMenu", &LoadLevel1::LoadMenu);
}

// ---------------------------------------------------------------- MenuFirstScreen

void MenuFirstScreen::SceneToLoad(std::int32_t level) {
  if (!canLoadScene) return;
  canLoadScene = false;
  // Set after the guard, so a refused call leaves the number of the load under way untouched.
  levelToLoad = level;
  if (EcranLoading) EcranLoading->setActive(true);
  beginLoad();
  engine().unloadUnusedAssets();
}

// Loads directly by name, without the guard, the progress display or the fade.
void MenuFirstScreen::LoadSceneSimple(std::string level) { engine().loadScene(level); }

void MenuFirstScreen::OpenURL(std::string url) { openUrl(url); }

Task MenuFirstScreen::whenReady(AsyncOperation& operation) {
  if (textPourcent) textPourcent->text = "100%";
  engine().log().write("level Is Ready");
  fadeToBlack();
  co_await wait(kFadeSeconds);
  operation.setAllowSceneActivation(true);
}

void MenuFirstScreen::reflect(TypeBuilder<MenuFirstScreen>& t) {
  reflectShared(t);
  t.op("SceneToLoad", &MenuFirstScreen::SceneToLoad)
      .op("LoadSceneSimple", &MenuFirstScreen::LoadSceneSimple)
      .op("OpenURL", &MenuFirstScreen::OpenURL);
}

}  // namespace dolvik::app
