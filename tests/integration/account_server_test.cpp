// The account server over real HTTP on a free loopback port: in-process behind cpp-httplib, and
// as the program a user runs (add-account reading the password from its standard input, serve
// printing its port and stopping cleanly on SIGINT and SIGTERM).

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/test_app.hpp"
#include "tools/account_server/account_service.hpp"
#include "tools/account_server/account_store.hpp"
#include "tools/account_server/http_server.hpp"
#include "tools/account_server/password_hash.hpp"

namespace dolvik::account_server {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFormType = "application/x-www-form-urlencoded";

TEST(AccountServerHttp, AnswersRealRequestsOnAFreeLoopbackPort) {
  test::TempDir dir;
  AccountStore store(dir.path() / "accounts.db", AccountStore::Mode::kCreateIfMissing);
  ASSERT_TRUE(store.addAccount({"alice", hashPassword("pw", HashCost::minimum()), "Spain", "", "active"}, 1));
  ServiceOptions options;
  options.hashCost = HashCost::minimum();
  AccountService service(
      store, options, [] { return std::int64_t{1772722800}; }, nullptr);
  AccountHttpServer server(service);
  const int port = server.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  server.start();
  ASSERT_TRUE(server.running());

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5s);
  client.set_read_timeout(5s);
  const std::string signIn =
      "Username=alice&Password=pw&DeviceModel=Pixel+7&DeviceType=Android&"
      "DeviceLanguage=English&NBConnection=4&NBPhoto=2";
  const std::string entry =
      "username=ACME&date=26-03-05+15%3A00%3A00&"
      "pathPhoto=https%3A%2F%2Fh.example%2Fimg%2Fphotoshalvane%2Fa.png&Submit=";
  struct Case {
    const char* what;
    std::function<httplib::Result()> send;
    int status;
    std::string body;  // the start of it
  };
  const std::vector<Case> cases = {
      {"a sign-in", [&] { return client.Post(std::string(kSignInPath), signIn, kFormType); }, 200,
       "Successfully Logged Spain"},
      {"its connection count",
       [&] { return client.Post(std::string(kConnectionCountPath), "Username=alice&Password=pw&Submit=", kFormType); },
       200, "4"},
      {"its photo count",
       [&] {
         return client.Post(std::string(kPhotoCountPath), httplib::Params{{"Username", "alice"}, {"Password", "pw"}});
       },
       200, "2"},
      {"a photo entry", [&] { return client.Post(std::string(kPhotoEntryPath), entry, kFormType); }, 200, "Success"},
      {"a GET", [&] { return client.Get(std::string(kSignInPath)); }, 405, "Method Not Allowed"},
      {"a PUT", [&] { return client.Put(std::string(kPhotoCountPath), signIn, kFormType); }, 405, "Method Not Allowed"},
      {"an unknown path", [&] { return client.Post("/admin/other.php", signIn, kFormType); }, 404, "No such endpoint"},
      {"a body over the limit",
       [&] { return client.Post(std::string(kSignInPath), signIn + "&pad=" + std::string(20000, 'x'), kFormType); },
       413, "Payload Too Large"},
      {"a compressed body",
       [&] {
         return client.Post(std::string(kSignInPath), httplib::Headers{{"Content-Encoding", "gzip"}}, signIn,
                            kFormType);
       },
       415, "Unsupported Media Type"},
      {"a JSON body", [&] { return client.Post(std::string(kSignInPath), "{}", "application/json"); }, 415,
       "Unsupported Media Type"},
      {"a wrong password",
       [&] { return client.Post(std::string(kSignInPath), "Username=alice&Password=x", kFormType); }, 200,
       "Invalid Password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result r = c.send();
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body.rfind(c.body, 0), 0u) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    if (c.status == 405) {
      EXPECT_EQ(r->get_header_value("Allow"), "POST");
    }
  }
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_EQ(store.photoEntries().size(), 1u);
}

// ---------------------------------------------------------------- the program

using test::Child;
using test::readAll;
using test::readFile;
using test::readLine;
using test::waitFor;

Child spawnServer(const std::vector<std::string>& args, const std::filesystem::path& errFile) {
  return test::spawn(DOLVIK_ACCOUNT_SERVER_PROGRAM, args, errFile);
}

TEST(AccountServerProgram, AddsAnAccountFromStandardInputAndServesItUntilSignalled) {
  test::TempDir dir;
  const std::string db = (dir.path() / "accounts.db").string();
  const std::string password = "pw from stdin";

  Child add =
      spawnServer({"add-account", "--db", db, "--user", "salesperson", "--range", "Italia"}, dir.path() / "add.err");
  ASSERT_GT(add.pid, 0);
  const std::string line = password + "\n";
  ASSERT_EQ(::write(add.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(add.in);
  add.in = -1;
  const std::string added = readAll(add.out);
  ASSERT_EQ(waitFor(add), 0) << readFile(dir.path() / "add.err");
  EXPECT_EQ(added, "added salesperson (Italia, active)\n");

  int connections = 0;
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    const auto errFile = dir.path() / "serve.err";
    Child serve = spawnServer({"serve", "--db", db, "--port", "0"}, errFile);
    ASSERT_GT(serve.pid, 0);
    const auto first = readLine(serve.out);
    ASSERT_TRUE(first.has_value());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*first, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << *first;
    const int port = std::stoi(m[1]);

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10s);
    ++connections;
    const auto signedIn =
        client.Post(std::string(kSignInPath), httplib::Params{{"Username", "salesperson"},
                                                              {"Password", password},
                                                              {"NBConnection", std::to_string(connections)}});
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->status, 200);
    EXPECT_EQ(signedIn->body, "Successfully Logged Italia");
    const auto count = client.Post(std::string(kConnectionCountPath),
                                   httplib::Params{{"Username", "salesperson"}, {"Password", password}});
    ASSERT_TRUE(count);
    EXPECT_EQ(count->body, std::to_string(connections));

    ASSERT_EQ(::kill(serve.pid, sig), 0);
    EXPECT_EQ(waitFor(serve), 0);
    const std::string log = readFile(errFile);
    EXPECT_NE(log.find("\"salesperson\" signed in"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    EXPECT_EQ(log.find("argon2"), std::string::npos) << log;
  }

  Child list = spawnServer({"list-accounts", "--db", db}, dir.path() / "list.err");
  ASSERT_GT(list.pid, 0);
  const std::string listed = readAll(list.out);
  EXPECT_EQ(waitFor(list), 0);
  EXPECT_NE(listed.find("salesperson\tItalia\tactive\t-\t2\t0\t0\t-\t"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("argon2"), std::string::npos);
}

}  // namespace
}  // namespace dolvik::account_server
