// The desktop recognizer on speech made at test time with espeak-ng: the decoder alone on
// command words and model names, then the main scene hearing them through the recognizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "app/app_types.hpp"
#include "app/catalogue/loader_script_object_new.hpp"
#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "app/voice/halvane_speech_recognizer.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/speech/sphinx_recognizer.hpp"
#include "speech/spoken.hpp"
#include "support/test_app.hpp"

namespace dolvik::speech {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kAssets = std::filesystem::path(DOLVIK_SOURCE_DIR) / "assets";

// The decoder tests and the recognizer in the app share this vocabulary. The model names are read
// from the real catalogue, so a change there changes what the decoder has to tell apart.
SphinxOptions catalogueOptions() {
  SphinxOptions o;
  o.vocabulary.commands = defaultCommands();
  o.vocabulary.brands = {"Dolvik", "Mirel", "Ovra", "Kesta"};
  o.vocabulary.models = catalogueShortNames(kAssets / "catalogue/Catalogue.json");
  return o;
}

// One folder of spoken phrases and one decoder for the whole suite: loading the model and the
// dictionary is most of a recognizer's start.
class SpokenPhrases : public ::testing::Test {
 protected:
  // If create() fails, decoder_ is null and the reason is kept in loadError_, for SetUp to show in
  // each test. The fixture derived from this one inherits these functions, so its suite loads a
  // decoder of its own.
  static void SetUpTestSuite() {
    folder_ = new test::TempDir();
    std::string error;
    decoder_ = SphinxDecoder::create(catalogueOptions(), error).release();
    loadError_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete decoder_;
    delete folder_;
    delete loadError_;
    decoder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(test::haveEspeak()) << "espeak-ng is needed (tools/install-deps.sh installs it)";
    ASSERT_NE(decoder_, nullptr) << *loadError_;
  }
  // Speaks a phrase once and reuses the file for the rest of the suite: "three D" becomes
  // three_D.wav. If speaking fails, the test is marked failed but the path is still returned.
  static std::filesystem::path spoken(const std::string& phrase) {
    std::string name = phrase;
    std::replace(name.begin(), name.end(), ' ', '_');
    const auto file = folder_->path() / (name + ".wav");
    if (!std::filesystem::exists(file)) {
      EXPECT_TRUE(test::speak(phrase, file)) << phrase;
    }
    return file;
  }
  // Feeds the whole phrase between begin() and end(), which returns the alternatives with the best
  // first. The decoder is shared, so each begin() needs its end() before the next phrase.
  static std::vector<std::string> recognize(const std::string& phrase) {
    Wav wav;
    std::string error;
    EXPECT_TRUE(readWav(spoken(phrase), wav, error)) << error;
    decoder_->begin();
    decoder_->feed(wav.samples.data(), wav.samples.size());
    return decoder_->end(5);
  }

  static inline test::TempDir* folder_ = nullptr;
  static inline SphinxDecoder* decoder_ = nullptr;
  static inline std::string* loadError_ = nullptr;
};

// What comes back must be the catalogue's spelling and not the spoken words: digits for numbers,
// as "Nova nine" gives "nova 9", and accents, as "camera" gives "caméra".
TEST_F(SpokenPhrases, CommandWordsAndModelNamesAreHeardAsTheCatalogueWritesThem) {
  struct Case {
    const char* said;
    const char* heard;
  };
  const Case cases[] = {
      {"gyro", "gyro"},          {"three D", "3d"},       {"camera", "caméra"},         {"Bjorn twelve", "bjørn 12"},
      {"fjord ten", "fjord 10"}, {"Nova nine", "nova 9"}, {"Linea eighty", "linea 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const std::vector<std::string> got = recognize(c.said);
    // Stops the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), c.heard);
    EXPECT_LE(got.size(), 5u);
    // Each alternative once.
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::count(got.begin(), got.end(), got[i]), 1) << got[i];
    }
  }
}

// Feeds two seconds each of pure zeros and of faint noise, neither of which may count as speech.
TEST_F(SpokenPhrases, SilenceAndARoomsHissAreNotSpeech) {
  std::vector<std::int16_t> silence(kSampleRate * 2, 0);
  // The fixed seed gives the same hiss on each run. A deviation of 40 is about a thousandth of the
  // 16-bit range.
  std::mt19937 random(7);
  std::normal_distribution<double> hiss(0, 40);
  std::vector<std::int16_t> room(kSampleRate * 2);
  for (auto& s : room) s = static_cast<std::int16_t>(hiss(random));
  for (const auto* quiet : {&silence, &room}) {
    decoder_->begin();
    bool heard = false;
    // Goes in tenths of a second, as a microphone would deliver. Two seconds make exactly 20
    // pieces, so the last one doesn't read past the end.
    for (std::size_t at = 0; at < quiet->size(); at += kSampleRate / 10) {
      // feed() stands before the || so that it still runs once something was heard; the other way
      // round the later pieces would be skipped.
      heard = decoder_->feed(quiet->data() + at, kSampleRate / 10) || heard;
    }
    EXPECT_FALSE(heard) << (quiet == &silence ? "silence" : "hiss");
    // The alternatives don't matter here, but the utterance must be closed before the shared
    // decoder begins the next.
    decoder_->end(5);
  }
}

// ---------------------------------------------------------------- the recognizer in the app

// A microphone that hears a file, then silence; or none; or one that goes away.
struct Microphone {
  // The tests set file and kind between listenings, not during one; the capture factory reads them
  // when it is called.
  std::filesystem::path file;
  enum class Kind { File, None, Vanishing } kind = Kind::File;
  std::atomic<bool> permitted{true};
};

class VanishingCapture : public AudioCapture {
 public:
  bool open(std::string&) override { return true; }
  Read read(std::vector<std::int16_t>& out, std::chrono::milliseconds) override {
    // Three reads give a tenth of a second of silence each, and the fourth is Lost.
    if (++reads_ > 3) return Read::Lost;
    // Adds the zeros behind whatever the caller already has in the buffer.
    out.resize(out.size() + kSampleRate / 10, 0);
    return Read::Samples;
  }
  void close() override {}

 private:
  int reads_ = 0;
};

class NoCapture : public AudioCapture {
 public:
  bool open(std::string& error) override {
    error = "no microphone";
    return false;
  }
  Read read(std::vector<std::int16_t>&, std::chrono::milliseconds) override { return Read::Ended; }
  void close() override {}
};

// Runs the main scene with the real recognizer. What it hears is set through mic_, and the tests
// look at the outcome: the view, the loaded model, the messages and the log.
class DesktopRecognizerInTheApp : public SpokenPhrases {
 protected:
  void SetUp() override {
    SpokenPhrases::SetUp();
    app::registerAllTypes(reg_);
    HeadlessPlatform::Options o;
    o.assetsDir = kAssets;
    o.dataDir = data_.path();
    platform_ = std::make_unique<HeadlessPlatform>(reg_, o);
    Engine& e = platform_->engine();
    // The recognizer supports "Linux" and not "Android", so the platform is named before the scene
    // loads and looks at it.
    e.services().find<SystemInfo>()->platform = "Linux";
    SphinxSpeechRecognizer::Options r;
    r.decoder = catalogueOptions();
    // The lambda shares mic_ and looks at its kind on each call, so a test can change the
    // microphone between listenings without building a new recognizer.
    r.capture = [mic = mic_]() -> std::unique_ptr<AudioCapture> {
      switch (mic->kind) {
        case Microphone::Kind::None:
          return std::make_unique<NoCapture>();
        case Microphone::Kind::Vanishing:
          return std::make_unique<VanishingCapture>();
        default:
          return makeWavCapture(mic->file, false, 1500ms);
      }
    };
    // Well below the 20 s that hear() waits, so silence ends as a "no speech" error and not as a
    // test timeout.
    r.noSpeechTimeout = 3s;
    r.permitted = [mic = mic_] { return mic->permitted.load(); };
    recognizer_ = std::make_shared<SphinxSpeechRecognizer>(e, std::move(r));
    // Provided and pumped before the scene loads, so the app's voice component can find it from
    // its start.
    e.services().provide<SpeechRecognizer>(recognizer_);
    e.services().addPump([rec = recognizer_] { rec->pump(); });
    e.loadScene("02_HALVANE_Dolvik");
    platform_->frames(70);
    voice_ = e.findObjectOfType<app::HalvaneSpeechRecognizer>();
    ASSERT_NE(voice_, nullptr);
  }
  // recognizer_ still holds a share while the platform goes, so the recognizer is destroyed after
  // the engine. voice_ points into the scene and is invalid from here on.
  void TearDown() override {
    platform_.reset();
    recognizer_.reset();
  }

  Engine& engine() { return platform_->engine(); }
  bool listening() { return voice_->isListening; }
  // An empty name means the scene has no view manager, so a comparison fails with a readable value
  // and not a crash.
  std::string viewMode() {
    auto* views = singletonOf<app::SceneManagerCatalogueAR>(engine());
    return views ? views->camviewInfo.name() : std::string();
  }
  // Empty as long as no model has been loaded.
  std::string placedModel() {
    auto* loader = singletonOf<app::LoaderScriptObjectNew>(engine());
    return loader && loader->productLoaded ? loader->productLoaded->name() : std::string();
  }

  // Presses the microphone and runs frames until the interface is idle again, 20 s at most.
  void say(const std::string& phrase) {
    mic_->kind = Microphone::Kind::File;
    mic_->file = spoken(phrase);
    hear();
  }
  // Listening must be on right after the start, before a frame has run, even with no microphone or
  // no permission; those errors arrive during the frames. An ASSERT here returns from this
  // function only, so the calling test goes on with its own checks.
  void hear() {
    voice_->StartSpeechRecognize();
    ASSERT_TRUE(listening());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (listening() && std::chrono::steady_clock::now() < deadline) {
      platform_->frame();
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(listening()) << "the recognizer did not answer";
  }
  // Matches a whole line exactly. Lines of earlier listenings count too, until a test clears the
  // log.
  bool logged(const std::string& line) {
    const auto& lines = engine().log().lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TypeRegistry reg_;
  test::TempDir data_;
  std::unique_ptr<HeadlessPlatform> platform_;
  // Made with the fixture, because SetUp copies this pointer into the recognizer's callbacks.
  std::shared_ptr<Microphone> mic_ = std::make_shared<Microphone>();
  std::shared_ptr<SphinxSpeechRecognizer> recognizer_;
  app::HalvaneSpeechRecognizer* voice_ = nullptr;
};

TEST_F(DesktopRecognizerInTheApp, ASpokenCommandSwitchesTheViewWithTheStatusOfEachMoment) {
  EXPECT_TRUE(voice_->speechManager());
  // The starting view has to be known: the first command must leave it and the last one come back
  // to it.
  EXPECT_EQ(viewMode(), "cam3D");
  say("camera");
  EXPECT_EQ(viewMode(), "camAR");
  EXPECT_TRUE(logged("Ready for speech"));
  EXPECT_TRUE(logged("User started speaking"));
  EXPECT_TRUE(logged("User stopped speaking"));
  // rfind from position 0 tests for a beginning, so "caméra" must be the first result while others
  // may follow.
  EXPECT_EQ(voice_->message.rfind("Speech results:\n   caméra", 0), 0u) << voice_->message;
  say("gyro");
  EXPECT_EQ(viewMode(), "camGyro");
  say("three D");
  EXPECT_EQ(viewMode(), "cam3D");
}

TEST_F(DesktopRecognizerInTheApp, ASpokenModelNameLoadsThatModel) {
  say("Bjorn twelve");
  // Listening ends with the answer, and the model is loaded after it; these frames give it time.
  platform_->frames(20);
  EXPECT_EQ(placedModel(), "DolvikBjorn12");
  // A brand spoken before the model name must not hinder the match.
  say("Kesta Nova nine");
  platform_->frames(20);
  EXPECT_EQ(placedModel(), "KestaNova9");
}

TEST_F(DesktopRecognizerInTheApp, NoMicrophoneSilenceAndAMicrophoneGoneAreErrors) {
  mic_->kind = Microphone::Kind::None;
  hear();
  EXPECT_TRUE(logged("Error during recording the audio."));
  EXPECT_EQ(voice_->errorMessageText, "ERROR DURING RECORDING. TRY AGAIN");

  mic_->kind = Microphone::Kind::File;
  // Half a second of zeros: the microphone works, but there is nothing to recognize.
  mic_->file = data_.path() / "silence.wav";
  std::string error;
  ASSERT_TRUE(writeWav(mic_->file, std::vector<std::int16_t>(kSampleRate / 2, 0), kSampleRate, error)) << error;
  hear();
  EXPECT_EQ(voice_->errorMessageText, "NO SPEECH INPUT") << ::testing::PrintToString(engine().log().lines());

  // The missing microphone above logged the same line, so without clearing the log the last check
  // would pass whatever happened.
  engine().log().clear();
  mic_->kind = Microphone::Kind::Vanishing;
  hear();
  EXPECT_TRUE(logged("Error during recording the audio."));
}

TEST_F(DesktopRecognizerInTheApp, WithoutTheMicrophonePermissionNothingIsHeard) {
  mic_->permitted = false;
  say("gyro");
  EXPECT_TRUE(logged(
      "Insufficient permissions. Do the RECORD_AUDIO and INTERNET permissions have been added to the manifest?"));
  // The refusal must come before the microphone is opened for speech, and the view stays as it was
  // at the start.
  EXPECT_FALSE(logged("Ready for speech"));
  EXPECT_EQ(viewMode(), "cam3D");
}

TEST_F(DesktopRecognizerInTheApp, ListeningTwiceIsBusy) {
  // The plug-in itself answers a second start with its busy error; the app never asks twice.
  mic_->kind = Microphone::Kind::File;
  mic_->file = spoken("gyro");
  // Both calls go straight to the recognizer and not through the app's component, so the loop
  // below waits for the message and not for the listening flag.
  recognizer_->startListening(5);
  recognizer_->startListening(5);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!voice_->message.starts_with("Speech results") && std::chrono::steady_clock::now() < deadline) {
    platform_->frame();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(logged("Speech recognizer service is busy."));
  // The refused second start must not disturb the first, which still hears "gyro" and switches the
  // view.
  EXPECT_EQ(viewMode(), "camGyro");
}

// Needs no spoken phrases, just an installed model: the default options must find one.
TEST(DesktopRecognizer, AnswersForLinuxAndForTheModelItFinds) {
  TypeRegistry reg;
  registerPlatformTypes(reg);
  test::TempDir dir;
  HeadlessPlatform::Options o;
  o.assetsDir = dir.path();
  o.dataDir = dir.path();
  HeadlessPlatform platform(reg, o);
  SphinxSpeechRecognizer::Options r;
  SphinxSpeechRecognizer installed(platform.engine(), r);
  EXPECT_TRUE(installed.supportsPlatform("Linux"));
  EXPECT_FALSE(installed.supportsPlatform("Android"));
  EXPECT_TRUE(installed.available());
  // An empty folder as the model root must make the recognizer unavailable, while constructing it
  // still succeeds.
  r.decoder.modelRoot = dir.path();
  SphinxSpeechRecognizer missing(platform.engine(), r);
  EXPECT_FALSE(missing.available());
}

}  // namespace
}  // namespace dolvik::speech
