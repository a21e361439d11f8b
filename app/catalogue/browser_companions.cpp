/*
 * Four independent components of the catalogue screen, each a thin link between scene objects
 * wired through reflected fields or passed to an op. Two act when an op is called, the other two
 * copy state into a Text on every frame. An unset reference makes the call do nothing.
 */
#include "app/catalogue/browser_companions.hpp"

#include <cstdio>

#include "platform/engine/engine.hpp"
#include "platform/media/animation.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

// One decimal each, so 1.5, 0 and -3 give "(1.5, 0.0, -3.0)"; snprintf cuts a text too long for
// the buffer and still ends it properly.
std::string vector3(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- selectionBoutonCatalog

void selectionBoutonCatalog::Selection(SceneObject* cible) {
  if (cible) object().setPosition(cible->position());
}

void selectionBoutonCatalog::reflect(TypeBuilder<selectionBoutonCatalog>& t) {
  t.op("Selection", &selectionBoutonCatalog::Selection);
}

// ---------------------------------------------------------------- ShowMarques

void ShowMarques::ShowCatalog() {
  SceneObject* chooser = GO.get();
  if (!chooser) return;
  chooser->setActive(true);
  // Played after the activation, on the object now shown; a chooser without an Animator simply
  // appears.
  if (Animator* anim = chooser->getComponent<Animator>()) anim->play(kEntrance);
}

void ShowMarques::reflect(TypeBuilder<ShowMarques>& t) {
  t.field("GO", &ShowMarques::GO).op("ShowCatalog", &ShowMarques::ShowCatalog);
}

// ---------------------------------------------------------------- UpdateTextInfoModel

void UpdateTextInfoModel::start() {
  if (!thisText) thisText = getComponent<Text>();
}

// Copies in the late pass, so that a change made to the source during this frame's update shows in
// the same frame.
void UpdateTextInfoModel::lateUpdate() {
  Text* target = thisText.get();
  const Text* source = textModel.get();
  if (target && source) target->text = source->text;
}

void UpdateTextInfoModel::reflect(TypeBuilder<UpdateTextInfoModel>& t) {
  t.field("textModel", &UpdateTextInfoModel::textModel).field("thisText", &UpdateTextInfoModel::thisText);
}

// ---------------------------------------------------------------- InfoCam

std::string InfoCam::describe(const SceneObject& cam) {
  return vector3(cam.position()) + " - " + vector3(cam.localScale());
}

void InfoCam::update() {
  Text* out = text.get();
  const SceneObject* watched = cam.get();
  if (out && watched) out->text = describe(*watched);
}

void InfoCam::reflect(TypeBuilder<InfoCam>& t) { t.field("text", &InfoCam::text).field("cam", &InfoCam::cam); }

}  // namespace dolvik::app
