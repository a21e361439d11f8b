// The libcurl client against a cpp-httplib server that each test starts on a free loopback port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/desktop/curl_http.hpp"
#include "platform/services/services.hpp"

namespace dolvik {
namespace {

using namespace std::chrono_literals;

// Pumps as a frame loop would until the request ends. The wall-clock limit only keeps a broken
// client from hanging the test run.
bool pumpUntil(CurlHttpClient& client, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  // steady_clock never jumps, so a change of the system time can neither shorten nor stretch the
  // limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    client.pump();
    std::this_thread::sleep_for(1ms);
  }
  // Asked once more because the last pump may have finished the work just as the limit ran out;
  // that still counts as success.
  return done();
}

bool pumpUntilDone(CurlHttpClient& client, const HttpRequest& r) {
  return pumpUntil(client, [&] { return r.done(); });
}

// A loopback port that nothing listens on: bound, read back, closed.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Zeroed, so sin_port stays 0 and bind lets the kernel choose a free port; getsockname then
  // tells which one it chose.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    // The port is stored in network byte order. Without the swap, port 8080 (0x1F90) would read as
    // 36895 (0x901F) on a little-endian machine.
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  // Still -1 if the socket could not be bound or read back, which the caller's check for a port
  // above 0 catches.
  return port;
}

// Handlers run on the server's threads while the checks run on the test's thread, so what they
// share (received_, slowEntered_, released_) is touched only under mutex_. gtest builds a new
// fixture for each test, so the flags and the counter start afresh.
class HttpIntegration : public ::testing::Test {
 protected:
  struct Received {
    std::string method, contentType, body;
    httplib::Params params;
  };

  void SetUp() override {
    // An idle keep-alive connection can occupy a server thread until this many seconds pass, which
    // would hold up the join in TearDown.
    server_.set_keep_alive_timeout(1);
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        // Copied, since the request belongs to the server and is gone once the handler has
        // returned. The server has already decoded the form body into params, so both the raw and
        // the decoded form can be checked.
        received_ = {req.method, req.get_header_value("Content-Type"), req.body, req.params};
      }
      res.set_content("received", "text/plain");
    });
    server_.Get("/method", [](const httplib::Request& req, httplib::Response& res) {
      // Method, parameter x and body length in one line: /method?x=42 fetched without a body gives
      // "GET 42 0".
      res.set_content(req.method + " " + req.get_param_value("x") + " " + std::to_string(req.body.size()),
                      "text/plain");
    });
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // matches[0] is the whole path and matches[1] the digits, so /status/404 answers with status
      // 404 and "body of 404".
      res.status = std::stoi(req.matches[1]);
      res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    // Answers only once the test releases it (or after a few seconds, so that a client that
    // blocks still comes back and fails its checks).
    auto slow = [this](const httplib::Request&, httplib::Response& res) {
      // The wait below gives up the mutex while it sleeps; otherwise release() and slowEntered()
      // would block for as long as a request is held.
      std::unique_lock lock(mutex_);
      // Counted before the wait, so a test that sees 1 knows the request has arrived and is still
      // unanswered.
      ++slowEntered_;
      changed_.notify_all();
      // The predicate covers spurious wake-ups and also a release that came before the request:
      // released_ is then already true and the wait ends at once.
      changed_.wait_for(lock, 3s, [this] { return released_; });
      res.set_content("late", "text/plain");
    };
    server_.Get("/slow", slow);
    server_.Post("/slow", slow);

    // Binding is separate from listening so that port_ is set before the server thread exists and
    // url() needs no lock.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Gives the thread about two seconds to begin serving.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override {
    // Must come before the join: a handler still holding a request, as after the timeout test,
    // would otherwise delay it by up to 3 seconds.
    release();
    server_.stop();
    // A failed bind ends SetUp before the thread is started, and TearDown still runs; joining such
    // an empty thread would throw.
    if (thread_.joinable()) thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void release() {
    // The flag changes under the mutex so that a handler cannot test it, miss the notification and
    // then sleep on until its own limit.
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  [[nodiscard]] int slowEntered() {
    std::lock_guard lock(mutex_);
    return slowEntered_;
  }
  [[nodiscard]] Received received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  Received received_;
  int slowEntered_ = 0;
  bool released_ = false;
};

TEST_F(HttpIntegration, PostsTheFieldsInOrderExactlyEncoded) {
  CurlHttpClient client(5);
  int calls = 0;
  HttpReply reply;
  // zeta comes before alpha, so a client that sorted its fields would fail the body check below.
  auto req =
      client.postForm(url("/echo"), {{"zeta", "D\xC3\xB8lvik"}, {"alpha", "a b&c=d"}, {"empty", ""}, {"plus", "1+1"}},
                      [&](const HttpReply& r) {
                        ++calls;
                        reply = r;
                      });
  ASSERT_TRUE(pumpUntilDone(client, *req));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "received");

  Received got = received();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.contentType, "application/x-www-form-urlencoded");
  // ø is the two bytes C3 B8 and becomes %C3%B8. The space is sent as %20, & and = are escaped so
  // that they do not split the field, and + becomes %2B because a form decoder reads a bare + as a
  // space.
  EXPECT_EQ(got.body, "zeta=D%C3%B8lvik&alpha=a%20b%26c%3Dd&empty=&plus=1%2B1");
  // And a standard form decoder reads back the values that were sent.
  EXPECT_EQ(got.params.find("zeta")->second, "D\xC3\xB8lvik");
  EXPECT_EQ(got.params.find("alpha")->second, "a b&c=d");
  EXPECT_EQ(got.params.find("empty")->second, "");
  EXPECT_EQ(got.params.find("plus")->second, "1+1");
  // The finished request no longer counts, although req still holds it.
  EXPECT_EQ(client.inFlight(), 0u);
}

TEST_F(HttpIntegration, GetsWithoutABody) {
  CurlHttpClient client(5);
  auto req = client.get(url("/method?x=42"));
  ASSERT_TRUE(pumpUntilDone(client, *req));
  EXPECT_EQ(req->reply().status, 200);
  EXPECT_EQ(req->reply().body, "GET 42 0");
}

TEST_F(HttpIntegration, ReportsTheStatusAndBodyOfEveryAnswer) {
  CurlHttpClient client(5);
  for (int status : {200, 404, 500}) {
    SCOPED_TRACE(status);
    auto req = client.get(url("/status/" + std::to_string(status)));
    ASSERT_TRUE(pumpUntilDone(client, *req));
    const HttpReply& r = req->reply();
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "body of " + std::to_string(status));
    // A 404 or 500 is a complete answer, so error stays empty; only httpFailed() sets it apart
    // from a 200.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.ok(), status == 200);
    EXPECT_EQ(r.httpFailed(), status != 200);
  }
}

TEST_F(HttpIntegration, AClosedPortIsATransportFailure) {
  const int port = closedPort();
  ASSERT_GT(port, 0);
  CurlHttpClient client(5);
  HttpReply reply;
  auto req = client.postForm("http://127.0.0.1:" + std::to_string(port) + "/admin/login2.php", {{"a", "1"}},
                             [&](const HttpReply& r) { reply = r; });
  ASSERT_TRUE(pumpUntilDone(client, *req));
  EXPECT_TRUE(reply.transportFailed());
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(reply.status, 0);
  // A refused connection must not be reported as a timeout.
  EXPECT_NE(reply.error, CurlHttpClient::kTimedOut);
}

TEST_F(HttpIntegration, OnlyHttpAndHttpsAreSpoken) {
  CurlHttpClient client(5);
  // libcurl can read file: URLs itself, so a client that did not restrict the protocols could
  // return the file's content as a body.
  auto req = client.get("file:///etc/hostname");
  ASSERT_TRUE(pumpUntilDone(client, *req));
  EXPECT_TRUE(req->reply().transportFailed());
  EXPECT_EQ(req->reply().body, "");
}

TEST_F(HttpIntegration, ARequestWithoutAnswerEndsAsTimedOut) {
  // This limit has to run out before the handler's 3 seconds do, or the reply would be "late"
  // instead of a timeout.
  CurlHttpClient client(0.3);
  HttpReply reply;
  int calls = 0;
  auto req = client.postForm(url("/slow"), {{"a", "1"}}, [&](const HttpReply& r) {
    ++calls;
    reply = r;
  });
  ASSERT_TRUE(pumpUntilDone(client, *req));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reply.error, "Timed out");
  EXPECT_TRUE(reply.transportFailed());
  // The request did reach the handler, so the time ran out waiting for the answer and not while
  // connecting.
  EXPECT_EQ(slowEntered(), 1);
}

TEST_F(HttpIntegration, TheFrameLoopRunsWhileARequestIsInFlight) {
  Services services;
  std::shared_ptr<CurlHttpClient> client = installCurlHttp(services, 5);
  // The interface and the concrete type must both lead to the one installed client, as the test
  // starts the request through the first and checks the second.
  ASSERT_EQ(services.find<HttpClient>(), client.get());
  ASSERT_EQ(services.find<CurlHttpClient>(), client.get());

  std::thread::id callbackThread;
  int calls = 0;
  auto req = services.find<HttpClient>()->get(url("/slow"), [&](const HttpReply&) {
    ++calls;
    callbackThread = std::this_thread::get_id();
  });
  // Frames go on while the server holds the request: a pump that waited for the reply would
  // only return once the handler gave up, with the request done.
  ASSERT_TRUE(pumpUntil(*client, [&] { return slowEntered() == 1; }));
  // Twenty pumps without a sleep take far less than the 3 seconds the handler holds the request,
  // so done() can only be true here if a pump blocked.
  for (int frame = 0; frame < 20; ++frame) {
    services.pump();
    ASSERT_FALSE(req->done()) << "frame " << frame;
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(client->inFlight(), 1u);

  release();
  // Written out instead of using pumpUntil, which pumps the client directly: here services.pump()
  // has to be what completes the request.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!req->done() && std::chrono::steady_clock::now() < end) {
    services.pump();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(req->done());
  EXPECT_EQ(req->reply().body, "late");
  EXPECT_EQ(calls, 1);
  // The callback runs inside the pump, on the thread that called it, so it may touch the caller's
  // state without a lock.
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
}

TEST_F(HttpIntegration, DestroyingTheClientCancelsWithoutCallingBack) {
  auto client = std::make_unique<CurlHttpClient>(5);
  bool called = false;
  auto slow = client->postForm(url("/slow"), {{"a", "1"}}, [&](const HttpReply&) { called = true; });
  ASSERT_TRUE(pumpUntil(*client, [&] { return slowEntered() == 1; }));
  // No pump follows this call, so the client is destroyed with one request waiting at the server
  // and one that has had no pump at all.
  auto unstarted = client->get(url("/status/200"), [&](const HttpReply&) { called = true; });
  client.reset();
  EXPECT_FALSE(called);
  // The handles outlive the client. Each must be finished with the cancel error, or code polling
  // done() would wait forever.
  for (const auto& r : {slow, unstarted}) {
    ASSERT_TRUE(r->done());
    EXPECT_EQ(r->reply().error, CurlHttpClient::kCancelled);
  }
}

}  // namespace
}  // namespace dolvik
