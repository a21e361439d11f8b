/*
 * Turns WAV files into float samples and plays the app's audio sources through an SDL device.
 * AudioOutput::sync compares the sources with what it saw last time, gets each clip's samples from
 * pcmOf, which decodes on a background thread, and hands the complete list of voices to the Mixer.
 * SDL's audio thread pulls sound from that Mixer through the fill callback. The Mixer's mutex
 * guards the playing list the two threads share; files_, tracks_ and reported_ have no lock, so
 * calls to sync must not overlap.
 */
#include "host/audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "platform/media/audio.hpp"

namespace dolvik::host {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

}  // namespace

Pcm decodeWav(std::span<const std::uint8_t> b, const std::string& what) {
  auto fail = [&what](const std::string& why) { return std::runtime_error(what + ": " + why); };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    throw fail("not a WAV file");
  }
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::span<const std::uint8_t> data;
  bool haveFormat = false, haveData = false;
  // The condition leaves room for a chunk's 8-byte header, so b.size() - body below cannot wrap
  // around.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = le32(b.data() + at + 4);
    const std::size_t body = at + 8;
    // A data chunk cut short by the end of the file plays what there is.
    const std::size_t available = std::min<std::size_t>(size, b.size() - body);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (available < 16) throw fail("a format chunk too short");
      format = le16(b.data() + body);
      channels = le16(b.data() + body + 2);
      rate = le32(b.data() + body + 4);
      bits = le16(b.data() + body + 14);
      // The extensible form keeps the real encoding in the first two bytes of its sub-format
      // field, 24 bytes into the chunk; a chunk too short for it keeps 0xFFFE and is refused
      // below.
      if (format == kExtensible && available >= 26) format = le16(b.data() + body + 24);
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      data = b.subspan(body, available);
      haveData = true;
    }
    // A 5-byte chunk moves on by 6. Even an empty chunk moves past its header, so the loop ends.
    at = body + available + (available & 1);  // chunks are padded to an even length
  }
  if (!haveFormat || !haveData) throw fail("no format or no data chunk");
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) throw fail("an unplayable channel count or rate");
  const bool pcm = format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == kFloat && bits == 32;
  if (!pcm && !flt) throw fail("an encoding other than PCM or float (format " + std::to_string(format) + ")");
  const std::size_t bytesPer = bits / 8u;
  // Rounds down to whole frames: 11 bytes of 16-bit stereo give 5 samples, then 2 frames, so 4
  // samples are kept.
  const std::size_t count = data.size() / bytesPer / channels * channels;
  Pcm out;
  out.channels = channels;
  out.rate = static_cast<int>(rate);
  out.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = data.data() + i * bytesPer;
    float v = 0;
    if (flt) {
      std::uint32_t u = le32(p);
      std::memcpy(&v, &u, 4);
      // NaN would pass through the clamp below and spoil the whole mix, so a sample that is not
      // finite becomes silence.
      if (!std::isfinite(v)) v = 0;
    } else if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about 0.992.
      v = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    } else if (bits == 16) {
      v = static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
    } else if (bits == 24) {
      // The three bytes go to the top of the word so that the shift back down extends the sign: FF
      // FF FF becomes 0xFFFFFF00, then -1.
      const auto s =
          static_cast<std::int32_t>(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24) >>
          8;
      v = static_cast<float>(s) / 8388608.0f;
    } else {
      v = static_cast<float>(static_cast<std::int32_t>(le32(p))) / 2147483648.0f;
    }
    out.samples[i] = std::clamp(v, -1.0f, 1.0f);
  }
  return out;
}

// ---------------------------------------------------------------- Mixer

void Mixer::set(const std::vector<Voice>& voices) {
  std::lock_guard lock(mutex_);
  std::vector<Playing> next;
  next.reserve(voices.size());
  for (const Voice& v : voices) {
    // An empty clip must stay out, since mix computes frames() - 1.
    if (!v.pcm || v.pcm->frames() == 0) continue;
    auto it = std::find_if(playing_.begin(), playing_.end(), [&v](const Playing& p) {
      return p.voice.key == v.key && p.voice.start == v.start && p.voice.pcm == v.pcm;
    });
    Playing p;
    if (it != playing_.end()) {
      p = *it;
      p.voice.volume = v.volume;
      p.voice.loop = v.loop;
    } else {
      p.voice = v;
      p.position = std::max(0.0, v.offset) * v.pcm->rate;
      if (p.position >= static_cast<double>(v.pcm->frames())) {
        p.position = v.loop ? std::fmod(p.position, static_cast<double>(v.pcm->frames())) : 0;
        // A one-shot voice that starts past its end stays listed but silent, so later calls match
        // it and do not start it again.
        p.ended = !v.loop;
      }
    }
    next.push_back(std::move(p));
  }
  playing_ = std::move(next);
}

void Mixer::mix(float* out, int frames) {
  std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
  std::lock_guard lock(mutex_);
  for (Playing& p : playing_) {
    if (p.ended) continue;
    const Pcm& pcm = *p.voice.pcm;
    // Clip frames per output frame: a 24000 Hz clip on a 48000 Hz output steps by 0.5, so each
    // frame is heard twice.
    const double step = static_cast<double>(pcm.rate) / rate_;
    const auto length = static_cast<double>(pcm.frames());
    const std::size_t ch = static_cast<std::size_t>(pcm.channels);
    for (int i = 0; i < frames; ++i) {
      if (p.position >= length) {
        if (!p.voice.loop) {
          p.ended = true;
          break;
        }
        // Keeps the fraction past the end, so a loop does not drift: 100.5 in a 100-frame clip
        // continues at 0.5.
        p.position = std::fmod(p.position, length);
      }
      // Nearest frame: the clips are short effects and speech, not music to be resampled finely.
      const std::size_t f = std::min(static_cast<std::size_t>(p.position), pcm.frames() - 1);
      const float left = pcm.samples[f * ch];
      const float right = ch > 1 ? pcm.samples[f * ch + 1] : left;
      out[2 * i] += left * p.voice.volume;
      out[2 * i + 1] += right * p.voice.volume;
      p.position += step;
    }
  }
  // Voices add up freely and are limited only here, once all are in.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::size_t Mixer::playing() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(playing_.begin(), playing_.end(), [](const Playing& p) { return !p.ended; }));
}

// ---------------------------------------------------------------- the device

namespace {

void SDLCALL fill(void* user, Uint8* stream, int bytes) {
  static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // With device 0 the destructor neither closes nor quits anything, so the failure path below must
  // quit the subsystem itself.
  auto out = std::unique_ptr<AudioOutput>(new AudioOutput(0, 48000));
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fill;
  want.userdata = &out->mixer_;
  SDL_AudioSpec have{};
  // The last 0 allows no change of format, so SDL converts if needed and the mixer can rely on
  // 48000 Hz stereo float.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  out->device_ = dev;
  SDL_PauseAudioDevice(dev, 0);
  return out;
}

AudioOutput::AudioOutput(std::uint32_t device, int rate) : device_(device), rate_(rate), mixer_(rate) {}

AudioOutput::~AudioOutput() {
  // The device closes first, because its callback uses mixer_ until then.
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  for (auto& [file, f] : files_) f.wait();
}

std::string AudioOutput::description() const {
  const char* driver = SDL_GetCurrentAudioDriver();
  return std::string(driver ? driver : "audio") + " at " + std::to_string(rate_) + " Hz";
}

// Never blocks: null means still loading or failed. Each file is read once, and every later call
// returns the same pointer, which Mixer::set needs to recognise a voice.
std::shared_ptr<const Pcm> AudioOutput::pcmOf(const std::filesystem::path& file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    auto read = std::async(std::launch::async, [file]() -> std::shared_ptr<const Pcm> {
      std::ifstream in(file, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return std::make_shared<const Pcm>(decodeWav(bytes, file.string()));
    });
    it = files_.emplace(file, read.share()).first;
  }
  if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
  try {
    // An exception from decodeWav is kept in the future and thrown again at each call, hence the
    // reported_ check.
    return it->second.get();
  } catch (const std::exception& e) {
    if (std::find(reported_.begin(), reported_.end(), file.string()) == reported_.end()) {
      reported_.push_back(file.string());
      std::cerr << "dolvik: sound: " << e.what() << "\n";
    }
    return nullptr;
  }
}

void AudioOutput::sync(const Audio& audio) {
  std::vector<Mixer::Voice> voices;
  std::map<const AudioSource*, Track> seen;
  for (const AudioSource* s : audio.sources()) {
    Track t;
    if (auto it = tracks_.find(s); it != tracks_.end()) t = it->second;
    // A pause counts as not playing, so resuming takes a new start number and picks up from the
    // source's time.
    const bool playing = s->isPlaying() && !s->isPaused();
    // Played again, or sent back in the clip: the sound starts again where the app says.
    if (playing && (!t.wasPlaying || s->time() + 0.05f < t.lastTime)) t.start = nextStart_++;
    t.wasPlaying = playing;
    t.lastTime = s->time();
    seen[s] = t;
    // The track is already stored, so a muted source keeps its start number; once unmuted it joins
    // at its current time.
    if (!playing || s->mute || audio.paused || !s->clip() || s->clip()->file.empty()) continue;
    const std::filesystem::path& file = s->clip()->file;
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".wav") {
      if (std::find(reported_.begin(), reported_.end(), file.string()) == reported_.end()) {
        reported_.push_back(file.string());
        std::cerr << "dolvik: sound: " << file.string() << " is not a WAV file; it stays silent\n";
      }
      continue;
    }
    std::shared_ptr<const Pcm> pcm = pcmOf(file);
    if (!pcm) continue;
    Mixer::Voice v;
    v.key = s;
    v.start = t.start;
    v.pcm = std::move(pcm);
    v.offset = s->time();
    v.volume = std::clamp(s->volume() * audio.volume, 0.0f, 1.0f);
    v.loop = s->loop;
    voices.push_back(std::move(v));
  }
  // Sources no longer listed lose their track here, so none is kept for a source that has gone.
  tracks_ = std::move(seen);
  mixer_.set(voices);
}

}  // namespace dolvik::host
