// Sound clips and sources, animator and legacy animation timing with their events, and the
// full-screen movie service.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/asset_database.hpp"
#include "platform/media/animation.hpp"
#include "platform/media/audio.hpp"
#include "platform/media/movie_player.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/services.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// ---------------------------------------------------------------- WAV files

void put16(std::string& s, std::uint16_t v) {
  // Low byte first, as WAV files store numbers: 0x1234 becomes the bytes 34 12.
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds one chunk: a four-byte id, the body's size, then the body. `declared` puts another size
// in the header without changing the body, which is how the tests below make cut and open-ended
// files. The id needs at least four characters, since exactly four are read.
std::string chunk(const char* id, const std::string& body, std::optional<std::uint32_t> declared = std::nullopt) {
  std::string s(id, 4);
  put32(s, declared.value_or(static_cast<std::uint32_t>(body.size())));
  s += body;
  // Chunks start at even offsets, so an odd body gets a pad byte. The size written above doesn't
  // count it.
  if (body.size() % 2 == 1) s += '\0';
  return s;
}

// A `byteRate` of 0 means it is worked out as rate times bytes per sample frame. That fails for
// samples smaller than a byte: one channel of 4 bits gives 4 / 8 = 0, so the compressed case
// passes its own rate.
std::string fmtChunk(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     std::uint32_t byteRate = 0) {
  const auto align = static_cast<std::uint16_t>(channels * bits / 8);
  std::string b;
  put16(b, format);
  put16(b, channels);
  put32(b, rate);
  put32(b, byteRate ? byteRate : rate * align);
  put16(b, align);
  put16(b, bits);
  return chunk("fmt ", b);
}

// The size covers the four bytes of the form and the chunks, but not "RIFF" or the size field
// itself.
std::string riff(const std::string& chunks, const char* form = "WAVE") {
  std::string s = "RIFF";
  put32(s, static_cast<std::uint32_t>(4 + chunks.size()));
  s += std::string(form, 4);
  return s + chunks;
}

// The header takes 44 bytes: 12 for the RIFF part, 24 for the format chunk and 8 for the head of
// the data chunk. The cut files below rely on this layout, where the format body fills bytes 20 to
// 35.
std::string pcmWav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t dataBytes) {
  return riff(fmtChunk(1, channels, rate, bits) + chunk("data", std::string(dataBytes, '\0')));
}

// The bytes are passed as a view, so the string must live until the call returns. The whole file
// is given, so the view's size and the file size are equal.
std::shared_ptr<AudioClip> parse(const std::string& bytes) {
  return parseWavHeader({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, bytes.size(), "t.wav");
}

struct WavCase {
  const char* name;
  std::string bytes;
  float length;
  int channels;
  int frequency;
};

class MediaWav : public ::testing::TestWithParam<WavCase> {};

TEST_P(MediaWav, HeaderGivesTheLength) {
  auto clip = parse(GetParam().bytes);
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->length, GetParam().length);
  EXPECT_EQ(clip->channels, GetParam().channels);
  EXPECT_EQ(clip->frequency, GetParam().frequency);
}

// Length is data bytes over byte rate: 352800 / 176400 = 2 s for the stereo case and 8000 / 4000 =
// 2 s for the compressed one. "cutShort" declares 16000 bytes but holds 8000, and the bytes
// present count: 8000 / 16000 = 0.5 s. The open-ended size is likewise limited to what is there.
// In "oddChunkFirst" the three-byte body has a pad byte, and a reader that didn't skip it would
// look for the format chunk one byte early.
INSTANTIATE_TEST_SUITE_P(
    Media, MediaWav,
    ::testing::Values(
        WavCase{"pcmStereo", pcmWav(2, 44100, 16, 44100 * 4 * 2), 2.0f, 2, 44100},
        WavCase{"oddChunkFirst",
                riff(chunk("LIST", "abc") + fmtChunk(1, 1, 8000, 8) + chunk("data", std::string(4000, '\0'))), 0.5f, 1,
                8000},
        WavCase{"cutShort", riff(fmtChunk(1, 1, 8000, 16) + chunk("data", std::string(8000, '\0'), 16000)), 0.5f, 1,
                8000},
        WavCase{"streamedOpenEnded",
                riff(fmtChunk(1, 1, 8000, 16) + chunk("data", std::string(16000, '\0'), 0xFFFFFFFFu)), 1.0f, 1, 8000},
        WavCase{"compressedByByteRate", riff(fmtChunk(2, 1, 22050, 4, 4000) + chunk("data", std::string(8000, '\0'))),
                2.0f, 1, 22050},
        WavCase{"floatSamples", riff(fmtChunk(3, 1, 48000, 32) + chunk("data", std::string(48000 * 4 / 4, '\0'))),
                0.25f, 1, 48000}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MediaWavErrors, DamagedHeadersAreRejected) {
  const std::string good = pcmWav(1, 8000, 16, 1600);
  // Ten bytes end inside the form name, and 24 end four bytes into the format body. The huge size
  // guards the step to the next chunk: added to offset 20 in 32 bits, 0xFFFFFFF0 would wrap round
  // to 4 instead of passing the end.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"cutInRiff", good.substr(0, 10)},
      {"cutInFormat", good.substr(0, 24)},
      {"notRiff", "RIFX" + good.substr(4)},
      {"notWave", riff(fmtChunk(1, 1, 8000, 16) + chunk("data", "xx"), "AVI ")},
      {"noFormat", riff(chunk("data", std::string(100, '\0')))},
      {"noData", riff(fmtChunk(1, 1, 8000, 16))},
      {"noChannels", riff(fmtChunk(1, 0, 8000, 16) + chunk("data", "xx"))},
      {"noRate", riff(fmtChunk(1, 1, 0, 16) + chunk("data", "xx"))},
      {"shortFormat", riff(chunk("fmt ", std::string(8, '\x01')) + chunk("data", "xx"))},
      {"hugeChunkBeforeFormat", riff(chunk("junk", "", 0xFFFFFFF0u) + fmtChunk(1, 1, 8000, 16))},
  };
  for (const auto& [name, bytes] : cases) EXPECT_THROW(parse(bytes), ValueError) << name;
}

// ---------------------------------------------------------------- fixture

// Receives animation events.
class DoorEvents : public Component {
 public:
  int opened = 0;
  int started = 0;
  int ticks = 0;
  void onOpened() { ++opened; }
  void onStart() { ++started; }
  void onTick() { ++ticks; }
  // Changes the state while the animator is still delivering an event. It needs an Animator on the
  // same object, as the pointer isn't checked.
  void onSwitch() { getComponent<Animator>()->play("Open"); }
  static void reflect(TypeBuilder<DoorEvents>& t) {
    // These names are the messages that the events in the door model below carry. A message
    // reaches its handler by this name, not by the name of the C++ method.
    t.op("OnDoorOpened", &DoorEvents::onOpened)
        .op("OnStart", &DoorEvents::onStart)
        .op("OnTick", &DoorEvents::onTick)
        .op("OnSwitch", &DoorEvents::onSwitch);
  }
};

class MediaTest : public ::testing::Test {
 protected:
  MediaTest() {
    registerPlatformTypes(reg);
    registerComponent<DoorEvents>(reg, "MediaTestDoorEvents");
  }

  // The engine is made on first use, so a test or a derived fixture can first write its files and
  // the types are registered by then.
  Engine& engine() {
    if (!engine_) {
      EngineConfig cfg;
      cfg.assetsDir = dir.path();
      engine_ = std::make_unique<Engine>(reg, cfg);
    }
    return *engine_;
  }
  // Most tests step by 0.25 s, which is exact in binary, so sums such as 4 * 0.25 land exactly on
  // a clip's end or an event's time.
  void frames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine().frame(dt);
  }

  TypeRegistry reg;
  test::TempDir dir;
  // Declared last so that it is destroyed first, while the registry and the folder it was set up
  // with still exist.
  std::unique_ptr<Engine> engine_;
};

using MediaAudioClip = MediaTest;
using MediaAudioSource = MediaTest;
using MediaAnimator = MediaTest;
using MediaAnimation = MediaTest;
using MediaMovie = MediaTest;

// A clip made in memory, with no file behind it. A length of 0 stands for an unknown length.
std::shared_ptr<AudioClip> clipOf(const std::string& name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->length = length;
  return c;
}

// ---------------------------------------------------------------- clips

TEST_F(MediaAudioClip, LoadsFromEachSoundFormat) {
  // 16000 bytes at 16000 samples of two bytes per second give the 0.5 s expected below.
  dir.write("Sound/DoorOpen.wav", pcmWav(1, 16000, 16, 16000));
  dir.write("Sound/Music.ogg", "OggS" + std::string(60, '\x02'));
  dir.write("Sound/Click.mp3", "ID3" + std::string(60, '\0'));
  // An MP3 without a tag, starting straight with a frame header. The explicit length of 4 keeps
  // the zero byte, at which a plain C string would end.
  dir.write("Sound/Beep.mp3", std::string("\xFF\xFB\x90\x00", 4) + std::string(60, '\0'));
  // The extension alone isn't enough: this file and the next have contents that don't match theirs
  // and must be refused.
  dir.write("Sound/Fake.ogg", "RIFF not an ogg file at all");
  dir.write("Sound/Noise.mp3", std::string(60, 'x'));
  // Thirty bytes end inside the format chunk's body.
  dir.write("Sound/Cut.wav", pcmWav(1, 16000, 16, 16000).substr(0, 30));

  auto door = engine().assets().load<AudioClip>("Sound/DoorOpen");
  ASSERT_NE(door, nullptr);
  EXPECT_FLOAT_EQ(door->length, 0.5f);
  EXPECT_EQ(Value(std::static_pointer_cast<Asset>(door)).toText(), "DoorOpen");  // how scripts compare clips
  for (const char* unknownLength : {"Sound/Music", "Sound/Click", "Sound/Beep"}) {
    auto c = engine().assets().load<AudioClip>(unknownLength);
    ASSERT_NE(c, nullptr) << unknownLength;
    // These formats load without their length being worked out. A source playing such a clip has
    // no end to stop at, as "unknownLengthPlaysOn" shows.
    EXPECT_EQ(c->length, 0.0f) << unknownLength;
  }
  for (const char* bad : {"Sound/Fake", "Sound/Noise", "Sound/Cut"}) {
    EXPECT_THROW(engine().assets().load<AudioClip>(bad), ValueError) << bad;
  }
}

// ---------------------------------------------------------------- sources

struct PlaybackCase {
  const char* name;
  float clipLength;
  bool loop;
  float timeScale;
  // Frames of 0.25 s each.
  int frames;
  bool playing;
  // Expected position in seconds, which goes back to 0 when the clip ends.
  float time;
};

// MediaTest is already a gtest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class MediaPlayback : public MediaTest, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(MediaPlayback, AdvancesByUnscaledFrameTime) {
  const PlaybackCase& c = GetParam();
  auto* src = engine().createObject("Speaker")->addComponent<AudioSource>();
  src->setClip(clipOf("Hum", c.clipLength));
  src->loop = c.loop;
  engine().time().setTimeScale(c.timeScale);
  src->play();
  frames(c.frames, 0.25);
  EXPECT_EQ(src->isPlaying(), c.playing);
  EXPECT_NEAR(src->time(), c.time, 1e-5f);
  // The reflected field must agree with the C++ method.
  EXPECT_EQ(reg.get<AudioSource>().findField("isPlaying")->get(src).asBool(), c.playing);
}

// Four frames reach 1 s exactly, and that already counts as the end. Looping keeps the remainder:
// 1.25 s in a 1 s clip leaves 0.25, and 1.75 s in a 0.5 s clip leaves 0.25 after three wraps. With
// a time scale of 0 the clip still ends after four frames, as sound runs on unscaled time.
INSTANTIATE_TEST_SUITE_P(Media, MediaPlayback,
                         ::testing::Values(PlaybackCase{"beforeTheEnd", 1.0f, false, 1, 3, true, 0.75f},
                                           PlaybackCase{"stopsAtTheEnd", 1.0f, false, 1, 4, false, 0.0f},
                                           PlaybackCase{"staysStopped", 1.0f, false, 1, 9, false, 0.0f},
                                           PlaybackCase{"loopWraps", 1.0f, true, 1, 5, true, 0.25f},
                                           PlaybackCase{"loopWrapsMoreThanOnce", 0.5f, true, 1, 7, true, 0.25f},
                                           PlaybackCase{"unknownLengthPlaysOn", 0.0f, false, 1, 40, true, 10.0f},
                                           PlaybackCase{"ignoresTimeScale", 1.0f, false, 0, 4, false, 0.0f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MediaAudioSource, PlayPauseStopAndEnable) {
  SceneObject* obj = engine().createObject("Speaker");
  // Inactive while it is set up, so the clip is in place when activation triggers playOnAwake.
  obj->setActive(false);
  auto* src = obj->addComponent<AudioSource>();
  src->setClip(clipOf("Door", 2.0f));
  obj->setActive(true);  // playOnAwake
  EXPECT_TRUE(src->isPlaying());
  frames(2, 0.25);
  src->pause();
  // Time passes while paused, but the position must stay at the 0.5 s reached before.
  frames(2, 0.25);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_FLOAT_EQ(src->time(), 0.5f);
  src->unPause();
  frames(1, 0.25);
  EXPECT_FLOAT_EQ(src->time(), 0.75f);

  const TypeInfo& t = reg.get<AudioSource>();
  t.invoke(src, "Play", {});  // always from the start
  EXPECT_TRUE(src->isPlaying());
  EXPECT_FLOAT_EQ(src->time(), 0.0f);
  frames(1, 0.25);
  src->setClip(clipOf("Bell", 2.0f));  // another clip stops the old one
  EXPECT_FALSE(src->isPlaying());

  src->play();
  src->setEnabled(false);
  EXPECT_FALSE(src->isPlaying());
  // With playOnAwake on, enabling could start the clip anew. Turning it off shows that the
  // playback cut by disabling isn't resumed.
  src->playOnAwake = false;
  src->setEnabled(true);
  EXPECT_FALSE(src->isPlaying());

  src->setClip(nullptr);
  src->play();  // nothing to play
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(MediaAudioSource, VolumeIsClamped) {
  auto* src = engine().createObject("Speaker")->addComponent<AudioSource>();
  const FieldInfo* volume = reg.get<AudioSource>().findField("volume");
  // The expected values are exact in single precision too, so comparing them as doubles is sound
  // however the volume is stored.
  for (auto [in, out] : {std::pair{0.5, 0.5}, {1.5, 1.0}, {-2.0, 0.0}, {1.0, 1.0}}) {
    volume->set(src, Value(in));
    EXPECT_DOUBLE_EQ(volume->get(src).asNumber(), out) << in;
  }
}

// ---------------------------------------------------------------- animator

class MediaDoor : public MediaTest {
 protected:
  MediaDoor() {
    // "Open" lists its event at 0.5 before the one at 0, so the tests also cover events that
    // aren't in time order. The two events of "Slam" share one time, and there their listed order
    // matters.
    dir.write("models/door.json", R"({
      "name": "Door",
      "components": [
        {"type": "MediaTestDoorEvents"},
        {"type": "Animator", "fields": {"defaultState": "Closed", "states": [
          {"name": "Closed", "loop": true},
          {"name": "Open", "length": 1.0, "events": [{"time": 0.5, "message": "OnDoorOpened"},
                                                     {"time": 0, "message": "OnStart"}]},
          {"name": "Spin", "length": 0.5, "loop": true, "events": [{"time": 0.25, "message": "OnTick"}]},
          {"name": "Slam", "length": 1.0, "events": [{"time": 0.5, "message": "OnSwitch"},
                                                     {"time": 0.5, "message": "OnDoorOpened"}]},
          {"name": "Creak", "length": 1.0, "events": [{"time": 0.1, "message": "NobodyListens"}]}
        ]}}
      ]})");
  }
  // Done here and not in the constructor because ASSERT macros return from the function, which a
  // constructor doesn't allow. A failure here also keeps the test body from running with null
  // pointers.
  void SetUp() override {
    SceneObject* door = engine().instantiate("models/door");
    ASSERT_NE(door, nullptr) << (engine().diagnostics().lines().empty() ? "" : engine().diagnostics().lines().back());
    anim = door->getComponent<Animator>();
    events = door->getComponent<DoorEvents>();
  }
  // Both point into the instantiated door and are not owned here.
  Animator* anim = nullptr;
  DoorEvents* events = nullptr;
};

TEST_F(MediaDoor, EntersTheDefaultStateAndFiresEventsOnce) {
  EXPECT_EQ(anim->currentState(), "Closed");
  ASSERT_TRUE(anim->play("Open"));
  frames(1, 0.25);
  EXPECT_EQ(events->started, 1);  // an event at the very start fires too
  EXPECT_EQ(events->opened, 0);
  frames(1, 0.25);  // reaches 0.5 exactly
  EXPECT_EQ(events->opened, 1);
  // Well past the end: a state that doesn't loop holds at 1.0 and doesn't fire its events again.
  frames(10, 0.25);
  EXPECT_EQ(events->opened, 1);
  EXPECT_EQ(events->started, 1);
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 1.0f);

  anim->play("Open");  // already the current state: no restart
  frames(4, 0.25);
  EXPECT_EQ(events->opened, 1);
  // Unlike play, playAt restarts the current state. Two frames go from 0.25 to 0.75, passing the
  // event at 0.5 but not the one at 0.
  anim->playAt("Open", 0.25f);  // events before the entry point stay quiet
  frames(2, 0.25);
  EXPECT_EQ(events->opened, 2);
  EXPECT_EQ(events->started, 1);
}

TEST_F(MediaDoor, LoopingStateFiresOncePerLoop) {
  const TypeInfo& t = reg.get<Animator>();
  t.invoke(anim, "Play", std::vector<Value>{Value("Spin")});
  frames(10, 0.2);  // 2 s: ticks at 0.25, 0.75, 1.25, 1.75
  EXPECT_EQ(events->ticks, 4);
  // Normalized time keeps counting whole loops: 2 s / 0.5 s = 4. The tolerance is there because
  // 0.2 isn't exact in binary.
  EXPECT_NEAR(anim->normalizedTime(), 4.0f, 1e-4f);
  // From 2 s to 3 s, passing the ticks at 2.25 and 2.75. Each loop crossed within a frame must
  // fire its own events.
  frames(1, 1.0);  // one long frame passes two more
  EXPECT_EQ(events->ticks, 6);
}

TEST_F(MediaDoor, UnknownStatesAreDiagnosedAndChangeNothing) {
  anim->play("Open");
  frames(1, 0.25);
  const TypeInfo& t = reg.get<Animator>();
  // Called through reflection, the failure comes back as a false value and not as an exception.
  EXPECT_FALSE(t.invoke(anim, "Play", std::vector<Value>{Value("Opne")}).asBool());
  EXPECT_FALSE(anim->crossFade("Shut", 0.5f));
  EXPECT_TRUE(engine().diagnostics().anyContains("\"Opne\""));
  EXPECT_TRUE(engine().diagnostics().anyContains("\"Shut\""));
  EXPECT_EQ(anim->currentState(), "Open");
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.25f);
  frames(1, 0.25);
  EXPECT_EQ(events->opened, 1);  // still playing on
}

TEST_F(MediaDoor, AHandlerThatChangesStateCutsTheRestShort) {
  anim->play("Slam");
  frames(2, 0.25);  // reaches both events at 0.5; the first moves on to "Open"
  EXPECT_EQ(anim->currentState(), "Open");
  // "Slam" has OnDoorOpened at the same time, right after OnSwitch. A count of 1 would mean the
  // old state's events went on after the change.
  EXPECT_EQ(events->opened, 0);
  EXPECT_EQ(events->started, 0);  // the new state's events wait for its own playback
  // The first frame of "Open" fires its event at 0 and ends at 0.25, short of the one at 0.5.
  frames(1, 0.25);
  EXPECT_EQ(events->started, 1);
  EXPECT_EQ(events->opened, 0);
}

TEST_F(MediaDoor, EventsWithoutReceiverAreDiagnosed) {
  anim->play("Creak");
  frames(1, 0.25);
  EXPECT_TRUE(engine().diagnostics().anyContains("NobodyListens"));
}

TEST_F(MediaDoor, CrossFadeSwitchesAtOnceAndBlendsForAWhile) {
  ASSERT_TRUE(anim->crossFade("Open", 0.5f));  // half of a 1 s state
  EXPECT_EQ(anim->currentState(), "Open");
  EXPECT_TRUE(anim->isInTransition());
  frames(1, 0.25);
  EXPECT_TRUE(anim->isInTransition());
  frames(1, 0.25);
  EXPECT_FALSE(anim->isInTransition());
  // The new state's time runs from the start of the fade, not from its end, so it has reached 0.5
  // when the blend is over.
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.5f);
}

TEST_F(MediaDoor, ReEnablingStartsOverFromTheDefaultState) {
  anim->play("Open");
  frames(1, 0.25);
  anim->setEnabled(false);
  frames(4, 0.25);  // a disabled animator stands still
  // The state and its time can still be read while disabled. They are reset on enabling, not on
  // disabling.
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.25f);
  anim->setEnabled(true);
  EXPECT_EQ(anim->currentState(), "Closed");
}

// ---------------------------------------------------------------- legacy animation

TEST_F(MediaAnimation, PlaysClipsByNameUntilTheirEnd) {
  SceneObject* obj = engine().createObject("Drawer");
  // Inactive until the clips are set, since activation is what starts the first one.
  obj->setActive(false);
  auto* a = obj->addComponent<Animation>();
  a->clips = {{"Open", 1.0f, false}, {"Idle", 0.5f, true}};
  obj->setActive(true);  // plays the first clip automatically
  EXPECT_TRUE(a->isPlayingClip("Open"));
  frames(4, 0.25);
  EXPECT_FALSE(a->isPlaying());

  const TypeInfo& t = reg.get<Animation>();
  EXPECT_TRUE(t.invoke(a, "Play", std::vector<Value>{Value("Idle")}).asBool());
  // 2.25 s is more than four rounds of the 0.5 s clip, so it must still be playing because it
  // loops.
  frames(9, 0.25);
  EXPECT_TRUE(a->isPlayingClip("Idle"));
  EXPECT_FALSE(t.invoke(a, "Play", std::vector<Value>{Value("Close")}).asBool());
  EXPECT_TRUE(engine().diagnostics().anyContains("\"Close\""));
  // A failed Play leaves the current clip running.
  EXPECT_TRUE(a->isPlayingClip("Idle"));
  t.invoke(a, "Stop", {});
  EXPECT_FALSE(reg.get<Animation>().findField("isPlaying")->get(a).asBool());
}

// ---------------------------------------------------------------- movies

TEST_F(MediaMovie, HeadlessPlayerRecordsTheRequest) {
  auto* player = engine().services().find<MoviePlayer>();
  ASSERT_NE(player, nullptr);
  // The player is found and called through its general interface. The cast is needed just to read
  // back what the headless one recorded.
  auto* headless = dynamic_cast<HeadlessMoviePlayer*>(player);
  ASSERT_NE(headless, nullptr);
  EXPECT_FALSE(headless->lastRequest().has_value());
  EXPECT_TRUE(player->playFullScreen("Videos/Intro.mp4", Color::black(), MovieControls::CancelOnInput));
  ASSERT_TRUE(headless->lastRequest().has_value());
  EXPECT_EQ(headless->lastRequest()->path, "Videos/Intro.mp4");
  EXPECT_EQ(headless->lastRequest()->controls, MovieControls::CancelOnInput);
  EXPECT_EQ(headless->requests(), 1u);
}

}  // namespace
}  // namespace dolvik
