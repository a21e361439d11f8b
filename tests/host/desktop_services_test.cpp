// The host's own stand-ins for a phone's system services: the dialogs and toasts drawn over
// the app, the picker answered by a file, the e-mail share as a mailto: address, and the sound
// mixer with its WAV decoding.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "host/audio_output.hpp"
#include "host/desktop_shares.hpp"
#include "host/dialog_overlay.hpp"
#include "host/file_picker.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/headless/headless_device.hpp"
#include "platform/render/texture.hpp"
#include "support/test_app.hpp"

namespace dolvik::host {
namespace {

Vec2 centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

TEST(DialogOverlay, TheTopDialogIsACardOnADimmedScreenAnsweredByItsButtonOrATapOutside) {
  HeadlessDialogs dialogs;
  DialogOverlay overlay(dialogs);
  // With no dialog there is nothing to draw, and touchDown() returns false so that the caller
  // passes the touch on.
  EXPECT_TRUE(overlay.layout(540, 960, 160).items.empty());
  EXPECT_FALSE(overlay.touchDown({10, 10}));  // nothing shows: the app gets the touch

  std::string answers;
  dialogs.showMessage(
      "Connexion", "Vérifiez votre connexion.", "Ok", false, [&] { answers += "button,"; },
      [&] { answers += "dismissed,"; });
  const CanvasItems& c = overlay.layout(540, 960, 160);
  ASSERT_GE(c.items.size(), 5u);
  EXPECT_EQ(c.items[0].rect, (Rect{0, 0, 540, 960}));  // the dimmed screen
  EXPECT_LT(c.items[0].color.a, 1.0f);
  std::vector<std::string> texts;
  for (const UIItem& i : c.items) {
    if (i.hasText) texts.emplace_back(i.text.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Connexion", "Vérifiez votre connexion.", "Ok"}));
  // Read after layout(), which has just placed this dialog for the given screen size.
  const Rect card = overlay.card(), button = overlay.button();
  EXPECT_GT(card.width, 200);
  EXPECT_TRUE(card.contains(centre(button)));

  // A press on the button lifted elsewhere in the card does nothing; one lifted on it answers.
  EXPECT_TRUE(overlay.touchDown(centre(button)));
  // The lift is 5 units inside the card's top edge: off the button but still on the card, so it is
  // neither an answer nor a tap outside. It returns true all the same, as the app must not see a
  // touch that belongs to the dialog.
  EXPECT_TRUE(overlay.touchUp(centre(card) + Vec2(0, card.height / 2 - 5)));
  EXPECT_EQ(answers, "");
  overlay.touchDown(centre(button));
  overlay.touchUp(centre(button));
  // Only the button's callback has run; an answered dialog does not report that it was dismissed
  // as well.
  EXPECT_EQ(answers, "button,");
  EXPECT_FALSE(overlay.modal());

  // A tap outside the card, or the back key, dismisses.
  dialogs.showAlert("", "Quitter ?", "Oui", [&](bool ok) { answers += ok ? "yes," : "no,"; });
  // The new alert has a card of its own, so it is laid out before the tap at (5, 5) is judged
  // against it.
  overlay.layout(540, 960, 160);
  overlay.touchDown({5, 5});
  overlay.touchUp({5, 5});
  dialogs.showAlert("", "Encore ?", "Oui", [&](bool ok) { answers += ok ? "yes," : "no,"; });
  EXPECT_TRUE(overlay.back());
  // The first call closed the only alert, so the second finds nothing to close and returns false,
  // which leaves the back key to the app.
  EXPECT_FALSE(overlay.back());
  // Both the tap outside and the back key reach the alert's callback as false, hence two times
  // "no,".
  EXPECT_EQ(answers, "button,no,no,");
}

TEST(DialogOverlay, ToastsShowOneAfterAnotherForTheirTime) {
  HeadlessDialogs dialogs;
  DialogOverlay overlay(dialogs);
  dialogs.showToast("Photo enregistrée", false);
  dialogs.showToast("Envoi terminé", true);
  // A step of no time is enough to bring up the first toast in the queue.
  overlay.update(0);
  EXPECT_EQ(overlay.toastShowing(), "Photo enregistrée");
  const CanvasItems& c = overlay.layout(540, 960, 160);
  // One item behind the text and the text itself; a toast does not dim the screen.
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[1].text.text, "Photo enregistrée");
  // y counts from the bottom, so below 240 means the lowest quarter of the screen.
  EXPECT_LT(c.items[0].rect.y, 960 / 4);  // near the bottom
  overlay.update(DialogOverlay::kShortToastSeconds - 0.01);
  EXPECT_EQ(overlay.toastShowing(), "Photo enregistrée");
  // Together with the step before, this is 0.01 s past the short time, so the second toast takes
  // over.
  overlay.update(0.02);
  EXPECT_EQ(overlay.toastShowing(), "Envoi terminé");
  // A full long time from here ends the toast whether or not the 0.01 s left over from the first
  // was counted towards it.
  overlay.update(DialogOverlay::kLongToastSeconds);
  EXPECT_EQ(overlay.toastShowing(), "");
  EXPECT_TRUE(overlay.layout(540, 960, 160).items.empty());
  EXPECT_FALSE(overlay.modal());  // a toast never takes touches
}

TEST(OverlayRenderBackend, AddsTheOverlayAsTheLastCanvasOnlyWhenItHasItems) {
  // Notes how many canvases each frame arrives with, which is all this test needs; the other
  // overrides only satisfy the interface.
  struct Recorder : RenderBackend {
    std::vector<std::size_t> canvases;
    void renderFrame(const RenderFrame& f) override { canvases.push_back(f.canvases.size()); }
    std::vector<std::uint8_t> readPixels(const Rect&) override { return {}; }
    bool renderCubemap(const RenderFrame&) override { return false; }
  };
  auto inner = std::make_unique<Recorder>();
  // Taken before the move, since inner is empty afterwards. The backend then owns the recorder, so
  // rec is good only as long as backend lives.
  Recorder* rec = inner.get();
  CanvasItems overlay;
  // The return type is spelled out because a lambda would otherwise return a copy. With the
  // reference, the item added between the two frames is seen by the second.
  OverlayRenderBackend backend(std::move(inner), [&](int, int) -> const CanvasItems& { return overlay; });
  RenderFrame f;
  f.canvases.resize(2);
  backend.renderFrame(f);
  overlay.items.emplace_back();
  backend.renderFrame(f);
  // The empty overlay adds no canvas to the two of the app; with one item in it a third appears.
  EXPECT_EQ(rec->canvases, (std::vector<std::size_t>{2, 3}));
}

// ---------------------------------------------------------------- the picker

void pumpUntil(FilePicker& p, const std::function<bool()>& done) {
  // Gives up after 500 rounds, about a second of sleeping, without failing by itself: the check
  // after the call then finds the old value and reports it.
  for (int i = 0; i < 500 && !done(); ++i) {
    p.pump();
    // Asked again after the pump so that a finished pick returns without another sleep.
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(FilePicker, AnswersWithTheGivenFileOrADroppedOneAndFailsClearly) {
  test::TempDir dir;
  Texture picture(6, 4, TextureFormat::RGBA32, false);
  const auto png = encodePng(picture);
  // Built from a range, because PNG data contains zero bytes that would cut a C string short.
  dir.write("room.png", std::string(png.begin(), png.end()));
  dir.write("notes.txt", "not a picture");

  std::string got;
  // Both callbacks write into got, so one string tells which of them ran and with what.
  auto onPicked = [&](std::shared_ptr<Texture> t) { got = std::to_string(t->width) + "x" + std::to_string(t->height); };
  auto onFailed = [&](const std::string& e) { got = "failed: " + e; };

  FilePicker given(dir.path() / "room.png");
  given.pick(onPicked, onFailed);
  EXPECT_EQ(got, "");  // never within the call
  pumpUntil(given, [&] { return !got.empty(); });
  EXPECT_EQ(got, "6x4");

  // Without a file the pick waits for a drop; a broken file fails with its reason.
  int waiting = 0;
  // The second argument is called when a pick has no file to answer with, so that the host can
  // tell the user to drop one.
  FilePicker dropped(std::nullopt, [&] { ++waiting; });
  got.clear();
  dropped.pick(onPicked, onFailed);
  EXPECT_EQ(waiting, 1);
  EXPECT_TRUE(dropped.waitingForFile());
  // Pumping without a drop must not end the pick.
  dropped.pump();
  EXPECT_EQ(got, "");
  dropped.dropped(dir.path() / "notes.txt");
  pumpUntil(dropped, [&] { return !got.empty(); });
  // rfind() from position 0 can only match at the start, so this tests for the prefix.
  EXPECT_EQ(got.rfind("failed: ", 0), 0u) << got;
  EXPECT_NE(got.find("notes.txt"), std::string::npos) << got;

  // The back key leaves a waiting pick; a drop with no pick open goes to the defaults.
  got.clear();
  dropped.pick(onPicked, onFailed);
  EXPECT_TRUE(dropped.cancel());
  EXPECT_FALSE(dropped.cancel());
  dropped.pump();
  // Leaving a pick still answers it, through the failure callback with a fixed text, so that the
  // app is not left waiting.
  EXPECT_EQ(got, std::string("failed: ") + FilePicker::kCancelled);
  std::string defaults;
  dropped.setDefaultHandlers([&](std::shared_ptr<Texture> t) { defaults = std::to_string(t->width); },
                             [&](const std::string& e) { defaults = e; });
  // No pick is open any more, so the default handlers get the picture: they write "6" to defaults,
  // where onPicked would have written "6x4" to got.
  dropped.dropped(dir.path() / "room.png");
  pumpUntil(dropped, [&] { return !defaults.empty(); });
  EXPECT_EQ(defaults, "6");
}

// ---------------------------------------------------------------- shares

TEST(DesktopShares, AnEmailIsAMailtoAddressWithItsFieldsEncoded) {
  ShareRequest r;
  r.kind = ShareRequest::Kind::Email;
  // The second address holds an & that has to be encoded, or it would read as a separator between
  // fields. The @ stays as it is in the recipients but becomes %40 in the cc field, which is part
  // of the query.
  r.recipients = {"vente@dolvik.example", "b&c@x.example"};
  r.subject = "DO 55 & cheminée";
  // The line break is expected as %0A, and the é of the subject as the two bytes of its UTF-8
  // form, %C3%A9.
  r.body = "Bonjour,\nvoici la photo.";
  r.cc = {"chef@dolvik.example"};
  EXPECT_EQ(mailtoAddress(r),
            "mailto:vente@dolvik.example,b%26c@x.example?subject=DO%2055%20%26%20chemin%C3%A9e"
            "&body=Bonjour%2C%0Avoici%20la%20photo.&cc=chef%40dolvik.example");
  ShareRequest bare;
  // With no fields to give, not even the question mark is written.
  EXPECT_EQ(mailtoAddress(bare), "mailto:");
}

TEST(DesktopShares, RequestsAreLoggedKeptAndEmailsOpenedWhilePicturesAreSaved) {
  // Stands in for the desktop's opener: it records the addresses and reports success, so no mail
  // program starts during the test.
  struct Opener : UrlOpener {
    std::vector<std::string> opened;
    bool open(const std::string& url) override {
      opened.push_back(url);
      return true;
    }
  } opener;
  test::TempDir dir;
  std::ostringstream log;
  DesktopShares shares(&opener, dir.path() / "shared", log);
  ShareRequest r;
  r.kind = ShareRequest::Kind::FileEmail;
  r.subject = "Photo";
  r.image = std::make_shared<Texture>(3, 2, TextureFormat::RGB24, false);
  // The slash is what would lead out of the folder. It is expected to become an underscore, which
  // turns the name into ".._DO55_0123.png".
  r.imageName = "../DO55_0123.png";
  shares.share(r);
  ShareRequest app;
  app.kind = ShareRequest::Kind::App;
  app.app = "Instagram";
  shares.share(app);
  // The checks on saved files and opened addresses come after flush(), so that work still pending
  // is done by then.
  shares.flush();
  EXPECT_EQ(shares.requests().size(), 2u);
  // The app share adds no address here; it is only kept and logged.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"mailto:?subject=Photo"}));
  // The name cannot leave the folder.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "shared" / ".._DO55_0123.png"));
  EXPECT_NE(log.str().find("share (file-email), subject \"Photo\", picture saved as"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("share (app) to Instagram"), std::string::npos) << log.str();
}

// ---------------------------------------------------------------- sound

std::vector<std::uint8_t> wav(int channels, int rate, int bits, const std::vector<std::int32_t>& samples) {
  std::vector<std::uint8_t> b;
  auto u32 = [&b](std::uint32_t v) {
    // WAV numbers have their low byte first: 22050, which is 0x5622, becomes 22 56 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&b](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size()) * static_cast<std::uint32_t>(bits / 8);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the head
  // of the data chunk make 36, and the samples come on top.
  u32(36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The length of the format chunk for plain PCM; the 1 after it is the PCM format code.
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  // Bytes a second, then bytes a frame: stereo at 22050 Hz with 16 bits gives 88200 and 4.
  u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
  u16(static_cast<std::uint16_t>(channels * bits / 8));
  u16(static_cast<std::uint16_t>(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (std::int32_t s : samples) {
    if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128, so 64 is stored as 192; 16-bit ones are
      // signed and go out in two's complement.
      b.push_back(static_cast<std::uint8_t>(s + 128));
    } else {
      u16(static_cast<std::uint16_t>(s));
    }
  }
  return b;
}

TEST(Sound, WavFilesDecodeToSamplesAndOthersAreRefusedWithTheirName) {
  const Pcm p = decodeWav(wav(2, 22050, 16, {16384, -32768, 0, 32767}), "a.wav");
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(p.rate, 22050);
  // Four samples over two channels are two frames.
  ASSERT_EQ(p.frames(), 2u);
  // Full scale is 32768, so 16384 becomes 0.5 and -32768 exactly -1.
  EXPECT_FLOAT_EQ(p.samples[0], 0.5f);
  EXPECT_FLOAT_EQ(p.samples[1], -1.0f);
  EXPECT_FLOAT_EQ(decodeWav(wav(1, 8000, 8, {64}), "b.wav").samples[0], 0.5f);

  std::vector<std::uint8_t> adpcm = wav(1, 8000, 16, {0, 0});
  // 12 bytes of RIFF head and 8 of chunk head come before it, hence index 20.
  adpcm[20] = 2;  // the format code
  for (const auto& [bytes, why] : std::vector<std::pair<std::vector<std::uint8_t>, std::string>>{
           {{'R', 'I', 'F', 'F'}, "not a WAV file"}, {adpcm, "format 2"}}) {
    try {
      decodeWav(bytes, "c.wav");
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << why;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("c.wav"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

TEST(Sound, TheMixerPlaysVoicesAtTheirVolumeFromTheirOffsetAndLoopsOrEnds) {
  auto pcm = std::make_shared<Pcm>();
  pcm->channels = 1;
  pcm->rate = 100;
  for (int i = 0; i < 10; ++i) pcm->samples.push_back(static_cast<float>(i) / 10);  // 0.1 s
  // The mixer runs at the clip's own rate of 100, so one output frame is one sample and the values
  // below are exact.
  Mixer mixer(100);
  int key = 0;
  Mixer::Voice v{&key, 1, pcm, 0.05, 0.5f, false};
  mixer.set({v});
  // Output is interleaved left and right: frame n is at 2n and 2n + 1.
  std::vector<float> out(2 * 8);
  mixer.mix(out.data(), 8);
  // From half-way in, at half volume, both ears, then silence once the clip has ended.
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  EXPECT_FLOAT_EQ(out[8], 0.45f);
  EXPECT_FLOAT_EQ(out[10], 0.0f);
  EXPECT_EQ(mixer.playing(), 0u);

  // The same start number keeps its place; a new one starts again. A loop wraps.
  v.start = 2;
  v.offset = 0;
  v.loop = true;
  v.volume = 1;
  mixer.set({v});
  mixer.mix(out.data(), 8);
  // The same voice with the same start number: its offset of 0 must not be applied again, or the
  // clip would stutter each time the list is set.
  mixer.set({v});
  mixer.mix(out.data(), 4);
  // The eight frames before used samples 0 to 7, so this one is sample 8. out[4] is two frames on,
  // where sample 10 wraps to sample 0.
  EXPECT_FLOAT_EQ(out[0], 0.8f);
  EXPECT_FLOAT_EQ(out[4], 0.0f);  // round again
  EXPECT_EQ(mixer.playing(), 1u);
  // The list given is the whole set of voices, so an empty one stops what was playing.
  mixer.set({});
  EXPECT_EQ(mixer.playing(), 0u);
}

}  // namespace
}  // namespace dolvik::host
