/*
 * Loads sound files as clips, tracks how far each AudioSource has played, and drives the frame
 * step for sounds and animations. Loading reads only the head of a file: a WAV header yields a
 * length, while Ogg and MP3 files are merely recognised and keep an unknown length. Components add
 * themselves to Audio's lists in onEnable and leave in onDisable. Audio::update then walks copies
 * of those lists once a frame and calls advance on whatever is still alive and enabled. No samples
 * are decoded or mixed here; playback is a clock with playing and paused flags.
 */
#include "platform/media/audio.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/assets/asset_database.hpp"
#include "platform/core/ref_list.hpp"
#include "platform/engine/engine.hpp"
#include "platform/media/animation.hpp"
#include "platform/media/movie_player.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

namespace fs = std::filesystem;

void AudioClip::reflect(TypeBuilder<AudioClip>& t) {
  t.readOnly("length", &AudioClip::length)
      .readOnly("channels", &AudioClip::channels)
      .readOnly("frequency", &AudioClip::frequency)
      .readOnly("samples", &AudioClip::samples);
}

// ---------------------------------------------------------------- sound files

namespace {

// Everything up to the sample data fits in this in any sane WAV file; what lies beyond is
// only measured, never read.
constexpr std::size_t kWavHeaderBytes = 64 * 1024;

// Builds the value byte by byte, so neither the host's byte order nor alignment matters: 44 AC 00
// 00 gives 44100. The casts come before the shifts because a top byte of 0x80 or more would not
// fit a signed int.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8));
}

// Reads four bytes without a bounds check; callers make sure they are there.
bool tagIs(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Returns at most `limit` bytes, but reports the size of the whole file, which the WAV parser
// needs to measure sample data it never sees. An empty file gives an empty result, which the
// signature checks in loadAudioClipFile reject.
std::vector<std::uint8_t> readHead(const fs::path& file, std::size_t limit, std::uint64_t& fileSize) {
  std::error_code ec;
  fileSize = fs::file_size(file, ec);
  if (ec) throw ValueError("cannot read " + file.string());
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ValueError("cannot read " + file.string());
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, limit)));
  // A read that comes up short, say because the file shrank after it was measured, fails here too.
  if (!in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) {
    throw ValueError("cannot read " + file.string());
  }
  return head;
}

constexpr std::uint16_t kWavPcm = 1;
constexpr std::uint16_t kWavFloat = 3;
constexpr std::uint16_t kWavExtensible = 0xFFFE;

}  // namespace

// `bytes` is the start of the file and `fileSize` its full length. Walks the chunks until both the
// format and the data chunk are found, in either order, as long as their headers lie within
// `bytes`.
std::shared_ptr<AudioClip> parseWavHeader(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                                          const std::string& what) {
  if (bytes.size() < 12 || !tagIs(bytes.data(), "RIFF") || !tagIs(bytes.data() + 8, "WAVE")) {
    throw ValueError(what + ": not a WAV file");
  }
  bool haveFormat = false;
  std::uint16_t format = 0, channels = 0, blockAlign = 0;
  std::uint32_t rate = 0, byteRate = 0;
  std::optional<std::uint64_t> dataBytes;

  // 64 bits wide, so adding a 32-bit chunk size cannot wrap round and send the walk backwards.
  std::uint64_t pos = 12;
  while (pos + 8 <= bytes.size() && !(haveFormat && dataBytes)) {
    const std::uint8_t* chunk = bytes.data() + pos;
    const std::uint64_t size = le32(chunk + 4);
    const std::uint64_t body = pos + 8;
    if (tagIs(chunk, "fmt ")) {
      // The fields read below take 14 bytes; a chunk that declares fewer than 16, or is cut off by
      // the end of `bytes`, is refused before they are touched.
      if (size < 16 || body + 16 > bytes.size()) throw ValueError(what + ": damaged WAV format chunk");
      const std::uint8_t* f = bytes.data() + body;
      format = le16(f);
      channels = le16(f + 2);
      rate = le32(f + 4);
      byteRate = le32(f + 8);
      blockAlign = le16(f + 12);
      haveFormat = true;
    } else if (tagIs(chunk, "data")) {
      // A file cut short, or written as a stream with an open-ended size, has only what is there.
      dataBytes = std::min(size, fileSize > body ? fileSize - body : 0);
    }
    // A chunk of 5 bytes is followed by one pad byte, so the next header starts 6 bytes after the
    // body. Missing that byte would misread every later chunk.
    pos = body + size + (size & 1);  // chunks are padded to an even size
  }
  if (!haveFormat) throw ValueError(what + ": WAV file without a format chunk");
  if (!dataBytes) throw ValueError(what + ": WAV file without sample data");
  // Both are checked before the divisions by rate below.
  if (channels == 0 || rate == 0) throw ValueError(what + ": WAV file with no channels or no sample rate");

  auto clip = std::make_shared<AudioClip>();
  clip->channels = channels;
  // frequency is an int, so a rate above its range is capped rather than turning negative. The
  // length below still uses the rate as read.
  clip->frequency = static_cast<int>(std::min<std::uint32_t>(rate, 0x7fffffff));
  // In these formats blockAlign is the size of one sample for all channels together, so samples
  // counts per channel: 176400 bytes of 16-bit stereo are 44100 samples, one second at 44100 Hz. A
  // partial block at the end is not counted.
  if ((format == kWavPcm || format == kWavFloat || format == kWavExtensible) && blockAlign > 0) {
    clip->samples = static_cast<std::int64_t>(*dataBytes / blockAlign);
    clip->length = static_cast<float>(static_cast<double>(clip->samples) / rate);
  } else if (byteRate > 0) {
    // Compressed: the average byte rate is all the header says.
    clip->length = static_cast<float>(static_cast<double>(*dataBytes) / byteRate);
    // Worked back from the estimated length: 8000 bytes at 4000 bytes a second last 2 seconds,
    // which at 22050 Hz makes 44100 samples.
    clip->samples = static_cast<std::int64_t>(std::llround(static_cast<double>(clip->length) * rate));
  }
  return clip;
}

// The extension, in any letter case, chooses the check, and the content must then match it. A
// mismatch or an unlisted extension throws ValueError.
std::shared_ptr<AudioClip> loadAudioClipFile(const fs::path& file) {
  const std::string what = file.string();
  std::string ext = file.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold in non-ASCII names.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::uint64_t size = 0;
  const std::vector<std::uint8_t> head = readHead(file, kWavHeaderBytes, size);
  if (ext == ".wav") {
    auto clip = parseWavHeader(head, size, what);
    clip->file = file;
    return clip;
  }
  if (ext == ".ogg") {
    if (head.size() < 4 || !tagIs(head.data(), "OggS")) throw ValueError(what + ": not an Ogg file");
  } else if (ext == ".mp3") {
    const bool id3 = head.size() >= 3 && std::memcmp(head.data(), "ID3", 3) == 0;
    // Without an ID3 tag, an MP3 starts with a frame header whose first 11 bits are set: FF FB
    // passes, FF 1B does not.
    const bool frame = head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    if (!id3 && !frame) throw ValueError(what + ": not an MP3 file");
  } else {
    throw ValueError(what + ": not a sound file this app plays");
  }
  auto clip = std::make_shared<AudioClip>();  // length unknown until decoded
  clip->file = file;
  return clip;
}

// ---------------------------------------------------------------- AudioSource

void AudioSource::setClip(std::shared_ptr<AudioClip> c) {
  // Assigning the same clip again leaves playback running. A different one stops first, so the old
  // position is not carried over to it.
  if (c == clip_) return;
  stop();
  clip_ = std::move(c);
}

// NaN needs its own test because clamp would let it through.
void AudioSource::setVolume(float v) { volume_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

void AudioSource::setTime(float t) {
  if (std::isnan(t) || t < 0) t = 0;
  // With no clip or an unknown length there is no upper limit.
  if (clip_ && clip_->length > 0) t = std::min(t, clip_->length);
  time_ = t;
}

void AudioSource::play() {
  // Rewinds even when already playing or paused, so a start position has to be set after this
  // call; unPause is what resumes.
  time_ = 0;
  paused_ = false;
  playing_ = clip_ != nullptr;
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioSource::pause() {
  // Pausing a stopped source does nothing, so a later unPause cannot start it. time_ is kept for
  // resuming.
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void AudioSource::unPause() {
  if (!paused_) return;
  paused_ = false;
  playing_ = clip_ != nullptr;
}

void AudioSource::advance(float dt) {
  if (!playing_ || !clip_) return;
  time_ += std::max(0.0f, dt);
  const float length = clip_->length;
  if (length <= 0 || time_ < length) return;  // an unknown length plays until stopped
  if (loop) {
    // Carries the overshoot into the next round: 2.1 seconds into a 2-second clip becomes 0.1.
    time_ = std::fmod(time_, length);
  } else {
    stop();
  }
}

void AudioSource::onEnable() {
  engine().audio().addSource(*this);
  // Runs at every enable, not just the first, and starts from 0.
  if (playOnAwake && clip_) play();
}

void AudioSource::onDisable() {
  // Leaves Audio's list, then forgets the position, so a disabled source cannot be resumed with
  // unPause.
  engine().audio().removeSource(*this);
  stop();
}

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
  t.property("clip", &AudioSource::clip, &AudioSource::setClip)
      .field("loop", &AudioSource::loop)
      .property("volume", &AudioSource::volume, &AudioSource::setVolume)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("mute", &AudioSource::mute)
      .property("isPlaying", &AudioSource::isPlaying)
      .property("time", &AudioSource::time, &AudioSource::setTime)
      .op("Play", &AudioSource::play)
      .op("Stop", &AudioSource::stop)
      .op("Pause", &AudioSource::pause)
      .op("UnPause", &AudioSource::unPause);
}

void AudioListener::onEnable() { engine().audio().addListener(*this); }
void AudioListener::onDisable() { engine().audio().removeListener(*this); }

// ---------------------------------------------------------------- Audio

Audio::Audio(Engine& engine) : engine_(engine) {
  // Errors thrown by the loader are not caught here; they pass to whoever asked for the asset.
  engine.assets().registerKind<AudioClip>({".wav", ".ogg", ".mp3"}, [](const fs::path& file, Engine&) {
    return std::static_pointer_cast<Asset>(loadAudioClipFile(file));
  });
  // The headless player is only a fallback. One provided before Audio is constructed stays in
  // place.
  if (!engine.services().find<MoviePlayer>())
    engine.services().provide<MoviePlayer>(std::make_shared<HeadlessMoviePlayer>());
}

Audio::~Audio() = default;

void Audio::update() {
  const float unscaled = engine_.time().unscaledDeltaTime();
  const float scaled = engine_.time().deltaTime();
  // `paused` holds back the sources alone; animators and animations keep advancing. Sources keep
  // their own playing flag and go on from the same position afterwards.
  if (!paused) {
    sourceScratch_.assign(sources_.begin(), sources_.end());
    for (const auto& r : sourceScratch_) {
      if (AudioSource* s = r.get(); s && s->isActiveAndEnabled()) s->advance(unscaled);
    }
  }
  // Walks a copy because event handlers run inside advance and may enable, disable or destroy
  // components, which changes animators_. An animator added meanwhile waits for the next frame.
  // The test inside the loop catches those destroyed or disabled earlier in the same pass.
  animatorScratch_.assign(animators_.begin(), animators_.end());
  for (const auto& r : animatorScratch_) {
    if (Animator* a = r.get(); a && a->isActiveAndEnabled()) a->advance(scaled);
  }
  animationScratch_.assign(animations_.begin(), animations_.end());
  for (const auto& r : animationScratch_) {
    if (Animation* a = r.get(); a && a->isActiveAndEnabled()) a->advance(scaled);
  }
}

void Audio::addSource(AudioSource& s) { addUnique(sources_, s); }
void Audio::removeSource(AudioSource& s) { removeAndPrune(sources_, s); }

// The pointers do not own the sources, so fetch a new list instead of keeping this one while
// components may be destroyed.
std::vector<AudioSource*> Audio::sources() const {
  std::vector<AudioSource*> out;
  for (const auto& r : sources_) {
    if (AudioSource* s = r.get(); s && s->isActiveAndEnabled()) out.push_back(s);
  }
  return out;
}

void Audio::addListener(AudioListener& l) { addUnique(listeners_, l); }
void Audio::removeListener(AudioListener& l) { removeAndPrune(listeners_, l); }

// With several listeners enabled, the first in the list wins; the result is null when none is.
AudioListener* Audio::listener() const {
  for (const auto& r : listeners_) {
    if (AudioListener* l = r.get(); l && l->isActiveAndEnabled()) return l;
  }
  return nullptr;
}

void Audio::addAnimator(Animator& a) { addUnique(animators_, a); }
void Audio::removeAnimator(Animator& a) { removeAndPrune(animators_, a); }
void Audio::addAnimation(Animation& a) { addUnique(animations_, a); }
void Audio::removeAnimation(Animation& a) { removeAndPrune(animations_, a); }

}  // namespace dolvik
