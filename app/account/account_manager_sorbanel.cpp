/*
 * Runs the sign-in form: fills it from the stored preferences, sends what was typed to the account
 * server and leaves the menu once the reply reports success. A tap passes through CheckDoLogin(),
 * the CheckDoLoginDelay task and DoLogin() to the Login task, which may start the two counter
 * tasks, waits a fixed time and posts the counts held by then. analyseReply() or NoConnection()
 * ends the attempt and lowers OnteTime, the flag that makes further taps wait their turn.
 * AfterLogin() is the common way out, also taken from start() for a returning user with quick
 * connection on.
 */
#include "app/account/account_manager_sorbanel.hpp"

#include <memory>
#include <utility>

#include "app/shell/preference_keys.hpp"
#include "app/shell/scene_loaders.hpp"
#include "app/shell/scene_texts.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/device.hpp"
#include "platform/services/dialogs.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"

namespace dolvik::app {

namespace {

constexpr const char* kNoConnectionEnglish = "Please verify your internet connection en retry";
constexpr const char* kNoConnectionFrench = "Vérifiez votre connexion internet et rééssayez.";

// A missing field reads as empty, which DoLogin() treats as not filled in.
std::string textOf(const Ref<InputField>& field) {
  const InputField* f = field.get();
  return f ? f->text() : std::string();
}

void fill(const Ref<InputField>& field, std::string text) {
  if (InputField* f = field.get()) f->setText(std::move(text));
}

}  // namespace

// ---------------------------------------------------------------- start

void AccountManagerSorbanel::start() {
  const SystemInfo* system = requiredService<SystemInfo>(engine());
  langueActuelle = system ? system->language : std::string();
  Prefs p = prefs(engine());
  // The fields must be filled before the quick exit below: AfterLogin() writes their text back to
  // the preferences and would otherwise replace the stored credentials with empty strings.
  fill(usernameField, p.getString(keys::username));
  fill(passwordField, p.getString(keys::password));
  deviceModel = system ? system->deviceModel : std::string();
  deviceType = system ? system->platform : std::string();

  // Quick connection is on until the user turns it off.
  const bool quick = !p.has(keys::connexionrapide) || p.getInt(keys::connexionrapide) == 1;
  if (Toggle* t = toggle.get()) {
    // Showing the stored state is not a user's choice, so it is set without running the toggle's
    // listeners.
    t->setIsOnWithoutNotify(quick);
    // The listener holds a Ref rather than a bare pointer and does nothing when the component can
    // no longer be reached.
    t->onValueChanged.addListener([self = Ref<AccountManagerSorbanel>(this)](bool isOn) {
      if (AccountManagerSorbanel* s = self.get()) s->OnValueChanged(isOn);
    });
  }

  // AfterLogin() sets the status to 1, so a device that has not signed in yet stays on the form.
  if (p.getInt(keys::status) != 1) return;
  const Toggle* t = toggle.get();
  // Without a toggle in the scene the stored preference decides.
  if (t ? t->isOn() : quick) {
    // Makes the default explicit: quick is also true when the key is absent.
    p.setInt(keys::connexionrapide, 1);
    AfterLogin();
  }
}

// ---------------------------------------------------------------- the form

void AccountManagerSorbanel::CheckDoLogin() {
  // The flag goes up before the delay has passed, so a second tap within that half second is
  // dropped. DoLogin() lowers it when it rejects the form; otherwise the end of the sign-in does.
  if (OnteTime) return;
  startTask("CheckDoLoginDelay");
  OnteTime = true;
}

Task AccountManagerSorbanel::CheckDoLoginDelay() {
  co_await wait(kTapDelaySeconds);
  DoLogin();
}

void AccountManagerSorbanel::DoLogin() {
  // Called directly while a sign-in is pending, it would send a second one.
  if (isTaskRunning("Login")) return;
  // On a direct call a delay may still be pending, and it would run this method again when it
  // expires.
  stopTask("CheckDoLoginDelay");
  const std::string username = textOf(usernameField);
  const std::string password = textOf(passwordField);
  // An empty field ends the attempt without a message. Lowering the flag lets the next tap
  // through.
  if (username.empty() || password.empty()) {
    OnteTime = false;
    return;
  }
  if (username == kUsernameHint || password == kPasswordHint) {
    showMessage("alerteUser01");
    OnteTime = false;
    return;
  }
  // Raised again for direct calls, which did not pass through CheckDoLogin().
  OnteTime = true;
  startTask("Login");
}

account::Credentials AccountManagerSorbanel::typedCredentials() const {
  return {textOf(usernameField), textOf(passwordField)};
}

account::Device AccountManagerSorbanel::device() const { return {deviceModel, deviceType, langueActuelle}; }

// ---------------------------------------------------------------- the sign-in

Task AccountManagerSorbanel::Login() {
  Prefs p = prefs(engine());
  // A positive stored count is sent as it is, zero asks the server, and a negative one leaves the
  // field unchanged. The connection count below is shifted by one: 5 is sent directly, 1 asks the
  // server, and 0 or less does neither.
  const std::int32_t photos = p.getInt(keys::nombreDePhoto);
  if (photos > 0) {
    nombreDePhoto = photos;
  } else if (photos == 0) {
    startTask("GetNBPhotoFromSQL");
  }
  const std::int32_t connexions = p.getInt(keys::nombreDeConnexion);
  if (connexions > 1) {
    NBConnexion = connexions;
  } else if (connexions == 1) {
    startTask("GetNBConnexionFromSQL");
  }

  // Time for the counters to come back; the sign-in goes with whatever they have by then.
  co_await wait(kCounterWaitSeconds);
  // A counter reply that arrives after this still updates its field, but this sign-in goes out
  // with the older number.
  co_await wait(kCounterWaitSeconds);

  // The form is read here, after the waits, so text edited in the meantime is what gets sent. The
  // local pointer keeps the request alive while the task is suspended.
  std::shared_ptr<HttpRequest> request = account::AccountClient::of(engine()).signIn(
      typedCredentials(), device(), NBConnexion, nombreDePhoto, account::SignInFrom::Menu);
  co_await *request;

  const account::Outcome got = account::outcomeOf(request->reply(), account::Style::ErrorAware);
  // An HTTP error status such as 500 and an address refused as insecure also end here, and are
  // handled like a lost connection.
  if (got.failed) {
    engine().log().write("Error downloading: " + got.error);
    NoConnection();
    co_return;
  }
  textReceive = got.text;
  analyseReply(textReceive);
}

Task AccountManagerSorbanel::GetNBConnexionFromSQL() {
  std::shared_ptr<HttpRequest> request =
      account::AccountClient::of(engine()).connectionCount(typedCredentials(), /*submit=*/false);
  co_await *request;
  const account::Outcome got = account::outcomeOf(request->reply(), account::Style::ErrorAware);
  // On failure both the field and the stored count keep their values, so a later sign-in can ask
  // again.
  if (got.failed) {
    engine().log().write("Error downloading: " + got.error);
    co_return;
  }
  // This session counts too.
  NBConnexion = account::nextCount(account::readCount(got.text));
  // A reply of "4" stores 5, and the next Login() sends 5 without asking. An unreadable reply
  // counts 0 and stores 1, which makes the next Login() ask again.
  prefs(engine()).setInt(keys::nombreDeConnexion, NBConnexion);
}

Task AccountManagerSorbanel::GetNBPhotoFromSQL() {
  Prefs p = prefs(engine());
  // These are the saved credentials, not the typed ones that the connection counter sends.
  const account::Credentials stored{p.getString(keys::username), p.getString(keys::password)};
  std::shared_ptr<HttpRequest> request = account::AccountClient::of(engine()).photoCount(stored);
  co_await *request;
  const account::Outcome got = account::outcomeOf(request->reply(), account::Style::ErrorAware);
  if (got.failed) {
    engine().log().write("Error downloading: " + got.error);
    co_return;
  }
  // Unlike the connection count, this one is kept in the field only. The preference stays 0 here.
  nombreDePhoto = account::readCount(got.text);
}

void AccountManagerSorbanel::analyseReply(const std::string& text) {
  const account::SignInVerdict verdict = account::readSignInReply(text);
  for (std::string_view key : verdict.alertKeys) showMessage(std::string(key));
  if (verdict.signedIn) {
    // The country range is stored before AfterLogin(), which may start loading another scene. A
    // reply that names no country leaves the stored range as it was.
    if (auto country = account::countryOf(text, account::CountryOrder::SignIn)) {
      prefs(engine()).setString(keys::gamme, *country);
    }
    AfterLogin();
  }
  // Also reached when no row matched: nothing is shown then, but the form accepts a new tap.
  OnteTime = false;
}

void AccountManagerSorbanel::showMessage(const std::string& key) {
  NativeDialogs* dialogs = requiredService<NativeDialogs>(engine());
  if (!dialogs) return;
  // Without a text lookup the alert shows the key.
  const TextLookup* lookup = sceneTexts(engine());
  const std::string message = lookup ? lookup->get(key) : key;
  // The callbacks capture only the dialog service, so they do not depend on this component still
  // being there when the user answers.
  auto onOk = [dialogs] { dialogs->showToast("Positive button Click"); };
  auto onDismiss = [dialogs] { dialogs->showToast("Dismissed"); };
  dialogs->showMessage("", message, "Ok", /*dark=*/true, onOk, onDismiss);
}

// ---------------------------------------------------------------- leaving

void AccountManagerSorbanel::AfterLogin() {
  // Everything is saved before the scene changes.
  Prefs p = prefs(engine());
  p.setString(keys::username, textOf(usernameField));
  p.setString(keys::password, textOf(passwordField));
  p.setInt(keys::status, 1);
  // firstUse 1 covers the menu with the loading screen and goes on to the main scene; 0 opens the
  // onboarding. With another value the credentials are saved but the menu stays.
  switch (p.getInt(keys::firstUse)) {
    case 1:
      if (Canvas* c = canvasMenu.get()) c->setEnabled(false);
      if (SceneObject* loading = ecranLoading.get()) loading->setActive(true);
      if (LoadLevel* loader = loadLevel.get()) loader->SceneToLoad();
      break;
    case 0:
      engine().loadScene(kOnboardingScene);
      break;
    default:
      break;
  }
}

void AccountManagerSorbanel::NoConnection() {
  // A device that has signed in before may go on without the server, whatever is in the fields now
  // being saved as its credentials.
  if (prefs(engine()).getInt(keys::status) == 1) {
    AfterLogin();
  } else {
    // Only English and French have a text; in other languages no alert appears.
    const char* message = langueActuelle == "English"  ? kNoConnectionEnglish
                          : langueActuelle == "French" ? kNoConnectionFrench
                                                       : nullptr;
    NativeDialogs* dialogs = requiredService<NativeDialogs>(engine());
    if (message && dialogs) {
      dialogs->showAlert("", message, "Ok", [out = console](bool confirmed) {
        if (Text* t = out.get()) t->text += std::string("\nDialog returned: ") + (confirmed ? "True" : "False");
      });
    }
  }
  // Lowered on both paths, so the user can try again.
  OnteTime = false;
}

// start() reads this key back as an integer and compares it with 1, so setBool() and getInt() must
// agree on that value for "on".
void AccountManagerSorbanel::OnValueChanged(bool isON) { prefs(engine()).setBool(keys::connexionrapide, isON); }

// ---------------------------------------------------------------- reflection

void AccountManagerSorbanel::reflect(TypeBuilder<AccountManagerSorbanel>& t) {
  // The task names here are the same strings that startTask(), stopTask() and isTaskRunning()
  // receive above; rename them together.
  t.field("usernameField", &AccountManagerSorbanel::usernameField)
      .field("passwordField", &AccountManagerSorbanel::passwordField)
      .field("deviceModel", &AccountManagerSorbanel::deviceModel)
      .field("deviceType", &AccountManagerSorbanel::deviceType)
      .field("langueActuelle", &AccountManagerSorbanel::langueActuelle)
      .field("OnteTime", &AccountManagerSorbanel::OnteTime)
      .field("ecranLoading", &AccountManagerSorbanel::ecranLoading)
      .field("loadLevel", &AccountManagerSorbanel::loadLevel)
      .field("toggle", &AccountManagerSorbanel::toggle)
      .field("canvasMenu", &AccountManagerSorbanel::canvasMenu)
      .field("textReceive", &AccountManagerSorbanel::textReceive)
      .field("console", &AccountManagerSorbanel::console)
      .field("NBConnexion", &AccountManagerSorbanel::NBConnexion)
      .field("nombreDePhoto", &AccountManagerSorbanel::nombreDePhoto)
      .op("CheckDoLogin", &AccountManagerSorbanel::CheckDoLogin)
      .op("CheckDoLoginDelay", &AccountManagerSorbanel::CheckDoLoginDelay)
      .op("DoLogin", &AccountManagerSorbanel::DoLogin)
      .op("Login", &AccountManagerSorbanel::Login)
      .op("GetNBConnexionFromSQL", &AccountManagerSorbanel::GetNBConnexionFromSQL)
      .op("GetNBPhotoFromSQL", &AccountManagerSorbanel::GetNBPhotoFromSQL)
      .op("OnValueChanged", &AccountManagerSorbanel::OnValueChanged)
      .op("AfterLogin", &AccountManagerSorbanel::AfterLogin)
      .op("NoConnection", &AccountManagerSorbanel::NoConnection);
}

}  // namespace dolvik::app
