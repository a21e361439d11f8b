/*
 * Enters the media types in the reflection registry: the clip as an asset, the sources, listener
 * and animation players as components, and the event, state and clip-info types as records, each
 * under its class name.
 */
#include "platform/media/animation.hpp"
#include "platform/media/audio.hpp"
#include "platform/platform_types.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

void registerMediaTypes(TypeRegistry& reg) {
  registerAsset<AudioClip>(reg, "AudioClip");
  registerComponent<AudioSource>(reg, "AudioSource");
  registerComponent<AudioListener>(reg, "AudioListener");
  registerRecord<AnimationEvent>(reg, "AnimationEvent");
  registerRecord<AnimatorState>(reg, "AnimatorState");
  registerRecord<AnimationClipInfo>(reg, "AnimationClipInfo");
  registerComponent<Animator>(reg, "Animator");
  registerComponent<Animation>(reg, "Animation");
}

}  // namespace dolvik
