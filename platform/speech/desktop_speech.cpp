/*
 * Sets up the desktop's two speech services, an offline recognizer and a cloud client, and
 * registers them with the engine. Both get the same capture factory and permission check, and each
 * is registered under its interface and its own type, with a pump that carries its results on.
 */
#include "platform/speech/desktop_speech.hpp"

#include <memory>

#include "platform/engine/engine.hpp"
#include "platform/services/device.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/speech/cloud_speech_client.hpp"
#include "platform/speech/sphinx_recognizer.hpp"

namespace dolvik {

void installDesktopSpeech(Engine& engine, const DesktopSpeechOptions& options) {
  Services& services = engine.services();
  const Settings* settings = services.find<Settings>();
  const std::string file = settings ? settings->get("microphoneFile") : std::string();
  speech::CaptureFactory capture = speech::makeSdlMicrophone;
  // A file set in microphoneFile stands in for the microphone of both services, played at real
  // speed. The path is captured by value because the factory outlives this function.
  if (!file.empty()) capture = [file] { return speech::makeWavCapture(file, true); };
  // The permission is asked of whatever answers for it; a desktop without one grants it.
  auto permitted = [&engine] {
    // Looked up at each call, so a permission granted later counts. The engine is held by
    // reference and must outlive both services.
    const Permissions* p = engine.services().find<Permissions>();
    return !p || p->granted(kMicrophonePermission);
  };

  speech::SphinxSpeechRecognizer::Options recognizer;
  recognizer.decoder.vocabulary.commands = speech::defaultCommands();
  recognizer.decoder.vocabulary.brands = {"Dolvik", "Mirel", "Ovra", "Kesta"};
  recognizer.decoder.vocabulary.models = speech::catalogueShortNames(options.assetsDir / "catalogue/Catalogue.json");
  recognizer.capture = capture;
  recognizer.permitted = permitted;
  auto plugin = std::make_shared<speech::SphinxSpeechRecognizer>(engine, std::move(recognizer));
  services.provide<SpeechRecognizer>(plugin);
  services.provide<speech::SphinxSpeechRecognizer>(plugin);
  // The pump shares ownership, so the recognizer lives at least as long as its pump.
  services.addPump([plugin] { plugin->pump(); });

  speech::CloudSpeechClient::Options cloud;
  cloud.capture = capture;
  cloud.permitted = permitted;
  // The folder need not exist yet, as writeWav creates it.
  cloud.recordingFile = options.dataDir / "VoiceRecords" / "record.wav";
  // Without settings the endpoint stays empty: recording works, but sending ends in a failure
  // message.
  if (settings) {
    cloud.longestRecordingSeconds = settings->speechRecordSeconds();
    cloud.endpoint = settings->get("speechToTextUrl");
    cloud.key = settings->get("speechToTextKey");
  }
  auto client = std::make_shared<speech::CloudSpeechClient>(engine, std::move(cloud));
  services.provide<CloudSpeechToText>(client);
  services.provide<speech::CloudSpeechClient>(client);
  services.addPump([client] { client->pump(); });
}

}  // namespace dolvik
