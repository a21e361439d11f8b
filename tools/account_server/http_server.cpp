/*
 * Serves HTTP with one poll() loop and a pool of worker threads. The loop thread owns the accepted
 * sockets and their Connection entries: it accepts, reads, parses, writes and expires. A request
 * ready for the service goes into jobs; a worker runs it, puts the serialized reply into done and
 * wakes the loop through an eventfd. A connection goes from reading to working, writing and
 * draining, and a refusal skips the working phase. bind() has to succeed before start(), and
 * stop() joins the loop before the workers.
 */
#include "tools/account_server/http_server.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace dolvik::account_server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A refused client may still be sending; reading on for a moment before the close keeps the
// kernel from resetting the connection before the reply is read.
constexpr std::chrono::milliseconds kLongestDrain{2000};
// Bytes read from one connection per turn, so that one fast sender does not starve the others.
constexpr std::size_t kReadPerTurn = 64 * 1024;

const char* reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

std::string serialize(const HttpReply& r, bool headOnly) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  // Also sent for HEAD, where it gives the size of the body that is then left out.
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (!headOnly) out += r.body;
  return out;
}

HttpReply refusal(int status, const std::string& why) { return {status, std::string(reason(status)) + ": " + why, {}}; }

bool identityEncoding(const HttpRequest& req) {
  const std::string encoding = req.header("Content-Encoding");
  // An exact comparison: an absent header passes, and a value spelled in another way gets the 415
  // in readFrom().
  return encoding.empty() || encoding == "identity";
}

}  // namespace

struct AccountHttpServer::Impl {
  enum class Phase { kReading, kWorking, kWriting, kDraining };

  // fd == -1 marks a closed connection whose entry still waits in the map to be erased. The field
  // order matters, because acceptAll() fills the struct by position.
  struct Connection {
    int fd = -1;
    Phase phase = Phase::kReading;
    RequestReader reader;
    std::string out;
    std::size_t sent = 0;
    bool headOnly = false;
    bool continueQueued = false;
    SteadyClock::time_point started;
    SteadyClock::time_point deadline;
  };

  struct Job {
    // An id and not a pointer, so that workers never touch the connections map, which has no lock.
    std::uint64_t id = 0;
    HttpCall call;
    bool headOnly = false;
  };

  Impl(AccountService& s, ServerLimits l) : service(s), limits(l) {
    // The service's own body limit replaces the one passed in, so reader and service agree on the
    // size.
    limits.request.maxBodyBytes = s.options().maxBodyBytes;
    // Zero workers means "derive it": with parallelChecks() at 4, six threads are started.
    if (limits.workers == 0) limits.workers = s.parallelChecks() + 2;
  }

  AccountService& service;
  ServerLimits limits;
  int listenFd = -1;
  int wakeFd = -1;
  std::thread loopThread;
  std::vector<std::thread> workers;
  std::atomic<bool> stopping{false};
  std::atomic<bool> serving{false};

  std::mutex jobsMutex;
  std::condition_variable jobsReady;
  std::deque<Job> jobs;
  // Guarded by jobsMutex, like jobs; the workers' wait tests both under that lock, so a stop
  // cannot slip in between test and sleep.
  bool workersStop = false;

  std::mutex doneMutex;
  std::vector<std::pair<std::uint64_t, std::string>> done;

  // The loop thread's alone.
  std::map<std::uint64_t, Connection> connections;
  // Ids are not reused the way descriptors are, so a late reply cannot land on a newer connection.
  std::uint64_t nextId = 1;

  void wake() const {
    const std::uint64_t one = 1;
    // The eventfd adds the writes up, so several wakes before the loop gets round to reading cost
    // it one read.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  void work() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(jobsMutex);
        jobsReady.wait(lock, [&] { return workersStop || !jobs.empty(); });
        // Tested before the queue, so jobs still waiting at shutdown are abandoned and not run.
        if (workersStop) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Runs without a lock held, so a slow call holds up neither the other workers nor the loop.
      std::string reply = serialize(service.handle(job.call), job.headOnly);
      {
        std::lock_guard lock(doneMutex);
        done.emplace_back(job.id, std::move(reply));
      }
      // Has to follow the push: a wake sent earlier could be used up by the loop before the reply
      // is in done.
      wake();
    }
  }

  void dispatch(std::uint64_t id, Connection& c, bool withBody) {
    HttpRequest& req = c.reader.request();
    // The body is moved out of the reader, so it must not be read from the connection afterwards.
    // Without withBody the service sees an empty body, whatever has arrived so far.
    Job job{id,
            {req.method, req.path, req.header("Content-Type"), withBody ? std::move(req.body) : std::string()},
            req.method == "HEAD"};
    c.phase = Phase::kWorking;
    {
      std::lock_guard lock(jobsMutex);
      jobs.push_back(std::move(job));
    }
    jobsReady.notify_one();
  }

  void answer(Connection& c, const HttpReply& r, SteadyClock::time_point now) {
    c.out = serialize(r, c.headOnly);
    c.sent = 0;
    c.phase = Phase::kWriting;
    c.deadline = now + limits.replyDeadline;
    // Tries to send at once instead of waiting for the next poll. This may close the connection,
    // so callers return straight after.
    flush(c, now);
  }

  void refuse(Connection& c, int status, const std::string& why, SteadyClock::time_point now) {
    service.note("refused a request: " + why);
    answer(c, refusal(status, why), now);
  }

  // Writes what the socket takes; a finished reply moves the connection on to its drain.
  void flush(Connection& c, SteadyClock::time_point now) {
    while (c.sent < c.out.size()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        // The socket is full; sent stays below the size of out, which makes the loop ask for
        // POLLOUT and come back here.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        close(c);
        return;
      }
      c.sent += static_cast<std::size_t>(n);
    }
    // An interim "100 Continue" is flushed while the phase is still kReading; it just empties the
    // buffer below. Only a final reply shuts down the sending side, which tells the client that
    // the reply is over.
    if (c.phase == Phase::kWriting) {
      ::shutdown(c.fd, SHUT_WR);
      c.phase = Phase::kDraining;
      c.deadline = now + std::min(limits.replyDeadline, kLongestDrain);
    } else {
      c.out.clear();
      c.sent = 0;
    }
  }

  static void close(Connection& c) {
    if (c.fd >= 0) ::close(c.fd);
    // The map entry is left in place, so this can be called while iterating over connections or
    // holding a reference into it; loop() erases the entry at the end of its turn.
    c.fd = -1;
  }

  void readFrom(std::uint64_t id, Connection& c, SteadyClock::time_point now) {
    char buf[16 * 1024];
    std::size_t total = 0;
    while (total < kReadPerTurn && c.fd >= 0) {
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n == 0) return close(c);  // gone before its request was complete, or done draining
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) close(c);
        return;
      }
      total += static_cast<std::size_t>(n);
      if (c.phase != Phase::kReading) continue;  // draining: read only to be thrown away
      // Taken before feed() so that the checks on the head run once, on the read that completes
      // it, and not again for each piece of the body.
      const bool hadHead = c.reader.headRead();
      c.reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      if (c.reader.state() == RequestReader::State::kFailed) {
        return refuse(c, c.reader.errorStatus(), c.reader.errorMessage(), now);
      }
      if (!hadHead && c.reader.headRead()) {
        const HttpRequest& req = c.reader.request();
        c.headOnly = req.method == "HEAD";
        // Refused on the head alone, so that nobody uploads a body for nothing.
        if (req.method != "POST") return dispatch(id, c, false);
        if (!identityEncoding(req)) {
          // A compressed body could unpack past the size limit.
          return answer(c, {415, "Unsupported Media Type: send the form uncompressed", {}}, now);
        }
        // If the whole body came along with the head, there is nothing left to invite, and no
        // interim reply is sent.
        if (c.reader.state() != RequestReader::State::kComplete && req.expectsContinue()) {
          c.out = "HTTP/1.1 100 Continue\r\n\r\n";
          c.continueQueued = true;
          flush(c, now);
          // flush() may have closed the connection on a send error.
          if (c.fd < 0) return;
        }
      }
      if (c.reader.state() == RequestReader::State::kComplete) return dispatch(id, c, true);
    }
  }

  // Makes room for a new connection by dropping the one that has been reading the longest; false
  // when every connection is being answered.
  bool evictOne() {
    auto oldest = connections.end();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      const Phase p = it->second.phase;
      // Connections with a worker or in the middle of their reply are spared.
      if (p != Phase::kReading && p != Phase::kDraining) continue;
      if (oldest == connections.end() || it->second.started < oldest->second.started) oldest = it;
    }
    if (oldest == connections.end()) return false;
    close(oldest->second);
    connections.erase(oldest);
    return true;
  }

  void acceptAll(SteadyClock::time_point now) {
    while (true) {
      if (connections.size() >= limits.maxConnections && !evictOne()) return;
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Neither error concerns the listening socket: the call was interrupted, or that one
        // client left before it was accepted.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // EAGAIN: none left; EMFILE and the like: the connections that are open go on.
        if ((errno == EMFILE || errno == ENFILE) && evictOne()) continue;
        return;
      }
      // The request deadline is fixed here and not extended by later reads, so sending a byte now
      // and then does not keep a connection open.
      Connection c{
          fd, Phase::kReading, RequestReader(limits.request), {}, 0, false, false, now, now + limits.requestDeadline};
      connections.emplace(nextId++, std::move(c));
    }
  }

  void takeReplies(SteadyClock::time_point now) {
    std::uint64_t counter = 0;
    // Resets the counter before done is emptied. A reply added after the swap brings its own wake,
    // so at worst there is one wake with nothing to collect.
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &counter, sizeof counter);
    std::vector<std::pair<std::uint64_t, std::string>> ready;
    {
      std::lock_guard lock(doneMutex);
      // Swapping keeps the lock short; the sends below run without it and do not block the
      // workers.
      ready.swap(done);
    }
    for (auto& [id, reply] : ready) {
      auto it = connections.find(id);
      if (it == connections.end()) continue;
      Connection& c = it->second;
      c.out = std::move(reply);
      c.sent = 0;
      c.phase = Phase::kWriting;
      c.deadline = now + limits.replyDeadline;
      flush(c, now);
    }
  }

  void expire(SteadyClock::time_point now) {
    for (auto& [id, c] : connections) {
      if (c.fd < 0 || c.deadline > now) continue;
      if (c.phase == Phase::kReading) {
        // One try at telling the client; a client that does not read it loses nothing.
        const std::string reply = serialize(refusal(408, "the request took too long"), false);
        [[maybe_unused]] const ssize_t n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        service.note("refused a request: it took too long");
        // Closed without a drain, unlike other refusals, as the client has already used up its
        // time.
        close(c);
      } else if (c.phase != Phase::kWorking) {
        close(c);
      }
    }
  }

  void loop() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!stopping) {
      const SteadyClock::time_point now = SteadyClock::now();
      fds.clear();
      ids.clear();
      fds.push_back({wakeFd, POLLIN, 0});
      // The same condition under which acceptAll() can make progress. When it is false the
      // listening socket is passed as -1, which poll() ignores; otherwise a waiting client would
      // make poll() return at once, over and over.
      const bool canTake = connections.size() < limits.maxConnections ||
                           std::any_of(connections.begin(), connections.end(), [](const auto& entry) {
                             return entry.second.phase == Phase::kReading || entry.second.phase == Phase::kDraining;
                           });
      fds.push_back({canTake ? listenFd : -1, POLLIN, 0});
      auto wait = std::chrono::milliseconds(1000);
      for (const auto& [id, c] : connections) {
        short events = 0;
        if (c.phase == Phase::kReading || c.phase == Phase::kDraining) events |= POLLIN;
        if (c.sent < c.out.size() && c.phase != Phase::kWorking) events |= POLLOUT;
        // A connection whose request is with a worker is not polled: a hang-up would wake the loop
        // again and again until the reply is ready.
        fds.push_back({c.phase == Phase::kWorking ? -1 : c.fd, events, 0});
        ids.push_back(id);
        if (c.phase != Phase::kWorking) {
          // The cast cuts off fractions, so 5.7 ms left becomes 5, and the extra one makes it 6:
          // poll() then wakes after the deadline and not just before it.
          wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now) +
                                    std::chrono::milliseconds(1));
        }
      }
      // A deadline already passed gives a negative wait, which poll() would take as "wait for
      // ever".
      const int timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0 && errno != EINTR) break;
      if (stopping) break;
      const SteadyClock::time_point after = SteadyClock::now();
      if (fds[0].revents & POLLIN) takeReplies(after);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        // Slots 0 and 1 are the eventfd and the listening socket, so ids[i] belongs to fds[i + 2].
        const short revents = fds[i + 2].revents;
        if (revents == 0) continue;
        auto it = connections.find(ids[i]);
        if (it == connections.end()) continue;
        Connection& c = it->second;
        if (c.fd < 0) continue;
        if ((revents & POLLOUT) && c.sent < c.out.size()) flush(c, after);
        // A hang-up or error is also handed to readFrom(), where recv() reports it and the
        // connection is closed. fd is tested again because the flush above may have closed it.
        if (c.fd >= 0 && (revents & (POLLIN | POLLHUP | POLLERR)) &&
            (c.phase == Phase::kReading || c.phase == Phase::kDraining)) {
          readFrom(ids[i], c, after);
        }
      }
      // Comes after the connections have had their turn: evictOne() erases entries, and here no
      // reference into the map is held.
      if (fds[1].revents & POLLIN) acceptAll(after);
      expire(after);
      std::erase_if(connections, [](const auto& entry) { return entry.second.fd < 0; });
    }
    for (auto& [id, c] : connections) close(c);
    connections.clear();
    // Also reached when poll() fails, so running() turns false even if stop() was not called.
    serving = false;
  }
};

AccountHttpServer::AccountHttpServer(AccountService& service, ServerLimits limits)
    : impl_(std::make_unique<Impl>(service, limits)) {}

AccountHttpServer::~AccountHttpServer() { stop(); }

// Binds the first resolved address that works and returns the port actually bound, or -1. Port 0
// lets the kernel choose, which is why the port is read back with getsockname().
int AccountHttpServer::bind(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    ::close(fd);
    return -1;
  }
  // An earlier listening socket is closed only now, so a failed bind() leaves it as it was.
  if (impl_->listenFd >= 0) ::close(impl_->listenFd);
  impl_->listenFd = fd;
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void AccountHttpServer::start() {
  Impl& s = *impl_;
  // Does nothing without a bound socket or when the loop was already started; callers learn the
  // outcome from running().
  if (s.listenFd < 0 || s.loopThread.joinable()) return;
  s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wakeFd < 0) return;
  // Set before the loop thread exists, so that it cannot overwrite the false that loop() stores on
  // its way out.
  s.serving = true;
  for (std::size_t i = 0; i < s.limits.workers; ++i) s.workers.emplace_back([&s] { s.work(); });
  s.loopThread = std::thread([&s] { s.loop(); });
}

// The order matters: once the loop is joined, nothing queues jobs any more; then the workers are
// told to stop and joined; the eventfd is closed last because they write to it. A second call, as
// from the destructor, finds nothing to join or close. The stop flags are not set back, so one
// object serves for one start.
void AccountHttpServer::stop() {
  Impl& s = *impl_;
  s.stopping = true;
  if (s.wakeFd >= 0) s.wake();
  if (s.loopThread.joinable()) s.loopThread.join();
  {
    std::lock_guard lock(s.jobsMutex);
    s.workersStop = true;
    s.jobs.clear();
  }
  s.jobsReady.notify_all();
  // Waits for calls already running in the service; their replies are no longer delivered.
  for (std::thread& t : s.workers) t.join();
  s.workers.clear();
  if (s.listenFd >= 0) ::close(s.listenFd);
  if (s.wakeFd >= 0) ::close(s.wakeFd);
  s.listenFd = -1;
  s.wakeFd = -1;
  s.serving = false;
}

bool AccountHttpServer::running() const { return impl_->serving; }

}  // namespace dolvik::account_server
