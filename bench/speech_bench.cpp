// The desktop recognizer's latency: from the end of speech to the results, on speech made with
// espeak-ng, beside the length of the speech itself (real time). The detector decides that
// speech has ended some silence after the last word (its hangover, audio time, reported as
// hangover_s); what is measured is the computing that follows (the search's end and its
// alternatives), and the streaming decode's real-time factor (rtf: computing time over audio
// time; under 1 keeps up with a microphone).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/speech/sphinx_recognizer.hpp"
#include "speech/spoken.hpp"
#include "support/test_app.hpp"

namespace {

using namespace dolvik;
using namespace dolvik::speech;
using Clock = std::chrono::steady_clock;

SphinxDecoder& decoder() {
  static std::unique_ptr<SphinxDecoder> d = [] {
    SphinxOptions o;
    o.vocabulary.commands = defaultCommands();
    o.vocabulary.brands = {"Dolvik", "Mirel", "Ovra", "Kesta"};
    o.vocabulary.models =
        catalogueShortNames(std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets/catalogue/Catalogue.json");
    std::string error;
    auto made = SphinxDecoder::create(o, error);
    if (!made) throw std::runtime_error(error);
    return made;
  }();
  return *d;
}

std::vector<std::int16_t> spokenSamples(const char* phrase) {
  static test::TempDir dir;
  const auto file = dir.path() / (std::string(phrase) + ".wav");
  if (!test::speak(phrase, file)) throw std::runtime_error("espeak-ng failed");
  Wav wav;
  std::string error;
  if (!readWav(file, wav, error)) throw std::runtime_error(error);
  // A second of silence after the words, as a microphone hears the room afterwards.
  wav.samples.resize(wav.samples.size() + kSampleRate, 0);
  return wav.samples;
}

void BM_RecognitionLatency(benchmark::State& state, const char* phrase) {
  const std::vector<std::int16_t> samples = spokenSamples(phrase);
  constexpr std::size_t kChunk = kSampleRate / 100;  // 10 ms, as the microphone delivers
  double audio = 0, hangover = 0, streaming = 0;
  std::size_t results = 0;
  for (auto _ : state) {
    SphinxDecoder& d = decoder();
    d.begin();
    bool heard = false;
    std::size_t lastLoud = 0, at = 0;
    const Clock::time_point began = Clock::now();
    for (; at + kChunk <= samples.size(); at += kChunk) {
      double energy = 0;
      for (std::size_t i = at; i < at + kChunk; ++i) energy += double(samples[i]) * samples[i];
      if (std::sqrt(energy / kChunk) > 300) lastLoud = at + kChunk;
      const bool speech = d.feed(samples.data() + at, kChunk);
      if (speech) heard = true;
      if (heard && !speech) break;
    }
    const Clock::time_point endOfSpeech = Clock::now();
    const std::vector<std::string> got = d.end(5);
    const Clock::time_point done = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(done - endOfSpeech).count());
    results = got.size();
    audio = double(at) / kSampleRate;
    hangover = double(at - lastLoud) / kSampleRate;
    streaming = std::chrono::duration<double>(done - began).count();
    benchmark::DoNotOptimize(got);
  }
  state.counters["speech_s"] = audio;
  state.counters["hangover_s"] = hangover;
  state.counters["rtf"] = streaming / audio;
  state.counters["alternatives"] = double(results);
}

BENCHMARK_CAPTURE(BM_RecognitionLatency, command, "camera")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecognitionLatency, model, "Bjorn twelve")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecognitionLatency, brand_and_model, "Kesta Nova nine")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
