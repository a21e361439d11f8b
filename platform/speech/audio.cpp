/*
 * Brings speech in as 16 kHz mono 16-bit samples, from a live device or a WAV file behind one
 * capture interface, and sends samples out to a WAV file or the sound output. A capture is opened,
 * read repeatedly and closed. The microphone's samples are gathered by an SDL callback into a
 * buffer under a mutex, which the reading thread drains. WAV input is parsed, averaged to mono and
 * resampled before a capture hands it on, so both kinds of capture yield the same format.
 */
#include "platform/speech/audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace dolvik::speech {

namespace {

// The top byte is widened to unsigned first: as an int, a byte of 0x80 or more shifted by 24 would
// run into the sign bit.
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Shifts instead of copying memory, so the low byte comes first on any host: 36 is written as the
// bytes 24 00 00 00 in hex.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// Linear interpolation is enough for speech going to a 16 kHz recognizer.
std::vector<std::int16_t> resample(const std::vector<std::int16_t>& in, int from, int to) {
  // Empty input has to leave here, because the clamping below computes in.size() - 1.
  if (from == to || in.empty()) return in;
  const std::size_t n = static_cast<std::size_t>(static_cast<double>(in.size()) * to / from);
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The output index is mapped back to a position in the input. From 8000 to 16000 Hz, {0, 100,
    // 200} gives six samples: i = 1 falls at 0.5 and becomes 50, while i = 5 falls at 2.5, where
    // both neighbours clamp to the last sample and give 200.
    const double at = static_cast<double>(i) * from / to;
    const auto k = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(k);
    const double a = in[std::min(k, in.size() - 1)], b = in[std::min(k + 1, in.size() - 1)];
    out[i] = static_cast<std::int16_t>(a + (b - a) * f);
  }
  return out;
}

// SDL counts the starts of its audio subsystem: each user starts it and stops it again, and it
// runs while anyone needs it (the host's sound output too).
bool startSdlAudio(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio: ") + SDL_GetError();
    return false;
  }
  return true;
}

void stopSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// Two threads meet here: SDL's audio thread enters through arrived, the owner's through read. The
// buffer and lastData_ are shared under mutex_ once the device runs.
class SdlMicrophone : public AudioCapture {
 public:
  ~SdlMicrophone() override { close(); }

  bool open(std::string& error) override {
    if (!startSdlAudio(error)) return false;
    // Noted before the checks that can still fail, so that close gives back the audio start after
    // a failed open too.
    started_ = true;
    if (SDL_GetNumAudioDevices(1) <= 0) {
      error = "no microphone";
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    // SDL counts in bytes, arrived in samples: 2048 bytes are 1024 samples, or 64 ms at 16 kHz.
    want.callback = [](void* self, Uint8* data, int len) {
      static_cast<SdlMicrophone*>(self)->arrived(reinterpret_cast<const std::int16_t*>(data),
                                                 static_cast<std::size_t>(len) / sizeof(std::int16_t));
    };
    want.userdata = this;
    SDL_AudioSpec got{};
    // The final 0 allows no change of format, so SDL converts whatever the hardware delivers to
    // the 16 kHz mono asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &got, 0);
    if (device_ == 0) {
      error = std::string("cannot open the microphone: ") + SDL_GetError();
      return false;
    }
    // SDL opens a device paused. The clock is set before it is let run, otherwise the first read
    // could measure its two seconds from a stale time and report the device lost.
    lastData_ = std::chrono::steady_clock::now();
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  Read read(std::vector<std::int16_t>& out, std::chrono::milliseconds wait) override {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, wait, [this] { return !buffer_.empty(); });
    // Buffered samples go out before the device is looked at, so what was recorded just before an
    // unplugging still arrives, and Lost comes on a later read.
    if (!buffer_.empty()) {
      out.insert(out.end(), buffer_.begin(), buffer_.end());
      buffer_.clear();
      return Read::Samples;
    }
    // A device that was unplugged stops; one that stopped sending for this long is as good as
    // gone (SDL does not notice every way a device can go away).
    const bool stopped = device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    if (stopped || std::chrono::steady_clock::now() - lastData_ > std::chrono::seconds(2)) return Read::Lost;
    return Read::Samples;
  }

  // May be called repeatedly, and the destructor does so: the cleared fields keep SDL's start
  // count from being lowered twice. Closing the device waits for a running callback, so mutex_
  // must not be held here, as arrived needs it to finish.
  void close() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (started_) stopSdlAudio();
    started_ = false;
  }

 private:
  // Runs on SDL's audio thread, so it only copies and leaves. The lock is released before the
  // notification, so that the woken reader does not run straight into it.
  void arrived(const std::int16_t* data, std::size_t n) {
    {
      std::lock_guard lock(mutex_);
      buffer_.insert(buffer_.end(), data, data + n);
      lastData_ = std::chrono::steady_clock::now();
    }
    cv_.notify_one();
  }

  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::int16_t> buffer_;
  std::chrono::steady_clock::time_point lastData_;
};

// Loads the whole file in open and then deals it out by position, either paced by the clock or in
// fixed steps.
class WavCapture : public AudioCapture {
 public:
  WavCapture(std::filesystem::path file, bool realTime, std::chrono::milliseconds silence)
      : file_(std::move(file)), realTime_(realTime), silence_(silence) {}

  bool open(std::string& error) override {
    Wav wav;
    if (!readWav(file_, wav, error)) return false;
    samples_ = std::move(wav.samples);
    // The silence is simply zero samples at the end: 1500 ms adds 1500 * 16000 / 1000 = 24000 of
    // them.
    samples_.resize(samples_.size() + static_cast<std::size_t>(silence_.count()) * kSampleRate / 1000, 0);
    at_ = 0;
    started_ = std::chrono::steady_clock::now();
    return true;
  }

  Read read(std::vector<std::int16_t>& out, std::chrono::milliseconds wait) override {
    // Ended comes on the read after the one that gave the last samples, so no samples are lost
    // with it.
    if (at_ >= samples_.size()) return Read::Ended;
    std::size_t until = samples_.size();
    if (realTime_) {
      std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(50)));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      // The end is reckoned from the time since open, not from the last read, so a late reader
      // catches up: 0.5 s after opening, everything up to sample 8000 has been handed out. The
      // steady clock never runs back, so until cannot fall below at_.
      until = std::min(samples_.size(), static_cast<std::size_t>(seconds * kSampleRate));
    } else {
      until = std::min(samples_.size(), at_ + kSampleRate / 10);  // 100 ms a read
    }
    out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(at_),
               samples_.begin() + static_cast<std::ptrdiff_t>(until));
    at_ = until;
    return Read::Samples;
  }

  void close() override {}

 private:
  std::filesystem::path file_;
  bool realTime_;
  std::chrono::milliseconds silence_;
  std::vector<std::int16_t> samples_;
  std::size_t at_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

bool readWav(const std::filesystem::path& file, Wav& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!parseWav(data, out, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

// Walks the chunks after the 12-byte RIFF header, keeping the format fields and the place of the
// samples, and converts only once the walk is over. On failure out is left untouched.
bool parseWav(std::string_view data, Wav& out, std::string& error) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  if (data.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    error = "not a WAV file";
    return false;
  }
  int channels = 0, rate = 0, bits = 0, format = 0;
  const unsigned char* samples = nullptr;
  std::size_t bytes = 0;
  for (std::size_t at = 12; at + 8 <= data.size();) {
    const std::uint32_t size = le32(p + at + 4);
    const std::size_t body = at + 8;
    // A chunk may claim more than the file holds, as in a truncated recording; the samples that
    // are there are then used.
    const std::size_t avail = std::min<std::size_t>(size, data.size() - body);
    if (std::memcmp(p + at, "fmt ", 4) == 0 && avail >= 16) {
      format = le16(p + body);
      channels = le16(p + body + 2);
      // A rate beyond the range of int turns negative here and is refused by the range check
      // below.
      rate = static_cast<int>(le32(p + body + 4));
      bits = le16(p + body + 14);
    } else if (std::memcmp(p + at, "data", 4) == 0) {
      samples = p + body;
      bytes = avail;
    }
    // Chunks are padded to an even length, which their size does not count: a body of 5 bytes is
    // followed by one padding byte, so the next chunk starts 6 bytes on.
    at = body + size + (size & 1);
  }
  // 0xFFFE is the extensible header, which espeak-ng and sox write for plain PCM too.
  if ((format != 1 && format != 0xFFFE) || bits != 16 || channels < 1 || !samples) {
    error = "not 16-bit PCM";
    return false;
  }
  // Rates outside what sound cards record would make the resampled copy absurdly large.
  if (rate < 4000 || rate > 192000) {
    error = "sample rate " + std::to_string(rate) + " Hz";
    return false;
  }
  // Rounds down, so an incomplete last frame is dropped: 7 bytes of stereo make one frame of 4.
  const std::size_t frames = bytes / (2 * static_cast<std::size_t>(channels));
  std::vector<std::int16_t> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    // Summed as int, since two channels at 30000 and 20000 exceed 16 bits before the division
    // brings them to 25000.
    int sum = 0;
    for (int c = 0; c < channels; ++c) {
      sum += static_cast<std::int16_t>(
          le16(samples + 2 * (f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c))));
    }
    mono[f] = static_cast<std::int16_t>(sum / channels);
  }
  out.samples = resample(mono, rate, kSampleRate);
  out.rate = kSampleRate;
  return true;
}

bool writeWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int rate,
              std::string& error) {
  std::string out = "RIFF";
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  // The RIFF size leaves out its own 8 bytes of the 44-byte header. One second at 16 kHz is 32000
  // bytes of samples, so 32036 is written here.
  put32(out, 36 + bytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<std::uint32_t>(rate));
  // Bytes per second, then below it bytes per frame and bits per sample; all three follow from one
  // 16-bit channel and must change together.
  put32(out, static_cast<std::uint32_t>(rate) * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, bytes);
  for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  std::error_code ec;
  // The result is not looked at, because a folder that could not be made shows when the file in it
  // is opened.
  std::filesystem::create_directories(file.parent_path(), ec);
  // Written beside and renamed, so that a player never reads half a file.
  const std::filesystem::path part = file.string() + ".part";
  {
    // The inner scope closes the stream before the rename below.
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f) {
      error = "cannot write " + part.string();
      return false;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    error = "cannot write " + file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::unique_ptr<AudioCapture> makeSdlMicrophone() { return std::make_unique<SdlMicrophone>(); }

std::unique_ptr<AudioCapture> makeWavCapture(std::filesystem::path file, bool realTime,
                                             std::chrono::milliseconds trailingSilence) {
  return std::make_unique<WavCapture>(std::move(file), realTime, trailingSilence);
}

AudioPlayer makeSdlPlayer() {
  // One output device for the program, opened on first use and kept.
  struct Output {
    std::mutex m;
    SDL_AudioDeviceID device = 0;
    bool started = false;
    ~Output() {
      if (device != 0) SDL_CloseAudioDevice(device);
      if (started) stopSdlAudio();
    }
  };
  // Shared by every copy of the returned function, so the device stays open until the last copy is
  // gone. The destructor closes the device before it gives back the audio start.
  auto output = std::make_shared<Output>();
  return [output](const std::vector<std::int16_t>& samples, int rate, std::string& error) {
    std::lock_guard lock(output->m);
    if (!output->started && !startSdlAudio(error)) return false;
    output->started = true;
    if (output->device == 0) {
      SDL_AudioSpec want{};
      want.freq = rate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 1024;
      output->device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (output->device == 0) {
        error = std::string("no sound output: ") + SDL_GetError();
        return false;
      }
    }
    // A new sound replaces one still playing instead of waiting behind it.
    SDL_ClearQueuedAudio(output->device);
    // SDL copies the samples into its queue, so the caller's vector may go as soon as this
    // returns.
    SDL_QueueAudio(output->device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
    SDL_PauseAudioDevice(output->device, 0);
    return true;
  };
}

}  // namespace dolvik::speech
