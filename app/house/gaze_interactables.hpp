#pragma once
// What reacts to the user in the headset mode and the house: the dwell-to-select gaze button,
// the editor's tool panels, doors on a trigger or a tap, light switches and their bulbs, and
// hotspot icons that fade in as the user comes near.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Animator;
class AudioClip;
class AudioSource;
class Button;
class Image;
class Material;
class Renderer;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class ButtonVR : public Component {
 public:
  Ref<Image> fond;  // optional
  Ref<Image> jauge;
  float timeButton = 0;
  bool buttonIsSelect = false;
  bool canSelect = true;
  Ref<Animator> anim;  // optional
  Ref<SceneObject> SceneVRManager;
  std::string function;

  void start() override;
  void update() override;
  void ButtonEnter(bool active);
  void ButtonClick();
  void HideThis();

  static void reflect(TypeBuilder<ButtonVR>& t);
};

class ScriptInteractable : public Component {
 public:
  std::vector<Ref<Button>> Allbuttons;
  Ref<SceneObject> ecranHabillage;
  Ref<SceneObject> ecranSol;
  Ref<SceneObject> ecranPlafond;
  Ref<SceneObject> ecranMur;

  void ActiveButtons();
  void DesactiveButtons();

  static void reflect(TypeBuilder<ScriptInteractable>& t);
};

class TriggerDoor : public Component {
 public:
  static constexpr double kCloseDelaySeconds = 3.0;

  Ref<Animator> doorAnim;

  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  Task DelayCloseDoor();

  static void reflect(TypeBuilder<TriggerDoor>& t);
};

class OpenDoorScript : public Component {
 public:
  bool doorOpen = false;
  Ref<AudioSource> audioSourceFX;
  std::shared_ptr<AudioClip> sonOpenDoor;
  std::shared_ptr<AudioClip> sonCloseDoor;

  void start() override;
  void onPointerOver() override;
  void OpenDoor();

  static void reflect(TypeBuilder<OpenDoorScript>& t);
};

class LightScriptStatic02 : public Component {
 public:
  struct Statics {
    bool lightIsOn = false;
  };

  Ref<SceneObject> GroupLight;
  Ref<AudioSource> audioSourceFX;
  std::shared_ptr<AudioClip> sonLightON;
  std::shared_ptr<AudioClip> sonLightOFF;

  void start() override;
  void onPointerOver() override;
  void onPointerEnter() override { tint(Color{1, 0, 0, 1}); }
  void onPointerDown() override { tint(Color{1, 0, 0, 1}); }
  void onPointerUp() override { tint(Color::white()); }
  void onPointerExit() override { tint(Color::white()); }
  void Interupteur();

  static void reflect(TypeBuilder<LightScriptStatic02>& t);

 private:
  void tint(const Color& c);
};

class ampouleScript : public Component {
 public:
  Ref<Renderer> ampoule;
  std::shared_ptr<Material> LightON;
  std::shared_ptr<Material> LightOFF;

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<ampouleScript>& t);
};

class iconeReaction : public Component {
 public:
  Ref<SceneObject> target;
  float closeDistance = 5.0f;  // compared with the squared distance
  Color colorIcone = Color::white();
  Color colorTypo = Color::white();
  Color fondTextColor = Color::white();
  Ref<Text> textHotspot;
  Ref<Renderer> fondText;

  void update() override;

  static void reflect(TypeBuilder<iconeReaction>& t);
};

// Opens the sound resource of that name, or nothing: a missing clip leaves its user silent.
std::shared_ptr<AudioClip> loadSound(Engine& engine, const std::string& path);
// The audio source on the object, added when there is none, at half volume.
AudioSource& ownAudioSource(SceneObject& obj);

}  // namespace dolvik::app
