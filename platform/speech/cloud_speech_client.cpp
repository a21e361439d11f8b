/*
 * Records speech on a worker thread, stores it as a WAV file and posts that file to a
 * speech-to-text service. The worker only fills samples_ and why_ under the mutex and marks its
 * end in ended_; it never calls a handler. stopRecording or pump then joins it and runs finish,
 * which writes the file and sends it, or delivers the failure. One recording runs at a time, and
 * recording_ stays set until finish.
 */
#include "platform/speech/cloud_speech_client.hpp"

#include <fstream>
#include <iterator>

#include "platform/engine/engine.hpp"
#include "platform/services/http.hpp"
#include "platform/services/services.hpp"

namespace dolvik::speech {

CloudSpeechClient::CloudSpeechClient(Engine& engine, Options options) : engine_(engine), options_(std::move(options)) {
  if (!options_.capture) options_.capture = makeSdlMicrophone;
  if (!options_.player) options_.player = makeSdlPlayer();
}

// Destroying a joinable thread would terminate the program. A recording still running is dropped
// here, neither written nor sent.
CloudSpeechClient::~CloudSpeechClient() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

std::string CloudSpeechClient::base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char matter: a negative char would spread its sign over the other
    // bytes' bits.
    const auto v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over and padded to four characters: "M" becomes "TQ==" and "Ma"
  // becomes "TWE=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const auto v =
        (static_cast<unsigned char>(bytes[i]) << 16) | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// True means only that the worker was started. The microphone is opened on the worker, so its
// failure arrives later through pump or stopRecording.
bool CloudSpeechClient::startRecording() {
  if (recording_ || (options_.permitted && !options_.permitted())) return false;
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mutex_);
    samples_.clear();
    why_.clear();
  }
  // Both are reset before the thread starts; a stop left from the last recording would end the new
  // one at once.
  stop_ = false;
  ended_ = Ended::No;
  recording_ = true;
  worker_ = std::thread([this, mic = options_.capture()]() mutable { record(std::move(mic)); });
  return true;
}

void CloudSpeechClient::record(std::unique_ptr<AudioCapture> mic) {
  std::string error;
  if (!mic || !mic->open(error)) {
    std::lock_guard lock(mutex_);
    // The reason is stored before ended_ is set, because pump acts as soon as it sees ended_
    // change.
    why_ = error.empty() ? "no microphone" : error;
    ended_ = Ended::NoMicrophone;
    return;
  }
  const auto longest = static_cast<std::size_t>(options_.longestRecordingSeconds * kSampleRate);
  std::vector<std::int16_t> got;
  for (;;) {
    if (stop_) {
      ended_ = Ended::Stopped;
      break;
    }
    got.clear();
    // Read without the lock and with a short wait, so that a stop is noticed soon and
    // stopRecording does not join for long.
    const AudioCapture::Read r = mic->read(got, std::chrono::milliseconds(20));
    if (r == AudioCapture::Read::Lost) {
      std::lock_guard lock(mutex_);
      why_ = "the microphone went away while recording";
      ended_ = Ended::Lost;
      break;
    }
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), got.begin(), got.end());
    if (samples_.size() >= longest || r == AudioCapture::Read::Ended) {
      // The last read may overshoot: with 10 s allowed, 160924 samples are cut to 160000. A source
      // that ends early is marked the same way and sent like a full recording.
      samples_.resize(std::min(samples_.size(), longest));
      ended_ = Ended::Longest;
      break;
    }
  }
  mic->close();
}

bool CloudSpeechClient::stopRecording() {
  if (!recording_) return false;
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  finish();
  return true;
}

void CloudSpeechClient::pump() {
  if (recording_ && ended_ != Ended::No) {
    if (worker_.joinable()) worker_.join();
    finish();
  }
}

// Call only after the worker is joined.
void CloudSpeechClient::finish() {
  recording_ = false;
  const Ended how = ended_;
  std::vector<std::int16_t> samples;
  std::string why;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock and used after it, so the handlers below run unlocked; one that
    // starts a new recording would otherwise block on mutex_.
    samples.swap(samples_);
    why = why_;
  }
  if (how == Ended::Lost || how == Ended::NoMicrophone) {
    deliverFailure(why);
    return;
  }
  std::string error;
  if (!writeWav(options_.recordingFile, samples, kSampleRate, error)) {
    deliverFailure(error);
    return;
  }
  // Set before sending, so that the recording can be played even when the request fails.
  hasRecording_ = true;
  send();
}

void CloudSpeechClient::send() {
  if (options_.endpoint.empty()) {
    deliverFailure("no speech-to-text service is set (speechToTextUrl)");
    return;
  }
  HttpClient* http = engine_.services().find<HttpClient>();
  if (!http) {
    deliverFailure("no HTTP client");
    return;
  }
  std::ifstream in(options_.recordingFile, std::ios::binary);
  // The file goes out whole, header included: 10 s are 320044 bytes, which base64 turns into
  // 426728 characters.
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FormFields fields = {{"key", options_.key},
                       {"languageCode", language()},
                       {"encoding", "LINEAR16"},
                       {"sampleRateHertz", std::to_string(kSampleRate)},
                       {"audio", base64(wav)}};
  http->postForm(options_.endpoint, fields, [this](const HttpReply& reply) {
    if (reply.ok()) {
      deliverTranscription(reply.body);
    } else if (reply.transportFailed()) {
      deliverFailure("speech-to-text: " + reply.error);
    } else {
      deliverFailure("speech-to-text: HTTP " + std::to_string(reply.status));
    }
  });
}

bool CloudSpeechClient::playLastRecording() {
  // Holds only for a recording made by this object, so a file left by an earlier run is not
  // played.
  if (!hasRecording_) return false;
  Wav wav;
  std::string error;
  if (!readWav(options_.recordingFile, wav, error)) return false;
  return options_.player(wav.samples, wav.rate, error);
}

}  // namespace dolvik::speech
