#include "app/house/gaze_interactables.hpp"

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/media/animation.hpp"
#include "platform/media/audio.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

constexpr const char* kProbes = "GroupReflectionProbes";

bool isPlayer(const Collider& c) { return c.object().compareTag("Player"); }

// Moving alpha towards a value at a rate: what the icons fade by.
float towards(float alpha, float value, float rate, float dt) { return math::lerp(alpha, value, dt * rate); }

}  // namespace

std::shared_ptr<AudioClip> loadSound(Engine& engine, const std::string& path) {
  try {
    return engine.assets().load<AudioClip>(path);
  } catch (const std::exception& e) {
    engine.log().write(std::string("Sound not loaded: ") + e.what());
    return nullptr;
  }
}

AudioSource& ownAudioSource(SceneObject& obj) {
  AudioSource* source = obj.getComponent<AudioSource>();
  if (!source) {
    source = obj.addComponent<AudioSource>();
    source->playOnAwake = false;
  }
  source->setVolume(0.5f);
  return *source;
}

// ---------------------------------------------------------------- ButtonVR

void ButtonVR::start() {
  timeButton = 0;
  buttonIsSelect = false;
  // A gauge drawn full in the scene would fire the button before anyone looked at it.
  if (Image* gauge = jauge.get()) gauge->setFillAmount(0);
}

void ButtonVR::update() {
  Image* fondImage = fond.get();
  Image* gauge = jauge.get();
  const bool gazed = buttonIsSelect && canSelect;
  if (gazed) {
    if (fondImage) fondImage->object().setActive(true);
    timeButton += engine().time().deltaTime();
    if (gauge) gauge->setFillAmount(timeButton);
  } else {
    if (fondImage) fondImage->object().setActive(false);
    timeButton = 0;
  }
  // Only a gaze fills the gauge to the end; without its gauge the button fires on the gaze's
  // time alone.
  const bool full = gauge ? gauge->fillAmount() == 1.0f : timeButton >= 1.0f;
  if (gazed && full) ButtonClick();
}

void ButtonVR::ButtonEnter(bool active) {
  engine().log().write(std::string("ButtonEnter") + (active ? "True" : "False"));
  buttonIsSelect = active;
  if (!active) {
    if (Image* gauge = jauge.get()) gauge->setFillAmount(0);
    timeButton = 0;
    canSelect = true;
  }
}

void ButtonVR::ButtonClick() {
  canSelect = false;
  engine().log().write("ButtonClick");
  if (Image* gauge = jauge.get()) gauge->setFillAmount(0);
  timeButton = 0;
  buttonIsSelect = false;
  if (Animator* a = anim.get()) a->play("PanelOut");
  if (SceneObject* receiver = SceneVRManager.get()) engine().sendMessage(*receiver, function);
  canSelect = true;
  ButtonEnter(false);
}

void ButtonVR::HideThis() {
  canSelect = true;
  object().setActive(false);
}

void ButtonVR::reflect(TypeBuilder<ButtonVR>& t) {
  using B = ButtonVR;
  t.field("fond", &B::fond)
      .field("jauge", &B::jauge)
      .field("timeButton", &B::timeButton)
      .field("buttonIsSelect", &B::buttonIsSelect)
      .field("canSelect", &B::canSelect)
      .field("anim", &B::anim)
      .field("SceneVRManager", &B::SceneVRManager)
      .field("function", &B::function)
      .op("ButtonEnter", &B::ButtonEnter)
      .op("ButtonClick", &B::ButtonClick)
      .op("HideThis", &B::HideThis);
}

// ---------------------------------------------------------------- ScriptInteractable

void ScriptInteractable::ActiveButtons() {
  for (const auto& b : Allbuttons) {
    if (Button* button = b.get()) button->interactable = true;
  }
  setActiveIfPresent(ecranHabillage, true);
  setActiveIfPresent(ecranPlafond, false);
  setActiveIfPresent(ecranSol, false);
  setActiveIfPresent(ecranMur, false);
}

void ScriptInteractable::DesactiveButtons() {
  for (const auto& b : Allbuttons) {
    if (Button* button = b.get()) button->interactable = false;
  }
  setActiveIfPresent(ecranSol, true);
  setActiveIfPresent(ecranHabillage, false);
  setActiveIfPresent(ecranPlafond, false);
  setActiveIfPresent(ecranMur, false);
}

void ScriptInteractable::reflect(TypeBuilder<ScriptInteractable>& t) {
  using S = ScriptInteractable;
  t.field("Allbuttons", &S::Allbuttons)
      .field("ecranHabillage", &S::ecranHabillage)
      .field("ecranSol", &S::ecranSol)
      .field("ecranPlafond", &S::ecranPlafond)
      .field("ecranMur", &S::ecranMur)
      .op("ActiveButtons", &S::ActiveButtons)
      .op("DesactiveButtons", &S::DesactiveButtons);
}

// ---------------------------------------------------------------- TriggerDoor

void TriggerDoor::onTriggerEnter(Collider& other) {
  if (!isPlayer(other)) return;
  if (Animator* a = doorAnim.get()) {
    // Walking back in through a door already open leaves it as it is.
    if (a->currentState() != "openDoor") a->crossFade("openDoor", 1);
  }
  stopTask("DelayCloseDoor");
}

void TriggerDoor::onTriggerExit(Collider& other) {
  if (!isPlayer(other)) return;
  stopTask("DelayCloseDoor");
  startTask("DelayCloseDoor", DelayCloseDoor());
}

Task TriggerDoor::DelayCloseDoor() {
  co_await wait(kCloseDelaySeconds);
  if (Animator* a = doorAnim.get()) a->crossFade("closeDoor", 1);
}

void TriggerDoor::reflect(TypeBuilder<TriggerDoor>& t) {
  t.field("doorAnim", &TriggerDoor::doorAnim).op("DelayCloseDoor", &TriggerDoor::DelayCloseDoor);
}

// ---------------------------------------------------------------- OpenDoorScript

void OpenDoorScript::start() {
  sonOpenDoor = loadSound(engine(), "Sound/DoorOpen");
  sonCloseDoor = loadSound(engine(), "Sound/DoorClose");
  audioSourceFX = &ownAudioSource(object());
}

void OpenDoorScript::onPointerOver() {
  if (engine().input().mouseButtonDown(0)) OpenDoor();
}

void OpenDoorScript::OpenDoor() {
  std::shared_ptr<AudioClip> clip;
  const char* state = nullptr;
  if (doorOpen) {
    clip = sonCloseDoor;
    state = "closeDoor";
    doorOpen = false;
  } else {
    clip = sonOpenDoor;
    state = "openDoor";
    doorOpen = true;
  }
  if (AudioSource* source = audioSourceFX.get()) {
    source->setClip(clip);
    source->play();
  }
  SceneObject* door = object().parent();
  if (Animator* a = door ? door->getComponent<Animator>() : nullptr) a->play(state);
}

void OpenDoorScript::reflect(TypeBuilder<OpenDoorScript>& t) {
  using O = OpenDoorScript;
  t.field("doorOpen", &O::doorOpen)
      .field("audioSourceFX", &O::audioSourceFX)
      .field("sonOpenDoor", &O::sonOpenDoor)
      .field("sonCloseDoor", &O::sonCloseDoor)
      .op("OpenDoor", &O::OpenDoor);
}

// ---------------------------------------------------------------- LightScriptStatic02

void LightScriptStatic02::start() {
  sonLightON = loadSound(engine(), "Sound/lightOn");
  sonLightOFF = loadSound(engine(), "Sound/lightOff");
  audioSourceFX = &ownAudioSource(object());
}

void LightScriptStatic02::onPointerOver() {
  if (engine().input().mouseButtonDown(0)) Interupteur();
}

void LightScriptStatic02::Interupteur() {
  bool& lightIsOn = engine().statics().get<Statics>().lightIsOn;
  std::shared_ptr<AudioClip> clip;
  if (lightIsOn) {
    clip = sonLightOFF;
    setActiveIfPresent(GroupLight, false);
    lightIsOn = false;
  } else {
    clip = sonLightON;
    setActiveIfPresent(GroupLight, true);
    lightIsOn = true;
  }
  if (AudioSource* source = audioSourceFX.get()) {
    source->setClip(clip);
    source->play();
  }
  if (SceneObject* probes = engine().find(kProbes)) engine().sendMessage(*probes, "UpdateReflection");
}

void LightScriptStatic02::tint(const Color& c) {
  if (auto* r = object().getComponent<Renderer>()) {
    if (auto m = r->material()) m->color = c;
  }
}

void LightScriptStatic02::reflect(TypeBuilder<LightScriptStatic02>& t) {
  using L = LightScriptStatic02;
  t.staticField("lightIsOn", &Statics::lightIsOn)
      .field("GroupLight", &L::GroupLight)
      .field("audioSourceFX", &L::audioSourceFX)
      .field("sonLightON", &L::sonLightON)
      .field("sonLightOFF", &L::sonLightOFF)
      .op("Interupteur", &L::Interupteur);
}

// ---------------------------------------------------------------- ampouleScript

void ampouleScript::onEnable() {
  if (Renderer* r = ampoule.get()) r->setSharedMaterial(LightON);
  engine().log().write("script was enabled");
}

void ampouleScript::onDisable() {
  if (Renderer* r = ampoule.get()) r->setSharedMaterial(LightOFF);
  engine().log().write("script was OnDisabled");
}

void ampouleScript::reflect(TypeBuilder<ampouleScript>& t) {
  t.field("ampoule", &ampouleScript::ampoule)
      .field("LightON", &ampouleScript::LightON)
      .field("LightOFF", &ampouleScript::LightOFF);
}

// ---------------------------------------------------------------- iconeReaction

void iconeReaction::update() {
  // Icons of the house interior cannot name the user's rig of the main scene: they watch the
  // body tagged "Player".
  const SceneObject* who = target ? target.get() : engine().findWithTag("Player");
  if (!who) return;
  const Vec3 d = who->position() - object().position();
  const bool near = glm::dot(d, d) < closeDistance;
  const float dt = engine().time().deltaTime();
  if (near) {
    engine().log().write("The other transform is close to me!");
    colorIcone.a = towards(colorIcone.a, 1, 4, dt);
    colorTypo.a = towards(colorTypo.a, 1, 4, dt);
    fondTextColor.a = towards(fondTextColor.a, 1, 4, dt);
  } else {
    colorIcone.a = towards(colorIcone.a, 0.5f, 5, dt);
    colorTypo.a = towards(colorTypo.a, 0, 5, dt);
    fondTextColor.a = towards(fondTextColor.a, 0, 5, dt);
  }
  if (auto* r = object().getComponent<Renderer>()) {
    if (auto m = r->material()) m->color = colorIcone;
  }
  if (Text* label = textHotspot.get()) label->color = colorTypo;
  if (Renderer* back = fondText.get()) {
    if (auto m = back->material()) m->color = fondTextColor;
  }
}

void iconeReaction::reflect(TypeBuilder<iconeReaction>& t) {
  using I = iconeReaction;
  t.field("target", &I::target)
      .field("closeDistance", &I::closeDistance)
      .field("colorIcone", &I::colorIcone)
      .field("colorTypo", &I::colorTypo)
      .field("fondTextColor", &I::fondTextColor)
      .field("textHotspot", &I::textHotspot)
      .field("fondText", &I::fondText);
}

}  // namespace dolvik::app
