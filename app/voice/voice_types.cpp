/*
 * Enters the two voice components in the type registry, each under a string equal to its class
 * name.
 */
#include "app/voice/cloud_voice_search.hpp"
#include "app/voice/halvane_speech_recognizer.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerVoiceTypes(TypeRegistry& reg) {
  registerComponent<HalvaneSpeechRecognizer>(reg, "HalvaneSpeechRecognizer");
  registerComponent<CloudVoiceSearch>(reg, "CloudVoiceSearch");
}

}  // namespace dolvik::app
