/*
 * Plays a user's sign-in on a headless platform and prints what the app does on the way to its
 * main scene. The constructor swaps in a printing HTTP client; run() then goes through menu(), the
 * onboarding if its scene loads, and mainScene(). These steps find components by type name or
 * object path and work them through reflection, while frame() advances the app and until() repeats
 * it up to a limit. A step that cannot go on throws DemoFailure. The printed texts that could
 * carry the password pass through one shared Redactor.
 */
#include "tools/demo/sign_in_demo.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>

#include "app/shell/preference_keys.hpp"
#include "platform/core/log.hpp"
#include "platform/desktop/curl_http.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_device.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/scene.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"

namespace dolvik::demo {

namespace {

constexpr const char* kMenuScene = "01MenuIntro";
constexpr const char* kOnboardingScene = "01_HALVANE_MenuFirstUse";
constexpr const char* kMainScene = "02_HALVANE_Dolvik";

// Simulated time allowed for what the app does on its own (a scene load, an animation).
constexpr double kSceneSeconds = 10;
constexpr double kSignInSeconds = 5;
// The onboarding's introduction: three pages, then the step menu.
constexpr int kIntroductionPages = 4;

// A stream drops needless zeros: 10 gives "10 s" and 2.5 gives "2.5 s", where std::to_string would
// print six decimals.
std::string seconds(double s) {
  std::ostringstream o;
  o << s << " s";
  return o.str();
}

}  // namespace

// No scene is loaded here. run() does that later, so the server address and the printing client
// are in place before a scene's components can ask for them.
SignInDemo::SignInDemo(const TypeRegistry& registry, DemoOptions options, std::function<std::string()> password,
                       std::ostream& out)
    : options_(std::move(options)), password_(std::move(password)), out_(out) {
  HeadlessPlatform::Options o;
  o.assetsDir = options_.assetsDir;
  o.dataDir = options_.dataDir;
  platform_ = std::make_unique<HeadlessPlatform>(registry, o);
  Services& services = engine().services();

  Settings* settings = services.find<Settings>();
  if (!settings) throw DemoFailure("the platform provides no settings");
  settings->set("accountBaseUrl", options_.serverUrl);
  // The real client in place of the scripted one; the app reaches it as its HttpClient.
  curl_ = installCurlHttp(services, settings->httpTimeoutSeconds());
  // Takes redact_ by reference, so a password added later, in signInForm(), is masked in this
  // client's output too.
  http_ = std::make_shared<PrintedHttp>(curl_, options_.serverUrl, out_, redact_);
  services.provide<HttpClient>(http_);

  dialogs_ = services.find<HeadlessDialogs>();
  // A password stored by an earlier run is masked too, should anything ever show it.
  redact_.add(app::prefs(engine()).getString(app::keys::password));
  // The log sink and the pump below hold a bare `this`: this object must stay in place for as long
  // as its platform runs frames.
  engine().log().setSink([this](const std::string& line) { out_ << "  app log        " << redact_(line) << "\n"; });
  // Scene changes are applied just before the services' pumps, and components start after
  // them: a pump sees a new scene before any of its components has started or sent a request.
  services.addPump([this] {
    const std::string now = sceneNames();
    if (now != scenes_) out_ << "scene " << now << "\n";
    scenes_ = now;
  });
}

SignInDemo::~SignInDemo() = default;

// ---------------------------------------------------------------- running

void SignInDemo::frame() {
  // Sampled before the frame, so a request sent during this frame slows down the next one, not
  // this one.
  const bool waitingOnServer = curl_->inFlight() > 0;
  const Clock::time_point began = Clock::now();
  platform_->frame();
  reportNews();
  // Simulated time normally runs as fast as the machine allows. While the server is working, a
  // frame is stretched to its real length, or the app's own timers would run far ahead of the
  // answer.
  if (waitingOnServer) {
    std::this_thread::sleep_until(began + std::chrono::duration<double>(platform_->frameSeconds()));
  }
}

// Runs frames until done() holds, testing it before the first one, so a condition already met
// costs no frame. Two clocks bound the wait: `limit` is simulated time, for what the app does by
// itself, and options_.replySeconds is real time, for the server. Both start at this call.
void SignInDemo::until(const std::function<bool()>& done, double limit, const std::string& what) {
  const double end = engine().time().unscaledTime() + limit;
  const Clock::time_point realEnd =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.replySeconds));
  while (!done()) {
    // With a request in flight just the real-time bound counts, even when the simulated one has
    // passed. With a limit of 5 and a reply after 8 simulated seconds, the wait survives the
    // reply, but fails right after it if done() still does not hold.
    if (curl_->inFlight() > 0) {
      if (Clock::now() > realEnd) {
        throw DemoFailure("no answer from the account server at " + options_.serverUrl + " within " +
                          seconds(options_.replySeconds) + " (waiting for " + what + ")");
      }
    } else if (engine().time().unscaledTime() >= end) {
      throw DemoFailure("not within " + seconds(limit) + ": " + what + " (scenes: " + sceneNames() + ")");
    }
    frame();
  }
}

// A limit of 0 is enough: it would apply when nothing is in flight, and that is the very condition
// waited for. The real-time bound still ends a wait for a silent server.
void SignInDemo::settle(const std::string& what) {
  until([this] { return curl_->inFlight() == 0; }, 0, what);
}

void SignInDemo::reportNews() {
  const auto& diagnostics = engine().diagnostics().lines();
  // diagnosticsSeen_ is kept between calls, so each line prints once; run() also reads it at the
  // end as the number of problems.
  for (; diagnosticsSeen_ < diagnostics.size(); ++diagnosticsSeen_) {
    out_ << "  engine         " << redact_(diagnostics[diagnosticsSeen_]) << "\n";
  }
  if (!dialogs_) return;
  // Shown since the last frame: the newest are on top, unless already answered.
  const std::size_t shown = dialogs_->shownCount();
  const auto& onScreen = dialogs_->onScreen();
  const std::size_t fresh = shown - dialogsSeen_;
  // With 3 dialogs on screen and 2 fresh ones, this starts at index 1 and prints the last two. The
  // min covers dialogs already closed: 2 fresh with 1 on screen starts at 0, where a plain
  // subtraction would wrap around.
  for (std::size_t i = onScreen.size() - std::min(fresh, onScreen.size()); i < onScreen.size(); ++i) {
    out_ << "  dialog         " << inQuotes(redact_(onScreen[i].message)) << " [" << onScreen[i].button << "]\n";
  }
  dialogsSeen_ = shown;
}

// ---------------------------------------------------------------- reaching the app

Component* SignInDemo::live(std::string_view typeName) {
  const TypeInfo* type = engine().registry().find(typeName);
  if (!type || type->category != TypeInfo::Category::Component) return nullptr;
  const std::vector<Component*> all = engine().findComponents(*type, /*includeInactive=*/true);
  return all.empty() ? nullptr : all.front();
}

Component& SignInDemo::need(std::string_view typeName) {
  Component* c = live(typeName);
  if (!c) throw DemoFailure("there is no " + std::string(typeName) + " in " + sceneNames());
  return *c;
}

Component& SignInDemo::at(std::string_view objectPath, std::string_view typeName) {
  const TypeInfo* type = engine().registry().find(typeName);
  if (!type) throw DemoFailure("no component type " + std::string(typeName));
  for (Scene* scene : engine().loadedScenes()) {
    // An object at the right path but without the component does not end the search; a later scene
    // may hold both.
    if (SceneObject* o = scene->findPath(objectPath)) {
      if (Component* c = o->getComponent(*type)) return *c;
    }
  }
  throw DemoFailure("there is no " + std::string(typeName) + " at \"" + std::string(objectPath) + "\" in " +
                    sceneNames());
}

Value SignInDemo::get(Component& c, std::string_view field) {
  const TypeInfo::FieldHit hit = c.type().findField(field, &c);
  if (!hit.field || !hit.field->get) throw DemoFailure(c.type().name + " has no field " + std::string(field));
  // The getter gets hit.self, the object findField paired with the field, which need not be the
  // pointer passed in.
  return hit.field->get(hit.self);
}

void SignInDemo::set(Component& c, std::string_view field, const Value& v) {
  const TypeInfo::FieldHit hit = c.type().findField(field, &c);
  if (!hit.field || hit.field->readOnly || !hit.field->set) {
    throw DemoFailure(c.type().name + " has no field " + std::string(field) + " to set");
  }
  hit.field->set(hit.self, v);
}

Component& SignInDemo::refOf(Component& c, std::string_view field) {
  const Value v = get(c, field);
  // A value of another kind, a null value and a null component all end in the same failure, so
  // callers can use the reference unchecked.
  Component* target = v.kind() == Value::Kind::Component && !v.isNull() ? v.asComponent() : nullptr;
  if (!target) throw DemoFailure(c.type().name + "." + std::string(field) + " is empty");
  return *target;
}

void SignInDemo::call(Component& c, std::string_view op, const std::vector<Value>& args) {
  try {
    // A ValueError names neither component nor operation, so it is rethrown with both in front.
    c.type().invoke(&c, op, args);
  } catch (const ValueError& e) {
    throw DemoFailure(c.type().name + "." + std::string(op) + ": " + e.what());
  }
}

void SignInDemo::press(std::string_view buttonPath) {
  Component& button = at(buttonPath, "Button");
  // What a user cannot see, they cannot press.
  if (!button.isActiveAndEnabled()) throw DemoFailure("the button " + std::string(buttonPath) + " is not on screen");
  call(button, "Press");
}

bool SignInDemo::loaded(std::string_view scene) { return engine().sceneByName(scene) != nullptr; }

std::string SignInDemo::sceneNames() {
  std::string names;
  for (Scene* s : engine().loadedScenes()) names += (names.empty() ? "" : ", ") + s->name();
  return names.empty() ? "no scene" : names;
}

// ---------------------------------------------------------------- printing

void SignInDemo::step(const std::string& what) {
  // Uses the active scene's name. The other overload is for a step whose scene may already have
  // been left.
  const Scene* scene = engine().activeScene();
  step(scene ? scene->name() : std::string("no scene"), what);
}

void SignInDemo::step(const std::string& scene, const std::string& what) {
  out_ << "step " << ++steps_ << "  " << scene << ": " << what << "\n";
}

void SignInDemo::printState() {
  app::Prefs p = app::prefs(engine());
  // A missing key prints "(none)", so it can be told from a stored 0.
  auto integer = [&p](app::keys::IntKey k) { return p.has(k) ? std::to_string(p.getInt(k)) : std::string("(none)"); };
  out_ << "  state          gamme " << (p.has(app::keys::gamme) ? inQuotes(p.getString(app::keys::gamme)) : "(none)")
       << ", status " << integer(app::keys::status) << ", connexionrapide " << integer(app::keys::connexionrapide)
       << ", firstUse " << integer(app::keys::firstUse) << "\n";
  out_ << "  counters       stored nombreDeConnexion " << integer(app::keys::nombreDeConnexion) << ", nombreDePhoto "
       << integer(app::keys::nombreDePhoto);
  // live() and not need(): this is printed in several scenes, and a component that is not there
  // just leaves its part out.
  if (Component* menu = live("AccountManagerSorbanel")) {
    out_ << "; sign-in menu NBConnexion " << get(*menu, "NBConnexion").toString() << ", nombreDePhoto "
         << get(*menu, "nombreDePhoto").toString();
  }
  if (Component* check = live("QuickCheck")) {
    out_ << "; re-check nombreDeConnexion " << get(*check, "nombreDeConnexion").toString() << ", nombreDePhoto "
         << get(*check, "nombreDePhoto").toString();
  }
  out_ << "\n";
}

// ---------------------------------------------------------------- the flow

Entry SignInDemo::run() {
  out_ << "account server " << options_.serverUrl << ", data folder " << options_.dataDir.string() << "\n";
  engine().loadScene(0);
  // The scene must have appeared before ButtonStart can be found and pressed.
  frame();
  step("pressed ButtonStart");
  // Taken before the press, so menu() can tell whether any request went out from here on.
  const std::size_t sentBeforeMenu = http_->sent();
  press("CanvasSplash/ButtonStart");
  until([this] { return loaded(kMenuScene); }, kSceneSeconds, "the intro menu " + std::string(kMenuScene));
  const Entry entry = menu(sentBeforeMenu);

  until([this] { return loaded(kOnboardingScene) || loaded(kMainScene); }, kSceneSeconds,
        "the onboarding or the main scene after the sign-in menu");
  if (loaded(kOnboardingScene)) onboarding();
  mainScene();

  // Reaching the main scene is not enough: a single engine diagnostic during the run makes it
  // fail.
  if (diagnosticsSeen_ > 0) {
    throw DemoFailure("the engine reported " + std::to_string(diagnosticsSeen_) + " problem(s), shown above");
  }
  app::Prefs p = app::prefs(engine());
  out_ << "entered " << kMainScene
       << (entry == Entry::QuickConnection ? " by quick connection" : " by the sign-in form") << ": gamme "
       << inQuotes(p.getString(app::keys::gamme)) << ", nombreDeConnexion " << p.getInt(app::keys::nombreDeConnexion)
       << ", nombreDePhoto " << p.getInt(app::keys::nombreDePhoto) << "\n";
  return entry;
}

Entry SignInDemo::menu(std::size_t sentBefore) {
  // The menu decides as it starts, in the frame its scene appears: with the stored status and
  // the switch on it leaves at once (its canvas goes, or the onboarding is on its way).
  Component& account = need("AccountManagerSorbanel");
  const Ref<Component> menuRef(&account);
  // refOf() throws on an empty field, so the null case is sorted out first; without a canvas the
  // form counts as not shown.
  const Ref<Component> canvas(get(account, "canvasMenu").isNull() ? nullptr : &refOf(account, "canvasMenu"));
  // The scene, the menu and its canvas may go away during a frame, so each is tested again before
  // the canvas is read.
  auto formShown = [&] { return loaded(kMenuScene) && menuRef.get() && canvas.get() && canvas->enabled(); };
  const bool shownAtStart = formShown();
  frame();
  // The form has to be there both before and after one frame. A menu that shows it at first and
  // then leaves by itself is taken as the quick connection.
  if (shownAtStart && formShown()) {
    signInForm();
    return Entry::SignInForm;
  }
  app::Prefs p = app::prefs(engine());
  if (http_->sent() != sentBefore) throw DemoFailure("the sign-in menu left after asking the server");
  // The scene is named outright, since the menu may no longer be the active one.
  step(kMenuScene, "nothing typed or pressed: with status " + std::to_string(p.getInt(app::keys::status)) +
                       " and connexionrapide " + std::to_string(p.getInt(app::keys::connexionrapide)) +
                       ", the menu went straight on with the stored user name " +
                       inQuotes(p.getString(app::keys::username)) + ", without asking the server");
  printState();
  return Entry::QuickConnection;
}

void SignInDemo::signInForm() {
  Component& account = need("AccountManagerSorbanel");
  const Ref<Component> menuRef(&account);
  Component& userField = refOf(account, "usernameField");
  Component& passwordField = refOf(account, "passwordField");
  const Value quick = get(refOf(account, "toggle"), "isOn");
  step("the sign-in form: " + userField.object().name() + " shows " + inQuotes(get(userField, "text").toText()) +
       ", the quick-connection switch is " + (quick.asBool() ? "on" : "off"));
  printState();

  if (options_.user.empty()) throw DemoFailure("the sign-in form needs a user name (--user)");
  // Read only now, so a run by quick connection never asks for it.
  const std::string password = password_();
  if (password.empty()) throw DemoFailure("the sign-in form needs the account's password on standard input");
  // Must come before the password is typed: from then on the app could log it or send it.
  redact_.add(password);
  step("typed " + inQuotes(options_.user) + " into " + userField.object().name() + ", and the password (" +
       std::to_string(password.size()) + " characters, not shown) into " + passwordField.object().name());
  set(userField, "text", options_.user);
  set(passwordField, "text", password);

  step("pressed ButtonSeConnecter");
  press("canvasAll/PanelSignIn/ButtonSeConnecter");
  // dialogsSeen_ moves on in reportNews(), inside a frame. Taken after the press but before the
  // next frame, this still counts a dialog that the press itself opened as new.
  const std::size_t dialogsBefore = dialogsSeen_;
  // The tap delay, the counters' half second, then the server's answer and its analysis.
  until([&menuRef, this] { return !menuRef.get() || !get(*menuRef.get(), "OnteTime").asBool(); }, kSignInSeconds,
        "the answer to the sign-in");
  // The answer being read does not mean that all requests are done; the others finish here before
  // the state is printed.
  settle("the counters of the sign-in");
  if (!menuRef.get()) throw DemoFailure("the sign-in menu went away before its answer was read");
  out_ << "  the app read   " << inQuotes(redact_(get(*menuRef.get(), "textReceive").toText())) << "\n";
  printState();
  // Success takes both the stored status 1 and no dialog since the press, even one that has been
  // closed again.
  if (app::prefs(engine()).getInt(app::keys::status) != 1 || dialogsSeen_ != dialogsBefore) {
    throw DemoFailure("the sign-in did not go through (see the answer and the dialogs above)");
  }
}

void SignInDemo::onboarding() {
  Component& first = need("EcranFirstScreen");
  step("pressed BoutonNext " + std::to_string(kIntroductionPages) + " times: the introduction, then the step menu");
  for (int i = 0; i < kIntroductionPages; ++i) {
    // One frame after each press lets the app act on it before the button is looked up and pressed
    // again.
    press("CanvasOnboarding/PanelPages/Fleche/BoutonNext");
    frame();
  }
  const Ref<Component> firstRef(&first);
  until(
      [&firstRef, this] {
        // A menu that is gone yields a null value, which counts as not there yet, so the wait runs
        // to its limit and does not read a dead component.
        const Value panel = firstRef.get() ? get(*firstRef.get(), "panelStep01") : Value();
        return !panel.isNull() && panel.asObject()->activeInHierarchy();
      },
      kSceneSeconds, "the first step of the onboarding");

  app::Prefs p = app::prefs(engine());
  step("typed " + inQuotes(options_.company) + " into InputSociete and pressed BoutonValider01");
  set(refOf(first, "inputSociete"), "text", options_.company);
  press("CanvasOnboarding/EcranFirstScreen/PanelStep01/BoutonValider01");
  frame();
  // Read back from the preferences, so this shows what the app kept, not what was typed.
  out_ << "  stored         societe " << inQuotes(p.getString(app::keys::societe)) << "\n";

  step("typed " + inQuotes(options_.salesperson) + " into InputCommercial and pressed BoutonValider02");
  set(refOf(first, "inputCommercial"), "text", options_.salesperson);
  press("CanvasOnboarding/EcranFirstScreen/PanelStep02/BoutonValider02");
  frame();
  out_ << "  stored         commercial " << inQuotes(p.getString(app::keys::commercial)) << "\n";

  std::ostringstream height;
  height << options_.height;
  step("moved SliderTaille to " + height.str() + " and pressed BoutonValider03");
  set(refOf(first, "sliderTaille"), "value", Value(static_cast<double>(options_.height)));
  // Read with no frame after the slider was set, so it shows the label as the change itself left
  // it.
  out_ << "  label          " << inQuotes(get(refOf(first, "hauteurText"), "text").toText()) << "\n";
  press("CanvasOnboarding/EcranFirstScreen/PanelStep03/BoutonValider03");
  frame();
  out_ << "  stored         tailleUser " << p.getFloat(app::keys::tailleUser) << ", firstUse "
       << p.getInt(app::keys::firstUse) << "\n";
  printState();
  until([this] { return loaded(kMainScene); }, kSceneSeconds, "the main scene after the onboarding");
}

void SignInDemo::mainScene() {
  // After the onboarding this holds already and returns at once; it waits when the sign-in menu
  // leads straight to the main scene.
  until([this] { return loaded(kMainScene); }, kSceneSeconds, "the main scene");
  // Its components start in the frame it appears: the re-check's requests are out by now.
  frame();
  // settle() returns at once when nothing is in flight, so without the frame before it the
  // re-check would not be waited for.
  settle("the main scene's re-check");
  // One more frame lets the app act on the last replies before the state is printed.
  frame();
  printState();
}

}  // namespace dolvik::demo
