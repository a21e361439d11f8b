#include "platform/speech/sphinx_recognizer.hpp"

#include <pocketsphinx.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>

#include "platform/engine/engine.hpp"

// sphinxbase 5prealpha keeps part of what its JSGF parser allocates for a grammar; the leak
// checker of a sanitized build is told so here, for every program that links the recognizer.
#if defined(__SANITIZE_ADDRESS__)
#define DOLVIK_SPEECH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOLVIK_SPEECH_ASAN 1
#endif
#endif
#ifdef DOLVIK_SPEECH_ASAN
extern "C" const char* __lsan_default_suppressions() { return "leak:libsphinxbase.so\n"; }
#endif

namespace dolvik::speech {

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path acousticModel(const SphinxOptions& o) { return o.modelRoot / o.modelLanguage / o.modelLanguage; }
std::filesystem::path pronouncing(const SphinxOptions& o) {
  return o.modelRoot / o.modelLanguage / ("cmudict-" + o.modelLanguage + ".dict");
}

// French command words said on the English model: as close as its phones come. "RA" is the
// French letters of augmented reality; the dictionary's word "ra" would be heard at the end
// of every "caméra".
void addFrenchCommandWords(Lexicon& lexicon) {
  lexicon.replace("ra", {"EH R AA", "AA R EY"});
  lexicon.add("realite", "R EY AA L IY T EY");
  lexicon.add("augmentee", "OW G M AA N T EY");
  lexicon.add("augmentee", "AO G M AH N T EY");
}

std::filesystem::path freshWorkDir() {
  static std::atomic<int> counter{0};
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("dolvik-speech-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

// ---------------------------------------------------------------- the decoder

bool SphinxDecoder::modelInstalled(const SphinxOptions& options) {
  std::error_code ec;
  return std::filesystem::exists(acousticModel(options) / "mdef", ec) &&
         std::filesystem::exists(pronouncing(options), ec);
}

std::unique_ptr<SphinxDecoder> SphinxDecoder::create(const SphinxOptions& options, std::string& error) {
  if (!modelInstalled(options)) {
    error = "no acoustic model under " + (options.modelRoot / options.modelLanguage).string();
    return nullptr;
  }
  Lexicon lexicon;
  if (!lexicon.load(pronouncing(options))) {
    error = "cannot read " + pronouncing(options).string();
    return nullptr;
  }
  addFrenchCommandWords(lexicon);
  std::unique_ptr<SphinxDecoder> d(new SphinxDecoder());
  d->grammar_ = buildGrammar(options.vocabulary, lexicon);

  const std::filesystem::path dir = options.workDir.empty() ? freshWorkDir() : options.workDir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path dict = dir / "grammar.dict";
  {
    std::ofstream out(dict, std::ios::trunc);
    out << d->grammar_.dictionary;
    if (!out) {
      error = "cannot write " + dict.string();
      return nullptr;
    }
  }
  const std::string hmm = acousticModel(options).string(), dictPath = dict.string();
  d->config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dictPath.c_str(), "-logfn",
                           "/dev/null", "-dither", "yes", "-seed", "1", "-vad_threshold", "3.5", nullptr);
  if (!d->config_) {
    error = "pocketsphinx refused its configuration";
    return nullptr;
  }
  d->ps_ = ps_init(d->config_);
  if (!d->ps_) {
    error = "pocketsphinx could not load " + hmm;
    return nullptr;
  }
  if (ps_set_jsgf_string(d->ps_, "phrase", d->grammar_.jsgf.c_str()) != 0 || ps_set_search(d->ps_, "phrase") != 0) {
    error = "pocketsphinx refused the grammar";
    return nullptr;
  }
  std::filesystem::remove(dict, ec);
  if (options.workDir.empty()) std::filesystem::remove(dir, ec);
  return d;
}

SphinxDecoder::~SphinxDecoder() {
  if (ps_) {
    if (inUtterance_) ps_end_utt(ps_);
    ps_free(ps_);
  }
  if (config_) cmd_ln_free_r(config_);
}

void SphinxDecoder::begin() {
  speaking_ = false;
  if (inUtterance_) ps_end_utt(ps_);
  ps_start_utt(ps_);
  inUtterance_ = true;
}

bool SphinxDecoder::feed(const std::int16_t* samples, std::size_t count) {
  if (!inUtterance_) begin();
  if (count > 0) ps_process_raw(ps_, samples, count, FALSE, FALSE);
  const bool vad = ps_get_in_speech(ps_) != 0;
  // The detector adapts to a room slowly and takes a steady hiss for speech in the meantime:
  // speech begins only as loud as a voice near a microphone, and then lasts as long as the
  // detector hears it.
  if (!vad) {
    speaking_ = false;
  } else if (!speaking_ && count > 0) {
    double energy = 0;
    for (std::size_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    speaking_ = std::sqrt(energy / static_cast<double>(count)) >= kSpeechLevel;
  }
  return speaking_;
}

std::vector<std::string> SphinxDecoder::end(int maxResults) {
  std::vector<std::string> out;
  if (!inUtterance_) return out;
  ps_end_utt(ps_);
  inUtterance_ = false;
  auto keep = [&](const char* hyp) {
    if (!hyp || !*hyp || static_cast<int>(out.size()) >= maxResults) return;
    std::string h(hyp);
    if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(std::move(h));
  };
  std::int32_t score = 0;
  keep(ps_get_hyp(ps_, &score));
  // The lattice's other paths; n-best lists repeat a phrase through its fillers and alternate
  // pronunciations, so only distinct phrases count, and the list is cut after a while.
  if (ps_nbest_t* nbest = ps_nbest(ps_)) {
    for (int seen = 0; nbest && seen < 200 && static_cast<int>(out.size()) < maxResults; ++seen) {
      keep(ps_nbest_hyp(nbest, &score));
      nbest = ps_nbest_next(nbest);
    }
    if (nbest) ps_nbest_free(nbest);
  }
  return out;
}

// ---------------------------------------------------------------- the plug-in

SphinxSpeechRecognizer::SphinxSpeechRecognizer(Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)), installed_(SphinxDecoder::modelInstalled(options_.decoder)) {
  if (!options_.capture) options_.capture = makeSdlMicrophone;
}

SphinxSpeechRecognizer::~SphinxSpeechRecognizer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    cancel_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SphinxSpeechRecognizer::post(const char* message, std::string argument) {
  callbacks_.post(message, std::move(argument));
}

void SphinxSpeechRecognizer::create(const std::string& objectName) {
  callbacks_.bind(objectName);
  std::lock_guard lock(mutex_);
  if (state_ == State::Listening) cancel_ = true;
  // The grammar and the model load on the worker, ahead of the first request.
  if (installed_ && !worker_.joinable()) worker_ = std::thread([this] { run(); });
}

void SphinxSpeechRecognizer::startListening(int maxResults, const std::string& /*language*/) {
  // The only acoustic model there is decides the language: US English, with the French
  // command words in its phones.
  if (!callbacks_.bound()) return;
  if (!installed_) {
    post(kOnSpeechError, std::to_string(kSpeechErrorClient));
    return;
  }
  if (options_.permitted && !options_.permitted()) {
    post(kOnSpeechError, std::to_string(kSpeechErrorInsufficientPermissions));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Idle || requested_) {
      post(kOnSpeechError, "8");
      return;
    }
    requested_ = true;
    state_ = State::Listening;
    maxResults_ = std::max(1, maxResults);
    stop_ = cancel_ = false;
  }
  cv_.notify_all();
}

void SphinxSpeechRecognizer::stopListening() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Listening) stop_ = true;
}

void SphinxSpeechRecognizer::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (requested_) {
      // Not picked up yet: it never starts.
      requested_ = false;
      state_ = State::Idle;
    } else if (state_ != State::Idle) {
      cancel_ = true;
    }
  }
  cv_.notify_all();
}

void SphinxSpeechRecognizer::release() {
  callbacks_.unbind();
  cancel();
}

bool SphinxSpeechRecognizer::listening() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Listening;
}

double SphinxSpeechRecognizer::lastLatency() const {
  std::lock_guard lock(mutex_);
  return lastLatency_;
}

void SphinxSpeechRecognizer::run() {
  std::string error;
  decoder_ = SphinxDecoder::create(options_.decoder, error);
  for (;;) {
    int maxResults = 0;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return quit_ || requested_; });
      if (quit_) return;
      requested_ = false;
      maxResults = maxResults_;
      if (cancel_) {
        state_ = State::Idle;
        continue;
      }
    }
    if (!decoder_) {
      post(kOnSpeechError, std::to_string(kSpeechErrorClient));
    } else {
      listenOnce(maxResults);
    }
    std::lock_guard lock(mutex_);
    state_ = State::Idle;
  }
}

void SphinxSpeechRecognizer::listenOnce(int maxResults) {
  std::unique_ptr<AudioCapture> mic = options_.capture();
  std::string error;
  if (!mic || !mic->open(error)) {
    post(kOnSpeechError, "3");
    return;
  }
  decoder_->begin();
  post(kOnSpeechEvent, "-1");
  const Clock::time_point began = Clock::now();
  Clock::time_point speechBegan{};
  bool heard = false, inSpeech = false, ended = false;
  std::vector<std::int16_t> buffer;
  for (;;) {
    bool stop = false;
    {
      std::lock_guard lock(mutex_);
      if (cancel_) {
        mic->close();
        decoder_->end(0);
        return;
      }
      stop = stop_;
    }
    buffer.clear();
    const AudioCapture::Read got = mic->read(buffer, std::chrono::milliseconds(100));
    if (got == AudioCapture::Read::Lost) {
      mic->close();
      decoder_->end(0);
      post(kOnSpeechError, "3");
      return;
    }
    const bool now = decoder_->feed(buffer.data(), buffer.size());
    if (now && !heard) {
      heard = true;
      speechBegan = Clock::now();
      post(kOnSpeechEvent, "-2");
    }
    if (heard && inSpeech && !now) ended = true;
    inSpeech = now;
    if (heard && Clock::now() - speechBegan > options_.longestUtterance) ended = true;
    if (heard && (stop || got == AudioCapture::Read::Ended)) ended = true;
    if (ended) break;
    if (!heard && (stop || got == AudioCapture::Read::Ended || Clock::now() - began > options_.noSpeechTimeout)) {
      mic->close();
      decoder_->end(0);
      {
        std::lock_guard lock(mutex_);
        state_ = State::Deciding;
      }
      post(kOnSpeechError, "6");
      return;
    }
  }
  mic->close();
  {
    std::lock_guard lock(mutex_);
    state_ = State::Deciding;
  }
  post(kOnSpeechEvent, "-3");
  const Clock::time_point endOfSpeech = Clock::now();
  const std::vector<std::string> phrases = decoder_->end(maxResults);
  {
    std::lock_guard lock(mutex_);
    lastLatency_ = std::chrono::duration<double>(Clock::now() - endOfSpeech).count();
    if (cancel_) return;
  }
  if (phrases.empty()) {
    post(kOnSpeechError, "7");
  } else {
    post(kOnSpeechResults, joinSpeechAlternatives(phrases));
  }
}

}  // namespace dolvik::speech
