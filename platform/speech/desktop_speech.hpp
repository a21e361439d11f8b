#pragma once
// Installs the desktop's speech services in place of the stand-ins: the offline recognizer
// (sphinx_recognizer.hpp) on a grammar of the catalogue's short names and the view commands,
// and the cloud speech-to-text client (cloud_speech_client.hpp) on the settings'
// speechToTextUrl and speechToTextKey. Both hear the default microphone, or the WAV file of
// the setting microphoneFile when it is set (played in real time, as a microphone would hear
// it). A program links dolvik_speech for this; the app and the engine do not.
//
//   installDesktopServices(engine, services);
//   installDesktopSpeech(engine, {assetsDir, dataDir});

#include <filesystem>

namespace dolvik {

class Engine;

struct DesktopSpeechOptions {
  std::filesystem::path assetsDir;  // catalogue/Catalogue.json inside it names the models
  std::filesystem::path dataDir;    // VoiceRecords/ inside it keeps the last recording
};

// Uses the settings, the permissions and the HTTP client already installed.
void installDesktopSpeech(Engine& engine, const DesktopSpeechOptions& options);

}  // namespace dolvik
