// The app's account client over libcurl against the account server on a free loopback port:
// what the sign-in menu, the background re-check and the publishing client make of its replies.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/account/account_client.hpp"
#include "platform/desktop/curl_http.hpp"
#include "support/test_app.hpp"
#include "tools/account_server/account_service.hpp"
#include "tools/account_server/account_store.hpp"
#include "tools/account_server/http_server.hpp"
#include "tools/account_server/password_hash.hpp"

namespace dolvik {
namespace {

using namespace std::chrono_literals;
namespace account = app::account;
namespace server = account_server;

// Runs the account client over curl against a real server in the same process and checks how the
// client's own parsers read the replies. Each test starts from a new store with one active and one
// disabled account. A request goes from the client through await, which pumps curl until the reply
// is in, then through outcomeOf and a reader such as readSignInReply or readCount. The service
// takes its time from now_, so a test moves the clock by changing that field.
class AccountEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built from the inside out: the service works on the store, the HTTP server on the service,
    // and the client needs the port that bind returns.
    store_ = std::make_unique<server::AccountStore>(dir_.path() / "accounts.db",
                                                    server::AccountStore::Mode::kCreateIfMissing);
    add("vendeur", "mot de passe 1", "England", server::kStatusActive);
    add("ancien", "ancien mot", "France", server::kStatusDisabled);
    server::ServiceOptions options;
    // Hashing at the minimum cost keeps the many sign-ins of these tests quick.
    options.hashCost = server::HashCost::minimum();
    service_ = std::make_unique<server::AccountService>(
        *store_, options, [this] { return now_; }, nullptr);
    http_ = std::make_unique<server::AccountHttpServer>(*service_);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; bind returns the
    // one chosen.
    const int port = http_->bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    http_->start();
    client_ = std::make_unique<account::AccountClient>(*curl_, "http://127.0.0.1:" + std::to_string(port));
  }

  // The client first: a connection it keeps alive would hold the server's stop.
  void TearDown() override {
    client_.reset();
    curl_.reset();
    http_->stop();
  }

  void add(const std::string& user, const std::string& password, const std::string& range, std::string_view status) {
    // A failed assertion leaves only this helper, so SetUp carries on, but GoogleTest then skips
    // the test body.
    ASSERT_TRUE(store_->addAccount(
        {user, server::hashPassword(password, server::HashCost::minimum()), range, "", std::string(status)}, now_));
  }

  // Pumps as the frame loop would; the wall-clock limit only keeps a broken client from hanging.
  HttpReply await(const std::shared_ptr<HttpRequest>& request) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!request->done() && std::chrono::steady_clock::now() < end) {
      // The transfer is driven from this thread: nothing else here calls pump, so waiting without
      // it would run into the limit.
      curl_->pump();
      std::this_thread::sleep_for(1ms);
    }
    // An EXPECT, since the fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_TRUE(request->done());
    return request->reply();
  }

  account::Outcome signIn(const std::string& user, const std::string& password, std::int32_t connections,
                          std::int32_t photos, account::SignInFrom from) {
    const account::Device device{"Pixel 7", "Android", "French"};
    // The style follows the caller: menu replies are read as ErrorAware, re-check replies as
    // Plain.
    const auto style = from == account::SignInFrom::Menu ? account::Style::ErrorAware : account::Style::Plain;
    return account::outcomeOf(await(client_->signIn({user, password}, device, connections, photos, from)), style);
  }

  // Declared first and so destroyed last: the directory outlives the store whose file it holds.
  test::TempDir dir_;
  std::int64_t now_ = 1772722800;
  std::unique_ptr<server::AccountStore> store_;
  std::unique_ptr<server::AccountService> service_;
  std::unique_ptr<server::AccountHttpServer> http_;
  std::unique_ptr<CurlHttpClient> curl_ = std::make_unique<CurlHttpClient>(5);
  std::unique_ptr<account::AccountClient> client_;
};

TEST_F(AccountEndToEnd, TheMenuAndTheReCheckSignInAndReadTheRangeEachTheirWay) {
  const account::Outcome menu = signIn("vendeur", "mot de passe 1", 0, 0, account::SignInFrom::Menu);
  ASSERT_FALSE(menu.failed) << menu.error;
  const account::SignInVerdict menuVerdict = account::readSignInReply(menu.text);
  EXPECT_TRUE(menuVerdict.signedIn);
  EXPECT_TRUE(menuVerdict.alertKeys.empty());
  EXPECT_EQ(account::countryOf(menu.text, account::CountryOrder::SignIn), "England");

  const account::Outcome recheck = signIn("vendeur", "mot de passe 1", 2, 0, account::SignInFrom::ReCheck);
  EXPECT_TRUE(account::readSignInReply(recheck.text).signedIn);
  // The account's range is England for both sign-ins, yet the re-check order yields "Norvege". The
  // test holds this difference in place, so making the two orders agree would break it.
  EXPECT_EQ(account::countryOf(recheck.text, account::CountryOrder::ReCheck), "Norvege");
}

TEST_F(AccountEndToEnd, RefusedSignInsRaiseTheDialogOfTheirCause) {
  struct Case {
    const char* what;
    std::string user, password;
    // The whole list is compared, so an extra alert fails a case just as a missing one does.
    std::vector<std::string_view> alerts;
  };
  const std::vector<Case> cases = {
      {"a wrong password", "vendeur", "mot de passe 2", {"alerteUser07"}},
      {"an unknown user", "inconnu", "mot de passe 1", {"alerteUser05"}},
      {"an empty password", "vendeur", "", {"alerteUser01"}},
      {"an empty user name", "", "mot de passe 1", {"alerteUser01"}},
      {"a disabled account", "ancien", "ancien mot", {"alerteUser06"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const account::Outcome got = signIn(c.user, c.password, 0, 0, account::SignInFrom::Menu);
    // A refused sign-in is not a failed outcome, even in the ErrorAware style: its cause is in the
    // reply text.
    ASSERT_FALSE(got.failed) << got.error;
    const account::SignInVerdict verdict = account::readSignInReply(got.text);
    EXPECT_FALSE(verdict.signedIn);
    EXPECT_EQ(verdict.alertKeys, c.alerts);
  }
  // Four more wrong passwords lock the account: even the right one is then refused as wrong.
  for (int i = 0; i < 4; ++i) signIn("vendeur", "devine", 0, 0, account::SignInFrom::Menu);
  const account::Outcome locked = signIn("vendeur", "mot de passe 1", 0, 0, account::SignInFrom::Menu);
  EXPECT_FALSE(account::readSignInReply(locked.text).signedIn);
  EXPECT_EQ(account::readSignInReply(locked.text).alertKeys, std::vector<std::string_view>{"alerteUser07"});
  // The service's clock jumps 30 ahead without any real waiting, and the lock is over. No request
  // is under way while now_ changes.
  now_ += 30;
  EXPECT_TRUE(
      account::readSignInReply(signIn("vendeur", "mot de passe 1", 0, 0, account::SignInFrom::Menu).text).signedIn);
}

TEST_F(AccountEndToEnd, TheCountersGiveBackWhatTheDevicesReported) {
  // 7 and 3 differ, so counters that were swapped or mixed up would show below.
  ASSERT_TRUE(
      account::readSignInReply(signIn("vendeur", "mot de passe 1", 7, 3, account::SignInFrom::Menu).text).signedIn);
  const account::Credentials good{"vendeur", "mot de passe 1"};
  const account::Outcome connections =
      account::outcomeOf(await(client_->connectionCount(good, false)), account::Style::ErrorAware);
  ASSERT_FALSE(connections.failed) << connections.error;
  EXPECT_EQ(account::readCount(connections.text), 7);
  // The flag selects the re-check's form of the request; both forms must read the same 7.
  const account::Outcome recheckConnections =
      account::outcomeOf(await(client_->connectionCount(good, true)), account::Style::Plain);
  EXPECT_EQ(account::readCount(recheckConnections.text), 7);
  const account::Outcome photos = account::outcomeOf(await(client_->photoCount(good)), account::Style::ErrorAware);
  ASSERT_FALSE(photos.failed) << photos.error;
  EXPECT_EQ(account::readCount(photos.text), 3);

  // Wrong credentials fail the menu's counter request instead of passing for a count of 0.
  const account::Outcome refused = account::outcomeOf(
      await(client_->connectionCount({"vendeur", "mot de passe 2"}, false)), account::Style::ErrorAware);
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.error, "HTTP 403");
}

TEST_F(AccountEndToEnd, APublishedPhotoIsRegistered) {
  std::tm at{};
  // std::tm counts years from 1900 and months from 0, so 126 and 2 give the "26-03" expected in
  // the stored date.
  at.tm_year = 2026 - 1900;
  at.tm_mon = 2;
  at.tm_mday = 5;
  at.tm_hour = 15;
  const std::string date = account::photoEntryDate(at);
  const std::string address = "https://photos.example.com/img/photoshalvane/T480_26-03-05-03-00-00.png";
  // The space and the "ø" of the company, like the colons and slashes of the address, must come
  // through form encoding and decoding unchanged.
  const account::Outcome got =
      account::outcomeOf(await(client_->photoEntry("Dølvik Lyon", date, address)), account::Style::Plain);
  EXPECT_TRUE(account::photoEntryRecorded(got.text)) << got.text;
  // Read straight from the store, so the check does not rest on the server's reply alone.
  const std::vector<server::PhotoEntry> entries = store_->photoEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].company, "Dølvik Lyon");
  EXPECT_EQ(entries[0].date, "26-03-05 15:00:00");
  EXPECT_EQ(entries[0].pathPhoto, address);
}

}  // namespace
}  // namespace dolvik
