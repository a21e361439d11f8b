/*
 * Signs the device in again in the background and keeps its session count. ReCheck runs as a task
 * from start: it fills the fields from the system and the preferences, counts the session, then
 * goes to the server only when quick connection is on. The fields carry these values into the
 * sign-in, and GetNBConnexionFromSQL, a second task, replaces the session count in its field when
 * its own reply comes.
 */
#include "app/account/quick_check.hpp"

#include <memory>

#include "app/account/account_client.hpp"
#include "app/shell/preference_keys.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"

namespace dolvik::app {

namespace {

account::Credentials storedCredentials(Engine& engine) {
  Prefs p = prefs(engine);
  return {p.getString(keys::username), p.getString(keys::password)};
}

}  // namespace

void QuickCheck::start() { startTask("ReCheck"); }

Task QuickCheck::ReCheck() {
  const SystemInfo* system = requiredService<SystemInfo>(engine());
  langueActuelle = system ? system->language : std::string();
  deviceModel = system ? system->deviceModel : std::string();
  deviceType = system ? system->platform : std::string();

  Prefs p = prefs(engine());
  // A stored count above zero goes through nextCount and is stored at once, ahead of the quick
  // connection test below, so the session counts even when no sign-in follows.
  if (const std::int32_t sessions = p.getInt(keys::nombreDeConnexion); sessions > 0) {
    nombreDeConnexion = account::nextCount(sessions);
    p.setInt(keys::nombreDeConnexion, nombreDeConnexion);
  }
  if (p.getInt(keys::nombreDeConnexion) == 0) {
    // The server's count arrives after the sign-in below has gone; it is kept in memory only.
    startTask("GetNBConnexionFromSQL");
    nombreDeConnexion = account::nextCount(nombreDeConnexion);
    p.setInt(keys::nombreDeConnexion, nombreDeConnexion);
  }
  if (const std::int32_t photos = p.getInt(keys::nombreDePhoto); photos > 0) nombreDePhoto = photos;

  if (p.getInt(keys::connexionrapide) != 1) co_return;

  const account::Device device{deviceModel, deviceType, langueActuelle};
  // The coroutine holds this shared pointer across the wait, so the request still exists when its
  // reply is read.
  std::shared_ptr<HttpRequest> request = account::AccountClient::of(engine()).signIn(
      storedCredentials(engine()), device, nombreDeConnexion, nombreDePhoto, account::SignInFrom::ReCheck);
  co_await *request;

  const std::string text = account::outcomeOf(request->reply(), account::Style::Plain).text;
  // The reply's size only: its text may echo what was posted.
  engine().log().write("QuickCheck reply: " + std::to_string(text.size()) + " characters");
  // Any reply may name the range, whether or not it reports a sign-in.
  if (auto country = account::countryOf(text, account::CountryOrder::ReCheck)) {
    // A reply that names no range leaves the stored one in place.
    p.setString(keys::gamme, *country);
  }
  if (account::matches(account::signInReplyRows().back(), text)) engine().log().write("Logged");
}

Task QuickCheck::GetNBConnexionFromSQL() {
  std::shared_ptr<HttpRequest> request =
      account::AccountClient::of(engine()).connectionCount(storedCredentials(engine()), /*submit=*/true);
  co_await *request;
  // Replaces the value ReCheck left in the field; the stored count stays as it is.
  nombreDeConnexion = account::readCount(account::outcomeOf(request->reply(), account::Style::Plain).text);
}

void QuickCheck::reflect(TypeBuilder<QuickCheck>& t) {
  t.field("deviceModel", &QuickCheck::deviceModel)
      .field("deviceType", &QuickCheck::deviceType)
      .field("langueActuelle", &QuickCheck::langueActuelle)
      .field("nombreDeConnexion", &QuickCheck::nombreDeConnexion)
      .field("nombreDePhoto", &QuickCheck::nombreDePhoto)
      .op("ReCheck", &QuickCheck::ReCheck)
      .op("GetNBConnexionFromSQL", &QuickCheck::GetNBConnexionFromSQL);
}

}  // namespace dolvik::app
