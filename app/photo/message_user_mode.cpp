/*
 * Shows short messages on a banner and takes it down when its clip is over. Most entry points
 * write a text and then call play(), which activates the banner, starts the clip and sets
 * playing_; lateUpdate() watches that flag and calls Hide() once the clip has stopped.
 * DisplayMode() also remembers its text in nameModestring, which passing messages such as
 * SaveAlbum() leave alone.
 */
#include "app/photo/message_user_mode.hpp"

#include "app/shell/scene_texts.hpp"
#include "app/staging/hubs.hpp"
#include "platform/engine/engine.hpp"
#include "platform/media/animation.hpp"
#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

void MessageUserMode::awake() { claimSingleton(*this); }

void MessageUserMode::lateUpdate() {
  // The end of the clip closes the banner.
  if (!playing_) return;
  // A missing animation counts as a finished clip, so the banner can't wait for an end that never
  // comes.
  const Animation* a = anim.get();
  if (a && a->isPlayingClip(kClip)) return;
  playing_ = false;
  Hide();
}

std::string MessageUserMode::localized(const char* key) const {
  // Without a text lookup the banner shows the key.
  const TextLookup* lookup = sceneTexts(engine());
  return lookup ? lookup->get(key) : std::string(key);
}

void MessageUserMode::write(const std::string& text) {
  if (Text* t = nameModeText.get()) t->text = text;
}

SceneObject& MessageUserMode::banner() const {
  const Animation* a = anim.get();
  // Without an animation, the banner is this component's own object.
  return a ? a->object() : object();
}

void MessageUserMode::play() {
  Animation* a = anim.get();
  if (!a) return;
  // A banner hidden at the end of its last message must be shown again to be seen.
  banner().setActive(true);
  a->stop();
  // Takes the result of play(): if the clip didn't start, lateUpdate() has no end to watch for and
  // the banner stays until Hide().
  playing_ = a->play(kClip);
}

void MessageUserMode::DisplayMode() {
  const PhotoHub* hub = photoHub(engine());
  const ViewModeName mode = hub ? hub->viewMode() : ViewModeName();
  if (mode == ViewMode::cam3D) {
    nameModestring = kShowroom;
  } else if (mode.mode()) {
    nameModestring = localized("MiseSituationTex");
  } else if (mode.name() == kComparateur) {
    nameModestring = localized("comparateur");
  }
  // "showroom" and any other mode keep the text of the last mode shown.
  write(nameModestring);
  play();
}

void MessageUserMode::SaveAlbum() {
  write(localized("photoSauvegardee"));
  play();
}

// Sets the text without calling play(), so it neither shows a hidden banner nor restarts the clip.
void MessageUserMode::DisplayComparateur() {
  nameModestring = localized("comparateur");
  write(nameModestring);
}

void MessageUserMode::EditMode() {
  write(localized("editerModele"));
  play();
}

void MessageUserMode::ChangeNameMode(const std::string& name) {
  write(name);
  play();
}

void MessageUserMode::Hide() {
  // Cleared here too, so that a banner hidden by a direct call isn't hidden a second time by
  // lateUpdate().
  playing_ = false;
  banner().setActive(false);
}

void MessageUserMode::reflect(TypeBuilder<MessageUserMode>& t) {
  using S = MessageUserMode;
  t.staticField("singleton", &Statics::singleton)
      .field("nameModestring", &S::nameModestring)
      .field("nameModeText", &S::nameModeText)
      .field("anim", &S::anim)
      .op("DisplayMode", &S::DisplayMode)
      .op("SaveAlbum", &S::SaveAlbum)
      .op("DisplayComparateur", &S::DisplayComparateur)
      .op("EditMode", &S::EditMode)
      .op("ChangeNameMode", &S::ChangeNameMode)
      .op("Hide", &S::Hide);
}

}  // namespace dolvik::app
