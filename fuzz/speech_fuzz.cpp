// The speech services' readers: WAV files (the microphone file of the settings, the kept
// recording), the speech-to-text service's JSON reply, and the pronunciation of any word a
// catalogue may hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/speech.hpp"
#include "platform/speech/audio.hpp"
#include "platform/speech/vocabulary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  dolvik::speech::Wav wav;
  std::string error;
  if (dolvik::speech::parseWav(bytes, wav, error) && wav.samples.size() > 1u << 26) __builtin_trap();
  (void)dolvik::parseTranscriptionResults(bytes);
  (void)dolvik::splitSpeechAlternatives(bytes);
  if (size < 256) {
    dolvik::speech::Lexicon lexicon;
    lexicon.add("ra", "R AA");
    (void)dolvik::speech::pronounce(lexicon, bytes);
    dolvik::speech::Vocabulary v;
    v.models = {std::string(bytes)};
    (void)dolvik::speech::buildGrammar(v, lexicon);
  }
  return 0;
}
