#pragma once
// The atmosphere of the virtual settings: the 360° panorama viewer with its map, day and
// night, the music player and the fan of the house, the end of intro animations, the stove's
// connection variants, a scrolling line, and the brand logo of the loaded stove.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Animator;
class AudioSource;
class Image;
class Material;
class OrbitController;
class Sprite;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class ChangeView360 : public Component {
 public:
  std::int32_t levelScene = 0;
  Ref<AudioSource> musicAmbient;
  bool canPlayMusic = false;
  Ref<Text> labelTextSceneName;
  Ref<Text> localisationTextHUD;
  Ref<Image> Poi01;
  Ref<Image> Poi02;
  Ref<Image> Poi03;
  Ref<Image> Poi04;
  Ref<Image> Poi05;
  Color colorPoiNormal = Color::white();
  Color colorPoiSelected{1, 0, 0, 1};
  Ref<SceneObject> iconeUser;
  Ref<SceneObject> GroupPOICarte;
  std::vector<Ref<SceneObject>> MapViewZoomPOI;
  Ref<SceneObject> hotspotDisplay01;
  Ref<SceneObject> hotspotDisplay02;
  Ref<SceneObject> hotspotDisplay03;
  Ref<SceneObject> hotspotDisplay04;
  Ref<SceneObject> hotspotDisplay05;
  Ref<SceneObject> boutonPlay;
  Ref<SceneObject> boutonStop;

  void Sky01();
  void Sky02();
  void Sky03();
  void Sky04();
  void Sky05();
  void RefreshHotSpot();
  void PlayMusic();
  void StopMusic();

  static void reflect(TypeBuilder<ChangeView360>& t);

 private:
  void place(int n);
  [[nodiscard]] Image* poi(int n) const;
  [[nodiscard]] SceneObject* hotspots(int n) const;
};

class DayNight : public Component {
 public:
  Ref<Animator> anim;
  Ref<Animator> animSun;
  bool isDay = true;

  void start() override;
  void Action();

  static void reflect(TypeBuilder<DayNight>& t);
};

class MusicStereo : public Component {
 public:
  Ref<AudioSource> audioTV;
  bool StereoInON = false;

  void start() override;
  void PlayStereo();

  static void reflect(TypeBuilder<MusicStereo>& t);
};

class RotationHelice : public Component {
 public:
  Ref<SceneObject> helice;
  Ref<AudioSource> helicSound;
  float speed = 360.0f;  // degrees a second about the blades' z axis
  bool heliceTurn = false;
  bool canTurn = false;

  void update() override;
  void onPointerOver() override;
  void PlayHelice();

  static void reflect(TypeBuilder<RotationHelice>& t);
};

class StopAnimator : public Component {
 public:
  Ref<Animator> anim;
  Ref<OrbitController> orbitControl;

  void StopAnim();
  void StopAnimat();
  void StopAnimAndHide();

  static void reflect(TypeBuilder<StopAnimator>& t);
};

// The flue-connection variants under a stove model: the objects carrying a flue-pipe adjuster.
class ShowRaccordement : public Component {
 public:
  static constexpr int kMaxLevel = 5;

  std::vector<Ref<SceneObject>> raccord;

  void awake() override;
  void ShowRaccord(std::int32_t level);

  static void reflect(TypeBuilder<ShowRaccordement>& t);
};

class SwitchRaccord : public Component {
 public:
  struct Statics {
    std::int32_t levelRaccord = 0;
  };

  Ref<ShowRaccordement> showRaccord;

  void start() override;
  void ChangeRaccord();

  static void reflect(TypeBuilder<SwitchRaccord>& t);
};

// The combustion-air pipe variants, set on the asset.
class ShowRaccordAir : public Component {
 public:
  static constexpr int kMaxLevel = 4;

  std::vector<Ref<SceneObject>> raccord;

  void start() override;
  void ShowRaccord(std::int32_t level);

  static void reflect(TypeBuilder<ShowRaccordAir>& t);
};

class SwitchTubeAir : public Component {
 public:
  struct Statics {
    std::int32_t levelRaccordAir = 0;
  };

  Ref<ShowRaccordAir> showRaccordAir;

  void start() override;
  void ChangeRaccord();

  static void reflect(TypeBuilder<SwitchTubeAir>& t);
};

class OffsetMap : public Component {
 public:
  std::shared_ptr<Material> trait;
  float speed = 0.5f;  // texture units a second

  void update() override;

  static void reflect(TypeBuilder<OffsetMap>& t);
};

class ShowLogoInfo : public Component {
 public:
  std::vector<Ref<Image>> logoImage;  // one per brand group
  Ref<Text> textLabel;
  std::vector<std::shared_ptr<Sprite>> logoSprite;
  Ref<Image> logoIm;

  void UpdateLogoInfo(std::int32_t logo, const std::string& textInfo);
  void UpdateLogo(std::int32_t logo);

  static void reflect(TypeBuilder<ShowLogoInfo>& t);
};

// Each sky in the panorama viewer: what `Sky01()` to `Sky05()` show and play.
struct PanoramaPlace {
  const char* panorama;
  float rotation;
  const char* ambient;
  const char* caption;
};
inline constexpr PanoramaPlace kPanoramaPlaces[5] = {
    {"Pano360/Pano1", 0, "Music/CrowdAmbient", "Place Cinéma 1"},
    {"Pano360/Pano2", 258, "Music/CrowdAmbient02", "Place Cinéma 2"},
    {"Pano360/Pano3", 275, "Music/CrowdAmbient", "Place Jeux"},
    {"Pano360/Pano4", 0, "Music/demo_Crystal_Fall_30sec", "Avenue de l'université 2"},
    {"Pano360/Pano5", 180, "Music/CrowdAmbient02", "Avenue de l'université 1"},
};

}  // namespace dolvik::app
