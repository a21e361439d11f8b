// The cloud speech-to-text client against a stub service on loopback: the form it sends, the
// WAV it keeps, the longest recording, a microphone that goes away, the service's failures,
// and the app's cloud voice search loading the model of the reply.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "app/app_types.hpp"
#include "app/catalogue/loader_script_object_new.hpp"
#include "app/voice/cloud_voice_search.hpp"
#include "platform/desktop/curl_http.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/services/services.hpp"
#include "platform/speech/cloud_speech_client.hpp"
#include "platform/ui/ui_components.hpp"
#include "support/test_app.hpp"

namespace dolvik::speech {
namespace {

using namespace std::chrono_literals;

// A microphone that hears a steady tone until it is closed, or goes away after a while.
class ToneCapture : public AudioCapture {
 public:
  // With the default of -1 the tone goes on for as long as it is read. With n of 0 or more, n
  // reads give samples and each later one gives Lost.
  explicit ToneCapture(int readsBeforeLost = -1) : lostAfter_(readsBeforeLost) {}
  bool open(std::string&) override { return true; }
  Read read(std::vector<std::int16_t>& out, std::chrono::milliseconds) override {
    if (lostAfter_ >= 0 && reads_ >= lostAfter_) return Read::Lost;
    ++reads_;
    // A read sleeps 5 ms but hands over 10 ms of sound, so a test records up to about twice as
    // much tone as the time it waits.
    std::this_thread::sleep_for(5ms);
    // t_ runs on from one read to the next, so the sine has no jump at the joins.
    for (int i = 0; i < kSampleRate / 100; ++i, ++t_) {
      out.push_back(static_cast<std::int16_t>(8000 * std::sin(t_ * 2 * 3.14159265 * 440 / kSampleRate)));
    }
    return Read::Samples;
  }
  void close() override {}

 private:
  int lostAfter_;
  int reads_ = 0;
  long t_ = 0;
};

// Fails at open with a text, which the client has to pass on as its failure. Its read gives no
// samples and just ends.
class NoMicrophone : public AudioCapture {
 public:
  bool open(std::string& error) override {
    error = "no microphone";
    return false;
  }
  Read read(std::vector<std::int16_t>&, std::chrono::milliseconds) override { return Read::Ended; }
  void close() override {}
};

using Params = std::map<std::string, std::string>;

// Undoes form encoding, so "a%2Bb+c" gives "a+b c". The base64 audio needs this, as its alphabet
// holds '+', '/' and '='. A '%' with fewer than two characters after it is copied as it stands.
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Cuts the body at '&' and '=' first and decodes the pieces after, so an encoded '&' or '=' inside
// a value can't split it. A piece without '=' is dropped, and a repeated key keeps its last value.
Params formOf(const std::string& body) {
  Params p;
  std::size_t at = 0;
  // For "a=1&b=2" the passes start at 0 and 4; the second finds no '&', takes the end at 7 and
  // leaves 8, which ends the loop. An empty body makes one pass and gives an empty map.
  while (at <= body.size()) {
    std::size_t amp = body.find('&', at);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(at, amp - at);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) p[percentDecoded(pair.substr(0, eq))] = percentDecoded(pair.substr(eq + 1));
    at = amp + 1;
  }
  return p;
}

// The speech-to-text service on loopback: one request a connection, read whole, whatever
// its size (the test server library refuses forms over 8 KB), answered with the reply set.
class StubService : public ::testing::Test {
 protected:
  // The order matters: the socket must be bound before its port can be read, and listening before
  // the thread accepts on it. The platform comes last, so url() already names a live port when a
  // test starts.
  void SetUp() override {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The address was bound with port 0, which lets the system pick a free one, so test runs side
    // by side don't collide. getsockname tells which port it was.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ASSERT_EQ(::listen(listener_, 8), 0);
    thread_ = std::thread([this] { serve(); });

    registerPlatformTypes(reg_);
    HeadlessPlatform::Options o;
    o.assetsDir = dir_.path();
    o.dataDir = dir_.path() / "data";
    platform_ = std::make_unique<HeadlessPlatform>(reg_, o);
    installCurlHttp(engine().services(), 5);
    owner_ = engine().createObject("Listener")->addComponent<Text>();
  }
  // stopping_ is set before the listener is shut down, because the shutdown wakes the accept that
  // serve() is blocked in. The join must come before the members go, as the thread uses the mutex
  // and the reply. If SetUp failed early there is no thread to join.
  void TearDown() override {
    client_.reset();
    platform_.reset();
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }

  // Runs on thread_ and handles connections one after another until accept fails, which is how
  // TearDown ends it.
  void serve() {
    while (!stopping_) {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      std::string in;
      char buf[65536];
      std::size_t headerEnd = std::string::npos, length = 0;
      // Reads until the headers and the announced number of body bytes are in, or the peer closes.
      // A form with a long recording arrives in many pieces.
      for (;;) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        // The search covers all that has come so far, so a blank line split between two reads is
        // still found. Once headerEnd is set, this block isn't entered again.
        if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
          std::string head = in.substr(0, headerEnd);
          // Header names may come in either case, so the head is lowered before the search. The
          // number starts 15 characters on, the length of "content-length:", and stoul skips the
          // space before it.
          for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          const std::size_t cl = head.find("content-length:");
          if (cl != std::string::npos) length = std::stoul(head.substr(cl + 15));
          // curl waits for a go-ahead before a large body.
          if (head.find("expect: 100-continue") != std::string::npos) {
            const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(c, go.data(), go.size(), MSG_NOSIGNAL);
          }
        }
        // The 4 is the blank line's "\r\n\r\n". Without a Content-Length, length stays 0 and the
        // request ends with its headers.
        if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + length) break;
      }
      int status = 200;
      std::string reply;
      {
        // The tests' thread and this one share these fields. Status and reply are copied under the
        // lock, so the sending below doesn't hold it. A request cut off before the end of its
        // headers is counted but leaves params_ as they were.
        std::lock_guard lock(mutex_);
        if (headerEnd != std::string::npos) params_ = formOf(in.substr(headerEnd + 4, length));
        ++requests_;
        status = status_;
        reply = reply_;
      }
      const std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" +
                              reply;
      ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  Engine& engine() { return platform_->engine(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1/recognize"; }

  // Makes a client that reports into replies_ and failures_. A second call in one test replaces
  // client_, but the pump registered for the first still holds that client, so a reference to it
  // stays valid and both report into the same lists. Tests clear failures_ between the two for
  // that reason.
  CloudSpeechClient& client(CaptureFactory mic, double longest = 10, std::string endpoint = "") {
    CloudSpeechClient::Options o;
    o.capture = std::move(mic);
    // Stands in for the loudspeaker: it notes how many samples it was given and reports success.
    o.player = [this](const std::vector<std::int16_t>& samples, int rate, std::string&) {
      played_ = samples.size();
      EXPECT_EQ(rate, kSampleRate);
      return true;
    };
    o.recordingFile = dir_.path() / "data" / "VoiceRecords" / "record.wav";
    o.longestRecordingSeconds = longest;
    o.endpoint = endpoint;
    o.key = "key-of-the-test";
    client_ = std::make_shared<CloudSpeechClient>(engine(), std::move(o));
    client_->onTranscription(*owner_, [this](const std::string& json) { replies_.push_back(json); });
    client_->onFailure(*owner_, [this](const std::string& what) { failures_.push_back(what); });
    engine().services().addPump([c = client_] { c->pump(); });
    return *client_;
  }
  // Runs frames for up to 10 s of real time, since recording and HTTP go on outside the frames.
  // done() is asked once more at the end, so a condition met by the last frame still counts.
  bool frameUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      platform_->frame();
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }

  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  int port_ = -1;
  // Guards params_, requests_, status_ and reply_, which serve() uses on its own thread.
  std::mutex mutex_;
  Params params_;
  int requests_ = 0;
  int status_ = 200;
  // The last test of the fixture looks for this transcript and confidence in the search's log, so
  // they have to change together.
  std::string reply_ = R"({"results": [{"alternatives": [{"transcript": "nova 9", "confidence": 0.8}]}]})";

  TypeRegistry reg_;
  test::TempDir dir_;
  std::unique_ptr<HeadlessPlatform> platform_;
  // Belongs to the engine's object, not to the fixture. The client's callbacks are registered with
  // it.
  Component* owner_ = nullptr;
  std::shared_ptr<CloudSpeechClient> client_;
  std::vector<std::string> replies_, failures_;
  std::size_t played_ = 0;
};

std::string param(const Params& p, const std::string& key) {
  auto it = p.find(key);
  return it == p.end() ? std::string("<none>") : it->second;
}

// Follows one recording all the way: refused calls, the file kept, the form sent, the reply handed
// back and the playback.
TEST_F(StubService, ARecordingIsKeptAsAWavAndSentWithTheKeyAndLanguage) {
  CloudSpeechClient& c = client([] { return std::make_unique<ToneCapture>(); }, 10, url());
  c.setLanguage("fr-FR");
  EXPECT_FALSE(c.playLastRecording());
  ASSERT_TRUE(c.startRecording());
  EXPECT_FALSE(c.startRecording());
  EXPECT_TRUE(c.recording());
  std::this_thread::sleep_for(150ms);
  ASSERT_TRUE(c.stopRecording());
  EXPECT_FALSE(c.recording());
  EXPECT_FALSE(c.stopRecording());
  // Waits for a failure as well as a reply, so an error shows at once with its text and not as a
  // 10 s timeout.
  ASSERT_TRUE(frameUntil([&] { return !replies_.empty() || !failures_.empty(); }));
  ASSERT_EQ(replies_.size(), 1u) << (failures_.empty() ? "" : failures_[0]);
  // The client hands on the service's JSON unchanged; parsing it is left to the listener.
  EXPECT_EQ(replies_[0], reply_);

  const std::filesystem::path wav = dir_.path() / "data" / "VoiceRecords" / "record.wav";
  const std::string file = test::readFile(wav);
  // A plain WAV header takes 44 bytes, so a longer file has samples in it.
  ASSERT_GT(file.size(), 44u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  Wav read;
  std::string error;
  ASSERT_TRUE(readWav(wav, read, error)) << error;
  EXPECT_GT(read.samples.size(), 0u);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(param(params_, "key"), "key-of-the-test");
  EXPECT_EQ(param(params_, "languageCode"), "fr-FR");
  EXPECT_EQ(param(params_, "encoding"), "LINEAR16");
  EXPECT_EQ(param(params_, "sampleRateHertz"), "16000");
  // The audio field holds the whole WAV file with its header, not the bare samples.
  EXPECT_EQ(param(params_, "audio"), CloudSpeechClient::base64(file));

  EXPECT_TRUE(c.playLastRecording());
  EXPECT_EQ(played_, read.samples.size());
}

// Nobody calls stopRecording here: reaching the limit must end the recording and also send it.
TEST_F(StubService, ARecordingStopsByItselfAtTheLongest) {
  CloudSpeechClient& c = client([] { return std::make_unique<ToneCapture>(); }, 0.25, url());
  ASSERT_TRUE(c.startRecording());
  ASSERT_TRUE(frameUntil([&] { return !replies_.empty(); }));
  EXPECT_FALSE(c.recording());
  Wav read;
  std::string error;
  ASSERT_TRUE(readWav(dir_.path() / "data" / "VoiceRecords" / "record.wav", read, error)) << error;
  // The length is exact: 0.25 s at 16000 samples a second is 4000, which is 25 reads of 160 from
  // the tone.
  EXPECT_EQ(read.samples.size(), static_cast<std::size_t>(kSampleRate / 4));
}

TEST_F(StubService, AMicrophoneMissingOrGoneIsAFailureNotAHang) {
  // Three reads succeed and the fourth is Lost, so the loss comes in the middle of a recording.
  CloudSpeechClient& gone = client([] { return std::make_unique<ToneCapture>(3); }, 10, url());
  ASSERT_TRUE(gone.startRecording());
  ASSERT_TRUE(frameUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_[0], "the microphone went away while recording");
  EXPECT_FALSE(gone.recording());
  // What was heard before the loss isn't kept as a recording to play.
  EXPECT_FALSE(gone.playLastRecording());

  failures_.clear();
  CloudSpeechClient& none = client([] { return std::make_unique<NoMicrophone>(); }, 10, url());
  // The start succeeds even without a microphone; the failed open comes later through the failure
  // callback.
  ASSERT_TRUE(none.startRecording());
  ASSERT_TRUE(frameUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_[0], "no microphone");
  std::lock_guard lock(mutex_);
  // Neither failed recording may have reached the service.
  EXPECT_EQ(requests_, 0);
}

TEST_F(StubService, NoServiceSetAndAServiceErrorAreFailures) {
  CloudSpeechClient& unset = client([] { return std::make_unique<ToneCapture>(); }, 10, "");
  // With no endpoint the recording still starts. The failure is reported within stopRecording, so
  // no frame is run before the check.
  ASSERT_TRUE(unset.startRecording());
  ASSERT_TRUE(unset.stopRecording());
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0], "no speech-to-text service is set (speechToTextUrl)");

  failures_.clear();
  status_ = 500;
  CloudSpeechClient& failing = client([] { return std::make_unique<ToneCapture>(); }, 10, url());
  ASSERT_TRUE(failing.startRecording());
  ASSERT_TRUE(failing.stopRecording());
  ASSERT_TRUE(frameUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_[0], "speech-to-text: HTTP 500");
  // The stub sends its usual transcript along with the 500, and that body must not be taken for a
  // reply.
  EXPECT_TRUE(replies_.empty());
}

// Covers input lengths that leave 0, 1 and 2 bytes over. In the last case FF 00 10 splits into the
// six-bit values 63, 48, 0 and 16, which are "/wAQ". The explicit length of 3 keeps the zero byte
// from ending the string.
TEST(CloudSpeechBase64, EncodesEveryTail) {
  EXPECT_EQ(CloudSpeechClient::base64(""), "");
  EXPECT_EQ(CloudSpeechClient::base64("f"), "Zg==");
  EXPECT_EQ(CloudSpeechClient::base64("fo"), "Zm8=");
  EXPECT_EQ(CloudSpeechClient::base64("foo"), "Zm9v");
  EXPECT_EQ(CloudSpeechClient::base64(std::string("\xFF\x00\x10", 3)), "/wAQ");
}

// The app's cloud voice search on the real client: the stub's transcript loads the model.
TEST_F(StubService, TheCloudVoiceSearchLoadsTheModelOfTheReply) {
  // The app needs its own types and the real assets, so this test runs a second platform beside
  // the fixture's and takes just the stub and the folder from the fixture.
  TypeRegistry reg;
  app::registerAllTypes(reg);
  HeadlessPlatform::Options o;
  o.assetsDir = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";
  o.dataDir = dir_.path() / "app";
  HeadlessPlatform app(reg, o);
  Engine& e = app.engine();
  installCurlHttp(e.services(), 5);
  CloudSpeechClient::Options c;
  c.capture = [] { return std::make_unique<ToneCapture>(); };
  c.player = [](const std::vector<std::int16_t>&, int, std::string&) { return true; };
  c.recordingFile = o.dataDir / "VoiceRecords" / "record.wav";
  c.endpoint = url();
  auto cloud = std::make_shared<CloudSpeechClient>(e, std::move(c));
  // The service is provided before the scene loads, so a component that looks for it on starting
  // will find it.
  e.services().provide<CloudSpeechToText>(cloud);
  e.services().addPump([cloud] { cloud->pump(); });
  e.loadScene("02_HALVANE_Dolvik");
  app.frames(70);
  auto* search = e.findObjectOfType<app::CloudVoiceSearch>();
  ASSERT_NE(search, nullptr);
  search->Record();
  std::this_thread::sleep_for(100ms);
  search->Stop();
  // frameUntil() would run the fixture's platform, so the wait is written out here for the app's
  // own.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (search->log.find("Parsed response") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    app.frame();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_NE(search->log.find("Best coincidence: nova 9 [confidence: 0.8]"), std::string::npos) << search->log;
  // The log line comes before the model is in place; these frames let the loader finish.
  app.frames(10);
  auto* loader = singletonOf<app::LoaderScriptObjectNew>(e);
  ASSERT_TRUE(loader && loader->productLoaded);
  EXPECT_EQ(loader->productLoaded->name(), "KestaNova9");
}

}  // namespace
}  // namespace dolvik::speech
