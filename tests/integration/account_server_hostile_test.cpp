// The account server against clients that do not play fair: bodies and heads past the limits,
// requests that two readers could read two ways, connections that trickle or hang, many
// clients at once, and a SIGKILL in the middle of a burst of writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/raw_http.hpp"
#include "support/test_app.hpp"
#include "tools/account_server/account_service.hpp"
#include "tools/account_server/account_store.hpp"
#include "tools/account_server/http_server.hpp"
#include "tools/account_server/password_hash.hpp"

namespace dolvik::account_server {
namespace {

using namespace std::chrono_literals;
using test::exchange;
using test::formPost;
using test::RawConnection;
using test::statusOf;

// Sends hand-built requests to the account server and checks the status, the time taken and what
// the store holds afterwards. Most tests use Server, which runs in this process with its own store
// and a fixed clock; the last two start the real program, reach it by port and signal, and one
// reopens its database. Requests are put together as strings by head, chunked, photoEntry and
// formPost. They go through exchange when the whole reply is wanted, or through a RawConnection
// when a request must stay unfinished or its timing matters.
const std::string kSignIn = "Username=alice&Password=pw&NBConnection=4&NBPhoto=2";

std::string photoEntry(const std::string& file) {
  // The fixed values are already form-encoded, but the file name goes in as it is, so callers must
  // pass only characters that need no escaping, such as "3-5.png".
  return "username=ACME&date=26-03-05+15%3A00%3A00&pathPhoto=https%3A%2F%2Fh.example%2Fimg%2F" + file + "&Submit=";
}

// A server in-process on a free loopback port, with accounts "alice", "user1" ... of password "pw".
class Server {
 public:
  explicit Server(ServerLimits limits = {}, int extraAccounts = 0) {
    store_ = std::make_unique<AccountStore>(dir_.path() / "accounts.db", AccountStore::Mode::kCreateIfMissing);
    // One hash serves all the accounts, as they share the password; extra accounts then cost no
    // further hashing.
    const std::string hash = hashPassword("pw", HashCost::minimum());
    store_->addAccount({"alice", hash, "Spain", "", "active"}, 1);
    for (int i = 1; i <= extraAccounts; ++i)
      store_->addAccount({"user" + std::to_string(i), hash, "France", "", "active"}, 1);
    ServiceOptions options;
    options.hashCost = HashCost::minimum();
    // The clock never advances, so a lock set during a test cannot run out before the test ends.
    service_ = std::make_unique<AccountService>(
        *store_, options, [] { return std::int64_t{1772722800}; }, nullptr);
    server_ = std::make_unique<AccountHttpServer>(*service_, limits);
    port_ = server_->bind("127.0.0.1", 0);
    server_->start();
  }

  [[nodiscard]] int port() const { return port_; }
  AccountStore& store() { return *store_; }
  AccountHttpServer& http() { return *server_; }

 private:
  // Members are destroyed in reverse order: the server goes before the service it calls, the
  // service before its store, and the store before the directory with its file.
  test::TempDir dir_;
  std::unique_ptr<AccountStore> store_;
  std::unique_ptr<AccountService> service_;
  std::unique_ptr<AccountHttpServer> server_;
  int port_ = -1;
};

std::string head(const std::string& path, const std::string& headers) {
  // The headers passed in must each end in their own CRLF; the last one added here closes the
  // head. No length or transfer coding is set, so each case chooses how its body is framed.
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         headers + "\r\n";
}

std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  // Each piece gets its size in hexadecimal, and a chunk of size 0 ends the body. The 51 bytes of
  // kSignIn in pieces of 7 make seven full chunks and one of a single byte. A piece of 0 would
  // never end the loop.
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", part.size());
    out += std::string(size) + "\r\n" + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST(AccountServerLimits, RefusesRequestsPastALimitOrReadableTwoWays) {
  Server server;
  const std::string signIn = std::string(kSignInPath);
  const std::string length = "Content-Length: " + std::to_string(kSignIn.size()) + "\r\n";
  // With Host, Content-Type and Content-Length: 100 headers, and one more.
  std::string hundred;
  // The 97 fillers come to about 1.3 KB, far below the 8 KiB allowed for a head, so only their
  // number can decide the two cases that use them.
  for (int i = 0; i < 97; ++i) hundred += "X-Fill-" + std::to_string(i) + ": a\r\n";
  const std::string hundredAndOne = hundred + "X-Fill-97: a\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  // The status tells which rule refused the request: 413 for the body, 431 for the headers, 414
  // for the request line, 505 for the version and 400 for unclear framing or syntax. In the
  // chunked 413 case no chunk exceeds 1000 bytes; only their sum, 51 + 5 + 9000 = 9056, passes
  // 8192. The Content-Length of 9000 comes without a body, so it has to be refused on the head
  // alone.
  const std::vector<Case> cases = {
      {"a form in chunks", head(signIn, "Transfer-Encoding: chunked\r\n") + chunked(kSignIn, 7), 200},
      {"chunks adding up past 8 KiB",
       head(signIn, "Transfer-Encoding: chunked\r\n") + chunked(kSignIn + "&pad=" + std::string(9000, 'x'), 1000), 413},
      {"a Content-Length past 8 KiB", head(signIn, "Content-Length: 9000\r\n"), 413},
      {"100 headers", head(signIn, hundred + length) + kSignIn, 200},
      {"101 headers", head(signIn, hundredAndOne + length) + kSignIn, 431},
      {"a head past 8 KiB", head(signIn, "X-Big: " + std::string(9000, 'b') + "\r\n" + length) + kSignIn, 431},
      {"a request line past 8 KiB", "POST /" + std::string(9000, 'p') + " HTTP/1.1\r\n\r\n", 414},
      {"the same Content-Length twice", head(signIn, length + length) + kSignIn, 200},
      {"two different Content-Length values", head(signIn, length + "Content-Length: 5\r\n") + kSignIn, 400},
      {"a Content-Length list that differs", head(signIn, "Content-Length: 5, 6\r\n") + "abcdef", 400},
      {"a Content-Length that is not a number", head(signIn, "Content-Length: +5\r\n") + "abcde", 400},
      {"an empty Content-Length list", head(signIn, "Content-Length: ,\r\n") + "abcde", 400},
      {"chunked twice", head(signIn, "Transfer-Encoding: chunked, chunked\r\n") + chunked(kSignIn, 9), 400},
      {"Content-Length beside chunked", head(signIn, length + "Transfer-Encoding: chunked\r\n") + chunked(kSignIn, 9),
       400},
      {"a folded header line", head(signIn, "X-Note: a\r\n continued\r\n" + length) + kSignIn, 400},
      {"a header line without a colon", head(signIn, "X-Note a\r\n" + length) + kSignIn, 400},
      {"a space before the colon", head(signIn, "Content-Length : 5\r\n") + "abcde", 400},
      {"a bare CR in a header", head(signIn, "X-Note: a\rb\r\n" + length) + kSignIn, 400},
      {"a transfer coding other than chunked", head(signIn, "Transfer-Encoding: gzip\r\n") + kSignIn, 400},
      {"an HTTP version of the future", "POST /admin/login2.php HTTP/2.0\r\n\r\n", 505},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reply = exchange(server.port(), c.request, 3s);
    EXPECT_EQ(statusOf(reply), c.status) << reply;
    if (c.status == 200) {
      // The range in the reply proves that the body was put together correctly and the form
      // understood, which the status alone would not.
      EXPECT_EQ(test::bodyOf(reply), "Successfully Logged Spain");
    }
  }
}

TEST(AccountServerLimits, RefusesAChunkedBodyAsSoonAsItPassesTheLimit) {
  Server server;
  const std::string start = head(std::string(kSignInPath), "Transfer-Encoding: chunked\r\n");
  // A chunk that announces 300 MB: refused on its size line, before any of it is sent.
  {
    RawConnection c(server.port());
    // 11E1A300 is hexadecimal for 300,000,000. Only 100 of those bytes follow, so a server that
    // waited for the chunk would still be reading when the 2 seconds are up.
    ASSERT_TRUE(c.send(start + "11E1A300\r\n" + std::string(100, 'x')));
    const auto reply = c.readToClose(2s);
    ASSERT_TRUE(reply.has_value()) << "the server waited for the rest of the body";
    EXPECT_EQ(statusOf(*reply), 413) << *reply;
  }
  // Small chunks up to the limit are read; the first byte past it is refused while the client
  // still has more to send.
  {
    RawConnection c(server.port());
    // Hexadecimal 1000 is 4096, so the two full chunks make exactly 8192 bytes, still within the
    // limit. The last size line announces byte 8193, which is never sent: the refusal must come
    // from the announcement.
    ASSERT_TRUE(c.send(start + "1000\r\n" + std::string(4096, 'a') + "\r\n" + "1000\r\n" + std::string(4096, 'a') +
                       "\r\n" + "1\r\n"));
    const auto reply = c.readToClose(2s);
    ASSERT_TRUE(reply.has_value()) << "the server waited for the rest of the body";
    EXPECT_EQ(statusOf(*reply), 413) << *reply;
  }
}

// Connections that each sent the start of a request and then nothing.
std::vector<RawConnection> stalled(int port, int count) {
  std::vector<RawConnection> out;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(port);
    // The text stops inside a header value, without a line end, so the head is never complete.
    // Connections open in index order, which makes index 0 the oldest.
    out.back().send("POST /admin/login2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  return out;
}

TEST(AccountServerSlowClients, AHundredStalledConnectionsDoNotKeepANormalClientWaiting) {
  Server server;
  std::vector<RawConnection> slow = stalled(server.port(), 100);
  // Several rounds, so that one answer from a momentarily free server does not pass the test.
  for (int round = 0; round < 3; ++round) {
    const auto before = std::chrono::steady_clock::now();
    RawConnection c(server.port());
    ASSERT_TRUE(c.send(formPost(kSignInPath, kSignIn)));
    const auto reply = c.readToClose(1s);
    ASSERT_TRUE(reply.has_value()) << "no answer within a second, round " << round;
    EXPECT_EQ(statusOf(*reply), 200) << *reply;
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  }
}

TEST(AccountServerSlowClients, ARequestThatTricklesInIsCutOffAtItsDeadline) {
  ServerLimits limits;
  // Far shorter than the 3 seconds the reader waits, so a deadline that works shows as a 408 and a
  // missing one as no reply.
  limits.requestDeadline = 500ms;
  Server server(limits);
  RawConnection c(server.port());
  ASSERT_TRUE(c.send("POST /admin/login2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  std::atomic<bool> done{false};
  // One byte every 100 ms: each read is well within any idle time-out, the whole request is not.
  std::thread trickle([&] {
    while (!done && c.send("x")) std::this_thread::sleep_for(100ms);
  });
  const auto before = std::chrono::steady_clock::now();
  const auto reply = c.readToClose(3s);
  // The flag is set and the thread joined before any assertion: leaving the test with a joinable
  // thread would terminate the whole program.
  done = true;
  trickle.join();
  ASSERT_TRUE(reply.has_value()) << "the trickling request was never cut off";
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  EXPECT_EQ(statusOf(*reply), 408) << *reply;
}

TEST(AccountServerSlowClients, PastTheConnectionBoundTheLongestReaderMakesRoom) {
  ServerLimits limits;
  limits.maxConnections = 16;
  Server server(limits);
  // 40 connections against a bound of 16: taking them all in has to drop 40 - 16 = 24, which are
  // indexes 0 to 23.
  std::vector<RawConnection> slow = stalled(server.port(), 40);
  std::this_thread::sleep_for(100ms);  // the server has taken them all in
  RawConnection c(server.port());
  ASSERT_TRUE(c.send(formPost(kSignInPath, kSignIn)));
  const auto reply = c.readToClose(1s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(statusOf(*reply), 200);
  // The oldest were dropped; the newest are still open.
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(slow[i].closedWithin(1s)) << "connection " << i;
  // The normal client took one more place, which may cost index 24 its own. Indexes 24 to 29 are
  // left unchecked as a margin around that edge. The wait is short because an open connection uses
  // up all of it.
  for (int i = 30; i < 40; ++i) EXPECT_FALSE(slow[i].closedWithin(10ms)) << "connection " << i;
}

TEST(AccountServerSlowClients, StopsAtOnceWithStalledConnectionsOpen) {
  Server server;
  std::vector<RawConnection> slow = stalled(server.port(), 100);
  std::this_thread::sleep_for(100ms);
  const auto before = std::chrono::steady_clock::now();
  server.http().stop();
  // The bound covers the whole stop: waiting for each stalled request to finish would never
  // return, since none of them sends another byte.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(server.http().running());
  EXPECT_TRUE(slow[0].closedWithin(1s));
}

TEST(AccountServerConcurrency, CountersAndPhotoEntriesLoseNoUpdateUnderConcurrentClients) {
  constexpr int kAccounts = 4;
  constexpr int kClients = 16;
  constexpr int kEach = 8;
  // 16 clients share 4 accounts, so each account has four clients reporting at once; clients 0, 4,
  // 8 and 12 all sign in as "user1".
  Server server({}, kAccounts);
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      const std::string user = "user" + std::to_string(t % kAccounts + 1);
      for (int i = 0; i < kEach; ++i) {
        // Counts are unique across clients because kEach is below 100: client 5 sends 500 to 507.
        // Photos are twice that, so a pair torn between two updates would show.
        const int count = t * 100 + i;
        const std::string signIn = "Username=" + user + "&Password=pw&NBConnection=" + std::to_string(count) +
                                   "&NBPhoto=" + std::to_string(count * 2);
        if (test::bodyOf(exchange(server.port(), formPost(kSignInPath, signIn))) != "Successfully Logged France") {
          ++failures;
        }
        const std::string entry = photoEntry(std::to_string(t) + "-" + std::to_string(i) + ".png");
        if (test::bodyOf(exchange(server.port(), formPost(kPhotoEntryPath, entry))) != "Success") ++failures;
      }
    });
  }
  // The counters and the store are read only once all the clients have finished.
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(failures, 0);
  for (const Account& a : server.store().accounts()) {
    // "alice" reports nothing here, and her name has no number after its fourth letter, so
    // std::stoi below would throw.
    if (a.username == "alice") continue;
    const int index = std::stoi(a.username.substr(4)) - 1;
    // The highest count any of its clients reported: the last one of its last client.
    const int highest = (kClients - kAccounts + index) * 100 + kEach - 1;
    EXPECT_EQ(a.connections, highest) << a.username;
    EXPECT_EQ(a.photos, highest * 2) << a.username;
  }
  std::set<std::string> paths;
  for (const PhotoEntry& e : server.store().photoEntries()) paths.insert(e.pathPhoto);
  // 16 * 8 = 128 different file names were sent, and each must be found in the store.
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kClients * kEach));
}

TEST(AccountServerConcurrency, WrongPasswordsSentTogetherCountOneByOneAndLockTheAccount) {
  Server server;
  constexpr int kClients = 12;
  // Sized before the threads start, so each writes its own element and no lock is needed.
  std::vector<std::string> replies(kClients);
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      replies[t] = test::bodyOf(exchange(server.port(), formPost(kSignInPath, "Username=alice&Password=wrong")));
    });
  }
  for (std::thread& c : clients) c.join();
  int plain = 0;
  int locked = 0;
  for (const std::string& r : replies) {
    // Compared in full, because the reply of a locked account begins with the same words. The
    // rfind with position 0 on the next line tests for a prefix.
    if (r == "Invalid Password") ++plain;
    if (r.rfind("Invalid Password: too many failed sign-ins", 0) == 0) ++locked;
  }
  // Four plain refusals, the fifth starts the lock, and the rest are refused without a check.
  EXPECT_EQ(plain, 4);
  EXPECT_EQ(locked, kClients - 4);
  // The count stays at 5 although 12 wrong passwords came in: attempts refused by the lock do not
  // add to it.
  EXPECT_EQ(server.store().accounts().front().failedSignIns, 5);
  // The right password is refused too, since the fixed clock keeps the lock in force.
  EXPECT_EQ(test::bodyOf(exchange(server.port(), formPost(kSignInPath, "Username=alice&Password=pw")))
                .rfind("Invalid Password: too many failed sign-ins", 0),
            0u);
}

// ---------------------------------------------------------------- the program

struct Program {
  test::Child child;
  // Stays -1 when the program does not announce its port; the tests check for that before they
  // connect.
  int port = -1;
};

Program serve(const std::string& db, const std::filesystem::path& errFile) {
  Program p;
  p.child = test::spawn(DOLVIK_ACCOUNT_SERVER_PROGRAM, {"serve", "--db", db, "--port", "0"}, errFile);
  // The program picks its own port and prints it, so reading this line both finds the port and
  // waits until the server is listening.
  const auto first = test::readLine(p.child.out);
  std::smatch m;
  if (first && std::regex_match(*first, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) p.port = std::stoi(m[1]);
  return p;
}

void addAccount(const std::string& db, const std::filesystem::path& errFile) {
  test::Child add = test::spawn(DOLVIK_ACCOUNT_SERVER_PROGRAM,
                                {"add-account", "--db", db, "--user", "alice", "--range", "Spain"}, errFile);
  // The password goes in on standard input, ended by a newline. Output is then read to its end
  // before the wait, so the child cannot block on a full pipe.
  ASSERT_EQ(::write(add.in, "pw\n", 3), 3);
  test::readAll(add.out);
  ASSERT_EQ(test::waitFor(add), 0) << test::readFile(errFile);
}

// The exit code within the limit, or -1 (after a SIGKILL) when the program is still running.
int waitWithin(test::Child& child, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    // With WNOHANG the call returns 0 while the child still runs, so the loop can keep to its
    // limit.
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
      // A death by signal becomes 128 plus its number, as in a shell: 143 for SIGTERM. A caller
      // that expects 0 can so tell an orderly exit from a process that was simply killed.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, &status, 0);
  return -1;
}

TEST(AccountServerProgram, StopsWithinFiveSecondsOfASignalWithStalledClientsConnected) {
  test::TempDir dir;
  const std::string db = (dir.path() / "accounts.db").string();
  addAccount(db, dir.path() / "add.err");
  // Both signals get a new run of the program on the same database, so the second also shows that
  // it starts again after the first stop.
  for (const int sig : {SIGTERM, SIGINT}) {
    Program p = serve(db, dir.path() / "serve.err");
    ASSERT_GT(p.port, 0);
    std::vector<RawConnection> slow = stalled(p.port, 100);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(::kill(p.child.pid, sig), 0);
    EXPECT_EQ(waitWithin(p.child, 5s), 0) << (sig == SIGTERM ? "SIGTERM" : "SIGINT");
  }
}

TEST(AccountServerProgram, EveryAcknowledgedWriteSurvivesASigkill) {
  test::TempDir dir;
  const std::string db = (dir.path() / "accounts.db").string();
  addAccount(db, dir.path() / "add.err");
  Program p = serve(db, dir.path() / "serve.err");
  ASSERT_GT(p.port, 0);

  // Guards the set and the highest count, which the writers change while the main thread watches
  // them; stop is atomic and needs no lock.
  std::mutex mutex;
  std::set<std::string> acknowledged;
  int highestCount = -1;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        const std::string file = std::to_string(t) + "-" + std::to_string(i) + ".png";
        // A file is noted only after its "Success" has been read. A write under way at the kill
        // may therefore be in the database without being in the set, but not the other way round.
        if (test::bodyOf(exchange(p.port, formPost(kPhotoEntryPath, photoEntry(file)), 2s)) == "Success") {
          std::lock_guard lock(mutex);
          acknowledged.insert("https://h.example/img/" + file);
        }
      }
    });
  }
  writers.emplace_back([&] {
    // A single thread reports rising counts, so the latest one acknowledged is also the highest.
    for (int i = 1; !stop; ++i) {
      const std::string signIn = "Username=alice&Password=pw&NBConnection=" + std::to_string(i);
      if (test::bodyOf(exchange(p.port, formPost(kSignInPath, signIn), 2s)) == "Successfully Logged Spain") {
        std::lock_guard lock(mutex);
        highestCount = i;
      }
    }
  });
  // Killed in the middle of the burst, once both kinds of write have been acknowledged.
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < giveUp) {
    {
      std::lock_guard lock(mutex);
      if (acknowledged.size() >= 20 && highestCount >= 2) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // The lock is free again here, so the writers keep sending and the signal finds them at work.
  std::this_thread::sleep_for(100ms);
  // The kill comes before stop is set: the other order would let the writers finish first, and
  // nothing would be interrupted.
  ASSERT_EQ(::kill(p.child.pid, SIGKILL), 0);
  // Waits until the process is gone, so it no longer holds the database when the file is opened
  // below.
  test::waitFor(p.child);
  stop = true;
  for (std::thread& w : writers) w.join();
  ASSERT_FALSE(acknowledged.empty());
  ASSERT_GT(highestCount, 0);

  sqlite3* raw = nullptr;
  // Without the create flag a missing file is an error, not a new empty database. Write access
  // lets SQLite recover from a journal the killed process left behind.
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The check yields a single row reading "ok" when it finds no damage. The text belongs to the
  // statement, so it is compared before the finalize, which in turn must come before the close.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close(raw);

  AccountStore store(db, AccountStore::Mode::kMustExist);
  std::set<std::string> kept;
  for (const PhotoEntry& e : store.photoEntries()) kept.insert(e.pathPhoto);
  // Checked in one direction only: entries beyond the acknowledged ones are allowed, as their
  // replies may have been lost in the kill.
  for (const std::string& a : acknowledged) EXPECT_TRUE(kept.contains(a)) << a;
  // At least, not equal: if 40 was the last count acknowledged, 41 may have been stored before its
  // reply got out.
  EXPECT_GE(store.accounts().front().connections, highestCount);
}

}  // namespace
}  // namespace dolvik::account_server
